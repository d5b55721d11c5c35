#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/ZeltoDirectoryProductConfirmation.h"
#include "domain/ZeltoDecimal.h"

// The ten measures of a product, in the order the form lists them; the
// raw value is the body's key.
enum class ZeltoConnectedProductMeasure {
    unitLengthCm,
    unitWidthCm,
    unitHeightCm,
    unitWeightKg,
    unitVolumeM3,
    packLengthCm,
    packWidthCm,
    packHeightCm,
    packWeightKg,
    packUnits,
};

namespace ZeltoConnectedProductMeasures {
inline constexpr std::array<ZeltoConnectedProductMeasure, 10> kAll{
    ZeltoConnectedProductMeasure::unitLengthCm, ZeltoConnectedProductMeasure::unitWidthCm,
    ZeltoConnectedProductMeasure::unitHeightCm, ZeltoConnectedProductMeasure::unitWeightKg,
    ZeltoConnectedProductMeasure::unitVolumeM3, ZeltoConnectedProductMeasure::packLengthCm,
    ZeltoConnectedProductMeasure::packWidthCm,  ZeltoConnectedProductMeasure::packHeightCm,
    ZeltoConnectedProductMeasure::packWeightKg, ZeltoConnectedProductMeasure::packUnits};
// "unitLengthCm" … "packUnits".
const char* rawValue(ZeltoConnectedProductMeasure measure);
// "Largo (cm)" … "Unidades por empaque".
QString label(ZeltoConnectedProductMeasure measure);
// Only "Unidades por empaque" is a whole number.
bool isCount(ZeltoConnectedProductMeasure measure);
}  // namespace ZeltoConnectedProductMeasures

// One connected article as the editor's form holds it: every number as the
// text typed, read only when the draft is turned into the body of a save.
// A value: nothing here reads or writes anything.
struct ZeltoConnectedProductDraft {
    using Kind = ZeltoConnectedProduct::Kind;
    using Measure = ZeltoConnectedProductMeasure;
    using TaxTreatment = ZeltoConnectedDirectoryAdministration::TaxTreatment;

    // The body of the save request and what its read-back must show.
    struct Payload {
        QByteArray body;
        ZeltoDirectoryProductConfirmation confirmation;
    };

    static constexpr int64_t kLargestCount = 1'000'000'000;
    static constexpr qsizetype kLongestName = 255;
    static constexpr qsizetype kLongestSKU = 255;
    static constexpr qsizetype kLongestBarcode = 160;

    Kind kind = Kind::product;
    QString name;
    QString description;
    QString sku;
    QString barcode;
    QString price;
    QString cost;
    // A subcategory's document id; empty for none.
    QString subcategory;
    // The category the article was read with, if any: a refusal for a
    // missing subcategory names it.
    std::optional<int64_t> categoryID;
    // A tax treatment's code; empty for none.
    QString fiscalCode;
    QString initialStock = QStringLiteral("0");
    bool trackStock = true;
    bool isGlobal = false;
    bool requiresStaff = false;
    QString duration;
    QString commission;
    QString serviceNotes;
    QString minimum;
    QString reorder;
    std::map<Measure, QString> measures;
    std::vector<int64_t> imageIDs;
    std::map<int64_t, QUrl> imageURLs;

    ZeltoConnectedProductDraft() = default;
    // From an article read from the service, or the defaults of a new one.
    ZeltoConnectedProductDraft(const std::optional<ZeltoConnectedProduct>& article,
                               const std::vector<ZeltoConnectedCatalogCategory>& categories);

    // Validates the draft and builds the save's body; throws ZeltoError
    // (invalid) with the message of the first broken rule.
    Payload payload(bool editing, const std::vector<ZeltoConnectedCatalogCategory>& categories,
                    const std::vector<TaxTreatment>& treatments) const;

    // A whole number from 0 to 1 000 000 000, an optional sign allowed;
    // nothing for empty text.
    static std::optional<int64_t> count(const QString& text, const QString& label);
    // Up to nine whole digits and six decimals, a comma read as the point;
    // nothing for empty text.
    static std::optional<ZeltoDecimal> decimal(const QString& text, const QString& label);
    // "12.5"; empty for none.
    static QString text(const std::optional<ZeltoDecimal>& value);

    // Moves `id` to the front of the images (it becomes the main one).
    void makeMain(int64_t id);
    // Takes every occurrence of `id` out of the images.
    void remove(int64_t id);

    bool operator==(const ZeltoConnectedProductDraft&) const = default;
};
