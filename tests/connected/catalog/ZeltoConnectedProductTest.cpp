/*
 * Feeds JSON text to the product decoder and checks which fields come out, or which of two kinds
 * of refusal. Most cases name only the members they test: object() lays them over a complete
 * default product, decodeProduct() turns exceptions into outcomes, and one loop compares the
 * result with the table. The remaining tests cover equality of decoded products, the JSON written
 * for media and service data, and the photo source's storage key and https test.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "support/FakeServiceCatalog.h"

using ZeltoConnectedJson::fromJson;
using Product = ZeltoConnectedProduct;

namespace {

// Keeps two refusals apart: invalidResponse is the catalog's own error for a value that breaks a
// product rule, such as id 0, while readerFailure is a JsonError, as for a missing sku or a price
// written as text.
enum class ProductOutcome { decoded, invalidResponse, readerFailure };

// The product is set only when the outcome is decoded; both refusals leave it empty.
struct Decoding {
    ProductOutcome outcome = ProductOutcome::decoded;
    std::optional<Product> product;
};

// A product object as the service sends one, changed by `members` (a JSON
// object text: its members replace or join the defaults; a member whose value
// is the text "<absent>" is removed).
JsonValue object(const char* members)
{
    JsonValue base = FakeServiceCatalog::product("prod-1", "Café de olla", "CAFE-01");
    const JsonValue changes = parseJson(std::string_view(members));
    for (const auto& [key, value] : changes.object()) {
        // The marker is needed because a JSON null is a value of its own: {"stock": null} goes
        // through set() and stays as a null member, while "<absent>" takes the key out altogether.
        if (value.isString() && value.string() == "<absent>") {
            auto& list = base.object();
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& m) { return m.first == key; }),
                       list.end());
        } else {
            base.set(key, value);
        }
    }
    return base;
}

// Returns the refusal as a value so that the table can state it beside the decoded cases. An
// exception of another type is not caught here and fails the test.
Decoding decodeProduct(const char* members)
{
    try {
        return {ProductOutcome::decoded, fromJson<Product>(object(members))};
    } catch (const ZeltoConnectedCatalogError& error) {
        // The type alone is not enough: a different catalog error is reported here, although the
        // outcome returned is still invalidResponse.
        EXPECT_EQ(error, ZeltoConnectedCatalogError::invalidResponse());
        return {ProductOutcome::invalidResponse, std::nullopt};
    } catch (const JsonError&) {
        return {ProductOutcome::readerFailure, std::nullopt};
    }
}

// Wraps the expected text in an optional, so comparing it with a field that was left empty is a
// plain mismatch and dereferences nothing.
std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

TEST(ZeltoConnectedProduct, DecodesAndRefusesAsTheRecordRulesSay)
{
    using Check = std::function<void(const Product&)>;
    struct Case {
        const char* name;
        const char* members;
        ProductOutcome outcome;
        // Left empty where the outcome says everything; the loop tests it before calling, since
        // calling an empty std::function throws.
        Check check = {};
    };
    // Prices become whole cents: 12.345 is 1234.5 and gives 1235, 12.344 is 1234.4 and gives 1234,
    // 0.005 is 0.5 and gives 1. The exponent form 1.25e1 is 12.5 and gives 1250. The many-digit
    // price is 12.3499... cents and gives 12, so the digits are not first rounded to 0.1235 and
    // then judged again. The top price is 10,000,000,000 pesos, or 1,000,000,000,000 cents.
    // Numeric ids 0, -4 and 2^53 are refused and 2^53 - 1 is accepted; a missing id leaves
    // numericID empty.
    const Case cases[] = {
        // Price: exact decimal × 100, a half going up, never a double.
        {"12.345 pesos", R"({"price": 12.345})", ProductOutcome::decoded, [](const Product& p) { EXPECT_EQ(p.priceCents, 1235); }},
        {"12.344 pesos", R"({"price": 12.344})", ProductOutcome::decoded, [](const Product& p) { EXPECT_EQ(p.priceCents, 1234); }},
        {"0.005 pesos", R"({"price": 0.005})", ProductOutcome::decoded, [](const Product& p) { EXPECT_EQ(p.priceCents, 1); }},
        {"0 pesos", R"({"price": 0})", ProductOutcome::decoded, [](const Product& p) { EXPECT_EQ(p.priceCents, 0); }},
        {"the largest price", R"({"price": 10000000000})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.priceCents, 1'000'000'000'000); }},
        {"a price that rounds above the largest", R"({"price": 10000000000.005})", ProductOutcome::invalidResponse},
        {"a negative price", R"({"price": -0.01})", ProductOutcome::invalidResponse},
        {"a price written as text", R"({"price": "12.50"})", ProductOutcome::readerFailure},
        {"a price in exponent form", R"({"price": 1.25e1})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.priceCents, 1250); }},
        {"a price with more digits than a double holds", R"({"price": 0.1234999999999999999999})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.priceCents, 12); }},
        // Kind and stock tracking.
        {"a service never tracks stock", R"({"kind": "service", "trackStock": true})", ProductOutcome::decoded,
         [](const Product& p) {
             EXPECT_TRUE(p.isService());
             // The member says true, yet the product reads false: the kind overrides it, and the
             // contradiction is not an error, unlike isService against kind below.
             EXPECT_FALSE(p.trackStock);
         }},
        {"a product keeps tracking", R"({"kind": "product", "trackStock": true})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_TRUE(p.trackStock); }},
        {"isService contradicting kind", R"({"kind": "product", "isService": true})", ProductOutcome::invalidResponse},
        {"isService null", R"({"isService": null})", ProductOutcome::decoded},
        {"kind in capitals", R"({"kind": "Service"})", ProductOutcome::readerFailure},
        // Identity.
        {"id 0", R"({"id": 0})", ProductOutcome::invalidResponse},
        {"a negative id", R"({"id": -4})", ProductOutcome::invalidResponse},
        {"id 2^53", R"({"id": 9007199254740992})", ProductOutcome::invalidResponse},
        {"id 2^53 - 1", R"({"id": 9007199254740991})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.numericID, 9'007'199'254'740'991); }},
        {"no id", R"({"id": "<absent>"})", ProductOutcome::decoded, [](const Product& p) { EXPECT_FALSE(p.numericID); }},
        {"an empty document id", R"({"documentId": ""})", ProductOutcome::invalidResponse},
        {"a document id of one space", R"({"documentId": " "})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.id(), " "); }},
        {"a name of blanks and line breaks", R"({"name": "  \n\t "})", ProductOutcome::invalidResponse},
        {"a name with surrounding blanks is kept", R"({"name": " Té "})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.name, QString::fromUtf8(" Té ")); }},
        {"a missing sku", R"({"sku": "<absent>"})", ProductOutcome::readerFailure},
        {"a null stock", R"({"stock": null})", ProductOutcome::readerFailure},
        {"a fractional stock", R"({"stock": 1.5})", ProductOutcome::readerFailure},
        {"a negative stock is the service's", R"({"stock": -3})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_EQ(p.stock, -3); }},
        // Barcodes.
        {"blank barcodeText hides barcode_text", R"({"barcodeText": "   ", "barcode_text": "750"})", ProductOutcome::decoded,
         [](const Product& p) {
             // A barcodeText of blanks still counts as given, so the search ends there and 750 is
             // not used; the blanks themselves leave no barcode.
             EXPECT_FALSE(p.barcode);
             EXPECT_FALSE(p.legacyNumericGTIN);
         }},
        {"barcode_text read when barcodeText is missing", R"({"barcode_text": "  7501 "})", ProductOutcome::decoded,
         [](const Product& p) {
             // The surrounding blanks are trimmed off. Although 7501 is all digits, it came from
             // barcode_text and not from gtin, so the legacy field stays empty.
             EXPECT_EQ(p.barcode, text("7501"));
             EXPECT_FALSE(p.legacyNumericGTIN);
         }},
        {"gtin of 14 digits", R"({"gtin": "07501234567890"})", ProductOutcome::decoded,
         [](const Product& p) {
             // The code stays text all the way, which keeps its leading zero. An all-digit gtin of
             // this length fills both fields.
             EXPECT_EQ(p.barcode, text("07501234567890"));
             EXPECT_EQ(p.legacyNumericGTIN, text("07501234567890"));
         }},
        {"gtin with a letter", R"({"gtin": "75012A"})", ProductOutcome::decoded,
         [](const Product& p) {
             // A letter keeps the code out of the numeric field only; it still serves as the
             // barcode.
             EXPECT_EQ(p.barcode, text("75012A"));
             EXPECT_FALSE(p.legacyNumericGTIN);
         }},
        {"gtin of 21 digits", R"({"gtin": "123456789012345678901"})", ProductOutcome::decoded,
         [](const Product& p) {
             // Length works the same way as the letter above: 21 digits are too many for the
             // numeric field but do not cost the product its barcode.
             EXPECT_TRUE(p.barcode);
             EXPECT_FALSE(p.legacyNumericGTIN);
         }},
        {"barcodeText wins over gtin", R"({"barcodeText": "ABC", "gtin": "750"})", ProductOutcome::decoded,
         [](const Product& p) {
             EXPECT_EQ(p.barcode, text("ABC"));
             // The gtin 750 is all digits, but it was not the source of the barcode, so it does
             // not reach the legacy field either.
             EXPECT_FALSE(p.legacyNumericGTIN);
         }},
        // Pictures.
        {"first https gallery entry, media id from the http one",
         R"({"images": [{"id": 5, "url": "http://img.example/a.png"}, {"url": "https://img.example/b.png"}]})",
         ProductOutcome::decoded,
         [](const Product& p) {
             // Only the first entry has an id; the second adds nothing to the list, not even a
             // placeholder.
             EXPECT_EQ(p.imageIDs, std::vector<int64_t>{5});
             // A failed ASSERT returns from this lambda, so the lines below never dereference an
             // empty source, and the loop still goes on to the next case.
             ASSERT_TRUE(p.photoSource);
             EXPECT_EQ(p.photoSource->url, QUrl("https://img.example/b.png"));
             // The address and the media id come from different entries: the http address is
             // passed over for the picture, but its id 5 is still used.
             EXPECT_EQ(p.photoSource->mediaID, 5);
             // The http entry stays in the gallery even though it cannot be the photo source.
             EXPECT_EQ(p.gallery.size(), 2u);
         }},
        {"imageUrl with imageIds", R"({"imageIds": [9, 4], "imageUrl": "https://img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) {
             ASSERT_TRUE(p.photoSource);
             EXPECT_EQ(p.photoSource->url, QUrl("https://img.example/c.png"));
             // The id is the first in the list as sent, 9, not the lowest.
             EXPECT_EQ(p.photoSource->mediaID, 9);
         }},
        {"http imageUrl", R"({"imageIds": [9], "imageUrl": "http://img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"HTTPS in capitals", R"({"imageUrl": "HTTPS://img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_TRUE(p.photoSource); }},
        {"a user in the address", R"({"imageUrl": "https://ana@img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"an empty user in the address", R"({"imageUrl": "https://@img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"a password in the address", R"({"imageUrl": "https://:x@img.example/c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"no host", R"({"imageUrl": "https:///c.png"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"a file address", R"({"imageUrl": "file:///etc/passwd"})", ProductOutcome::decoded,
         [](const Product& p) { EXPECT_FALSE(p.photoSource); }},
        {"a gallery entry that is not an object", R"({"images": ["https://img.example/a.png"]})", ProductOutcome::readerFailure},
        // Measures keep their exact decimals.
        {"cost and measures", R"({"cost": 7.125, "unitWeightKg": 0.5, "packUnits": 12, "serviceMeta": {"commissionPercent": 2.5}})",
         ProductOutcome::decoded,
         [](const Product& p) {
             EXPECT_EQ(p.cost, ZeltoDecimal::parse("7.125"));
             // Written 0.5 in the JSON and 0.50 here: decimals compare by value, not by their
             // digits.
             EXPECT_EQ(p.unitWeightKg, ZeltoDecimal::parse("0.50"));
             EXPECT_EQ(p.packUnits, 12);
             ASSERT_TRUE(p.serviceMeta);
             EXPECT_EQ(p.serviceMeta->commissionPercent, ZeltoDecimal::parse("2.5"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoding result = decodeProduct(c.members);
        EXPECT_EQ(result.outcome, c.outcome);
        // When a case that should decode is refused, the outcome line above has already reported
        // it, and there is no product to check.
        if (result.product && c.check)
            c.check(*result.product);
    }
}

TEST(ZeltoConnectedProduct, EqualityIgnoresKeyOrderAndTrailingZeros)
{
    // The two texts hold the same members in opposite order, with the price as 10 and as 10.00.
    const Product a = fromJson<Product>(parseJson(std::string_view(
        R"({"documentId": "p", "name": "Té", "sku": "T", "stock": 1, "kind": "product", "isGlobal": true,
            "trackStock": false, "price": 10})")));
    const Product b = fromJson<Product>(parseJson(std::string_view(
        R"({"price": 10.00, "trackStock": false, "isGlobal": true, "kind": "product", "stock": 1, "sku": "T",
            "name": "Té", "documentId": "p"})")));
    EXPECT_EQ(a, b);
    // The price ends up as cents, 1000 on both sides above, so it cannot show how decimals
    // compare. The cost is kept as a decimal, and 1.5 has to equal 1.50.
    const Product c = fromJson<Product>(object(R"({"cost": 1.5})"));
    const Product d = fromJson<Product>(object(R"({"cost": 1.50})"));
    EXPECT_EQ(c, d);
}

TEST(ZeltoConnectedProduct, MediaAndServiceDataWriteOnlyPresentFields)
{
    // An unset member is left out rather than written as null. These comparisons are on the text,
    // so the order of the members counts too.
    EXPECT_EQ(writeJson(toJson(Product::Media{7, std::nullopt})), R"({"id":7})");
    EXPECT_EQ(writeJson(toJson(Product::Media{std::nullopt, QStringLiteral("https://a/b")})), R"({"url":"https://a/b"})");
    Product::ServiceMeta meta;
    meta.durationMinutes = 30;
    // Set with a trailing zero on purpose: the expected text has 2.5.
    meta.commissionPercent = ZeltoDecimal::parse("2.50");
    meta.notesTemplate = QStringLiteral("Corte");
    EXPECT_EQ(writeJson(toJson(meta)), R"({"durationMinutes":30,"commissionPercent":2.5,"notesTemplate":"Corte"})");
}

TEST(ZeltoProductPhotoSource, KeysTellMediaIDsApartAndTheHTTPSTestRefusesWhatItShould)
{
    const QUrl url("https://img.example/p.png");
    // The two sources share an address and differ only in the media id, so a key made from the
    // address alone would fail the next check.
    const ZeltoProductPhotoSource withMedia{url, 7};
    const ZeltoProductPhotoSource without{url, std::nullopt};
    EXPECT_NE(withMedia.storageKey(), without.storageKey());
    EXPECT_EQ(withMedia.storageKey(), (ZeltoProductPhotoSource{url, 7}).storageKey());
    // Names ending in .invalid are reserved and do not resolve, so a key has the form of an
    // address without pointing at a real host.
    EXPECT_EQ(withMedia.storageKey().host(), QStringLiteral("product-photos.zelto.invalid"));
    // The key names the SHA-256 of "7|<address>" and of "|<address>".
    EXPECT_EQ(withMedia.storageKey().path().mid(1),
              ZeltoProductPhotoSource::fingerprint("7|https://img.example/p.png"));
    // The bar is written even without a media id. The mid(1) drops the slash that starts the path,
    // leaving the fingerprint.
    EXPECT_EQ(without.storageKey().path().mid(1), ZeltoProductPhotoSource::fingerprint("|https://img.example/p.png"));
    // A negative id goes into the key with its sign; it is not treated as an absent one.
    EXPECT_EQ((ZeltoProductPhotoSource{url, -3}).storageKey().path().mid(1),
              ZeltoProductPhotoSource::fingerprint("-3|https://img.example/p.png"));
    EXPECT_EQ(withMedia, (ZeltoProductPhotoSource{url, 7}));
    // QHash relies on this: values that compare equal must hash equal, or a lookup misses them.
    EXPECT_EQ(qHash(withMedia), qHash(ZeltoProductPhotoSource{url, 7}));
    EXPECT_FALSE(withMedia == without);

    struct Case {
        const char* name;
        std::optional<QUrl> url;
        bool https;
    };
    // The test takes an optional address, and an absent one is simply not https. An at sign with
    // nothing before it is refused just as a name is. Capitals pass because QUrl lowers the scheme
    // when it parses.
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"plain http", QUrl("http://img.example/p.png"), false},
        {"empty host", QUrl("https:///p.png"), false},
        {"a user name", QUrl("https://ana@img.example/p.png"), false},
        {"an empty user name", QUrl("https://@img.example/p.png"), false},
        {"scheme in capitals", QUrl("HTTPS://img.example/p.png"), true},
        {"plain https", url, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoProductPhotoSource::isHTTPS(c.url), c.https);
    }
    // Pins fingerprint() to a fixed text of 64 lowercase hex digits. The key checks above compare
    // against fingerprint() itself, so they would still pass if the digest changed.
    EXPECT_EQ(ZeltoProductPhotoSource::fingerprint(""),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace
