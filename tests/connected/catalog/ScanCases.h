/*
 * Keeps one small catalog, as service JSON, next to the verdict each scanned code must get from
 * it. The two lists depend on each other: an article added to catalog() can turn a match in
 * cases() into an ambiguity, or a miss into a match. decoded turns the JSON into the products that
 * a list or an index is built from.
 */
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "support/FakeServiceCatalog.h"

// The cases of scan resolution, one catalog and the verdict for each code,
// shared by every way a scan is answered: the walk over a list, the index
// of a full read, and the register's lookup against the service.
namespace ScanCases {

struct Case {
    const char* name;
    QString code;
    // The document id found; none when nothing matches.
    std::optional<const char*> found;
    // When set, `found` stays empty and the resolver must throw instead of answering that nothing
    // matches.
    bool ambiguous = false;
};

inline JsonValue article(const char* id, JsonValue::Object extra)
{
    return FakeServiceCatalog::product(QString::fromLatin1(id), QStringLiteral("Artículo"), QStringLiteral("-"),
                                       std::move(extra));
}

// As the service sends it.
inline std::vector<JsonValue> catalog()
{
    // Some articles collide on purpose. "code-b" and "sku-x" share X-CODE as barcode and as SKU,
    // the twins share a barcode, and K-77 and k77 become equal once case and punctuation are
    // dropped.
    return {
        article("barcode", {{"barcodeText", JsonValue("7501234567890")}}),
        article("sku-a", {{"sku", JsonValue(" ABC-01 ")}}),
        article("cafe", {{"sku", JsonValue("CAFE-01")}}),
        article("gtin", {{"gtin", JsonValue("750123456")}}),
        article("code-b", {{"barcodeText", JsonValue("X-CODE")}}),
        article("sku-x", {{"sku", JsonValue("X-CODE")}}),
        article("twin-1", {{"barcodeText", JsonValue("TWIN")}}),
        article("twin-2", {{"barcodeText", JsonValue("TWIN")}, {"sku", JsonValue("TWIN")}}),
        article("key", {{"tenant_product_id", JsonValue("K-77")}}),
        article("sku-k", {{"sku", JsonValue("k77")}}),
        article("case", {{"barcodeText", JsonValue("AbC9")}}),
        article("c1", {{"sku", JsonValue("]C1")}}),
        article("enye", {{"sku", JsonValue("AB-12 ñ")}}),
    };
}

// Keeps the order of the objects given.
inline std::vector<ZeltoConnectedProduct> decoded(const std::vector<JsonValue>& objects)
{
    std::vector<ZeltoConnectedProduct> products;
    for (const JsonValue& object : objects)
        products.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(object));
    return products;
}

inline std::vector<Case> cases()
{
    // Codes reach an article by different forms. "Café 01" and CAFE-01 both reduce to cafe01, and
    // 00000750123456 without its zeros is the GTIN 750123456. X-CODE is not ambiguous because a
    // barcode goes before a SKU, whereas K 77 meets two articles at the same step. Barcodes keep
    // their case, so abc9 misses AbC9.
    return {
        {"barcode with blanks and a line break", "  7501234567890\n", "barcode"},
        {"barcode behind a symbology identifier", "]E07501234567890", "barcode"},
        {"barcode of one, SKU of another", "X-CODE", "code-b"},
        {"barcode of two different articles", "TWIN", std::nullopt, true},
        {"SKU in other case", "abc-01", "sku-a"},
        {"SKU without punctuation", "ABC01", "sku-a"},
        {"SKU with accents and a blank", QStringLiteral("Café 01"), "cafe"},
        {"normalised SKU", "ab12n", "enye"},
        {"company key of one, SKU of another", "K 77", std::nullopt, true},
        {"GTIN with leading zeros", "00000750123456", "gtin"},
        {"five digits never reach the GTIN steps", "01234", std::nullopt},
        {"digits with a blank", "12 34567", std::nullopt},
        {"a symbology identifier alone is looked up unchanged", "]C1", "c1"},
        {"barcode in other case", "abc9", std::nullopt},
        {"blank", "   ", std::nullopt},
        {"nothing matches", "zzz", std::nullopt},
    };
}

}  // namespace ScanCases
