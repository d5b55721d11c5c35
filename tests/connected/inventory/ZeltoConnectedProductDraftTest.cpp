/*
 * Checks the draft in both directions: built from a decoded article, and turned by payload() into
 * a JSON body plus a confirmation, or into a thrown ZeltoError. Most cases start from valid(),
 * change what they are about and call payload() with an editing flag, a category tree and the tax
 * treatments, because the rules and the keys sent depend on them. The helper failure() turns the
 * thrown error into its text, and valueAt() picks one key out of the body. The last test supplies
 * its own category trees to reach the messages for a missing subcategory.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/inventory/ZeltoConnectedProductDraft.h"
#include "domain/ZeltoError.h"
#include "support/FakeServiceCatalog.h"

// The article editor's draft: what it makes of an article read from the
// service, and the body and read-back check it turns into, or the one
// message of the first rule it breaks.

namespace {

using Draft = ZeltoConnectedProductDraft;
using Measure = ZeltoConnectedProductMeasure;
using Kind = ZeltoConnectedProduct::Kind;

// One message covers the name, the SKU, the barcode and the price, so a case that expects it must
// break just one of them to prove anything.
const QString kIdentity = QStringLiteral("Revisa el nombre, el precio y los identificadores del artículo.");
const QString kClassification = QStringLiteral("Selecciona una subcategoría y un tratamiento fiscal vigentes.");
const QString kProductDraftCost = QStringLiteral("Revisa el costo del artículo.");
const QString kCommission = QStringLiteral("La comisión debe estar entre 0% y 100%.");
const QString kDuration = QStringLiteral("La duración debe ser mayor a cero.");

ZeltoConnectedProduct articleProductDraft(JsonValue::Object extra)
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(
        FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("CAF"), std::move(extra)));
}

// Each subcategory has a numeric id and a document id. Articles may refer to either, while the
// draft holds the document id, so the tests need both: 8 must lead to sub-8.
std::vector<ZeltoConnectedCatalogCategory> categoriesProductDraft()
{
    ZeltoConnectedCatalogCategory drinks;
    drinks.id = 1;
    drinks.documentId = QStringLiteral("cat-1");
    drinks.name = QStringLiteral("Bebidas");
    drinks.subcategories = {{7, QStringLiteral("sub-7"), QStringLiteral("Calientes"), std::nullopt, std::nullopt},
                            {8, QStringLiteral("sub-8"), QStringLiteral("Frías"), std::nullopt, std::nullopt}};
    return {drinks};
}

// The draft picks a treatment by its code, and the match is case sensitive: "iva16" does not find
// this one.
std::vector<Draft::TaxTreatment> treatments()
{
    return {{QStringLiteral("t-1"), QStringLiteral("IVA16"), QStringLiteral("IVA 16%")}};
}

// A draft that saves: a product named Café at 12.50 in sub-7 with IVA16.
Draft valid(Kind kind = Kind::product)
{
    Draft draft;
    draft.kind = kind;
    // Keeps the two fields consistent for either kind. The body does not depend on it for
    // services, where trackStock goes out as false even if the draft says true.
    draft.trackStock = kind == Kind::product;
    draft.name = QStringLiteral("Café");
    draft.price = QStringLiteral("12.50");
    draft.subcategory = QStringLiteral("sub-7");
    draft.fiscalCode = QStringLiteral("IVA16");
    return draft;
}

// An empty result means payload() accepted the draft. Only ZeltoError is caught, so another kind
// of exception still fails the test instead of passing for a message.
QString failure(const Draft& draft, bool editing)
{
    try {
        draft.payload(editing, categoriesProductDraft(), treatments());
    } catch (const ZeltoError& error) {
        return error.description();
    }
    return QString();
}

// The body's value at `key` as compact JSON, or "absent".
std::string valueAt(const Draft& draft, bool editing, const char* key)
{
    // The parsed body is kept in a local because find() returns a pointer to a value inside it.
    // Going through the parser also keeps a key sent as null ("null") apart from a key left out
    // ("absent").
    const JsonValue body = parseJson(draft.payload(editing, categoriesProductDraft(), treatments()).body);
    const JsonValue* value = body.find(key);
    return value ? writeJson(*value) : std::string("absent");
}

TEST(ConnectedProductDraft, ABodyCarriesExactNumbersAndTheConfirmationWhatWasSent)
{
    Draft draft = valid();
    draft.name = QStringLiteral("  Café\n");
    draft.sku = QStringLiteral(" CAF ");
    draft.barcode = QStringLiteral(" 750 ");
    draft.cost = QStringLiteral("8.05");
    // Measures take a decimal comma as well as a point, unlike the price and the cost, which
    // refuse "12,50".
    draft.measures[Measure::unitLengthCm] = QStringLiteral("10,5");
    draft.measures[Measure::unitVolumeM3] = QStringLiteral("0.000125");
    draft.measures[Measure::packUnits] = QStringLiteral("+12");
    draft.imageIDs = {4, 2};
    const Draft::Payload payload = draft.payload(false, categoriesProductDraft(), treatments());
    // Comparing the whole text also fixes the key order and how numbers are written: "10,5"
    // becomes 10.5, "+12" becomes 12, and 0.000125 has no exponent. Name, SKU and barcode lose the
    // blanks at their ends, and measures nobody typed go out as null.
    EXPECT_EQ(payload.body.toStdString(),
              R"({"name":"Café","sku":"CAF","description":"","barcodeText":"750","price":12.5,"kind":"product",)"
              R"("isService":false,"trackStock":true,"subcategoryDocumentId":"sub-7","taxCategoryCode":"IVA16",)"
              R"("images":[4,2],"isGlobal":false,"cost":8.05,"initialStock":0,"minStock":null,"reorderPoint":null,)"
              R"("unitLengthCm":10.5,"unitWidthCm":null,"unitHeightCm":null,"unitWeightKg":null,)"
              R"("unitVolumeM3":0.000125,"packLengthCm":null,"packWidthCm":null,"packHeightCm":null,)"
              R"("packWeightKg":null,"packUnits":12})");
    // The confirmation holds the price in cents, 1250 for "12.50", together with the trimmed
    // texts, so it matches what the body sent and not what was typed. The image order is part of
    // it too.
    const ZeltoDirectoryProductConfirmation expected{
        "Café", "CAF", 1250, Kind::product, true, "sub-7", "IVA16", "750", {4, 2}};
    EXPECT_EQ(payload.confirmation, expected);
}

TEST(ConnectedProductDraft, EachBrokenRuleHasItsMessage)
{
    // An empty message means the draft must be accepted, which lets the last allowed value sit
    // beside the first refused one. Cases that leave out the editing flag test creation.
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
        QString message;
        bool editing = false;
    };
    // Builds a change that writes one text field through a pointer to member. Field and value are
    // captured by copy because the change runs later, after this call's arguments are gone.
    const auto set = [](QString Draft::*field, QString value) {
        return [field, value](Draft& d) { d.*field = value; };
    };
    const auto measure = [](Measure m, QString value) { return [m, value](Draft& d) { d.measures[m] = value; }; };
    // Both texts are set together because these rules are tried on a service. An empty one counts
    // as not given and breaks no rule.
    const auto service = [](QString duration, QString commission) {
        return [duration, commission](Draft& d) {
            d.kind = Kind::service;
            d.duration = duration;
            d.commission = commission;
        };
    };
    // Lengths count UTF-16 units: 128 emoji take two each, 256 in all, one over the limit of 255.
    // Format is checked before range, so "1e2" gets the message about the value while 100.000001
    // parses and gets the one about 0% to 100%. With a commission of 150 and a duration of 0, the
    // commission is reported, as only the first broken rule is. An initial stock of "x" matters
    // only when creating; an edit ignores it.
    const Case cases[] = {
        {"valid", [](Draft&) {}, QString()},
        {"an empty name", set(&Draft::name, "  \n"), kIdentity},
        {"a name of 255", set(&Draft::name, QString(255, u'n')), QString()},
        {"a name of 256", set(&Draft::name, QString(256, u'n')), kIdentity},
        {"a name of 128 emoji (256 code units)", set(&Draft::name, QString(QStringLiteral("😀")).repeated(128)), kIdentity},
        {"a SKU of 256", set(&Draft::sku, QString(256, u's')), kIdentity},
        {"a barcode of 161", set(&Draft::barcode, QString(161, u'1')), kIdentity},
        {"a barcode with a tab inside", set(&Draft::barcode, "75\t01"), kIdentity},
        {"a barcode with spaces at its ends", set(&Draft::barcode, "  7501 "), QString()},
        {"a price of 0", set(&Draft::price, "0"), kIdentity},
        {"a price of 12.345", set(&Draft::price, "12.345"), kIdentity},
        {"a price of 12,50", set(&Draft::price, "12,50"), kIdentity},
        {"a price of 0.01", set(&Draft::price, "0.01"), QString()},
        {"no subcategory", set(&Draft::subcategory, ""), kClassification},
        {"a subcategory gone", set(&Draft::subcategory, "sub-9"), kClassification},
        {"no treatment", set(&Draft::fiscalCode, ""), kClassification},
        {"a treatment in another case", set(&Draft::fiscalCode, "iva16"), kClassification},
        {"a cost of one space", set(&Draft::cost, " "), kProductDraftCost},
        {"a cost of 12,50", set(&Draft::cost, "12,50"), kProductDraftCost},
        {"a minimum of -1", set(&Draft::minimum, "-1"), "Existencia mínima debe ser un número entero mayor o igual a cero."},
        {"a minimum of 1000000001", set(&Draft::minimum, "1000000001"),
         "Existencia mínima debe ser un número entero mayor o igual a cero."},
        {"a minimum of 1000000000", set(&Draft::minimum, "1000000000"), QString()},
        {"a reorder point of 2.5", set(&Draft::reorder, "2.5"), "Punto de reorden debe ser un número entero mayor o igual a cero."},
        {"an initial stock of x", set(&Draft::initialStock, "x"),
         "Existencia inicial debe ser un número entero mayor o igual a cero."},
        {"an initial stock of x, editing", set(&Draft::initialStock, "x"), QString(), true},
        {"a length with seven decimals", measure(Measure::unitLengthCm, "1.1234567"), "Revisa el valor de largo (cm)."},
        {"a weight with ten whole digits", measure(Measure::packWeightKg, "1234567890"),
         "Revisa el valor de peso de empaque (kg)."},
        {"a signed width", measure(Measure::unitWidthCm, "-1"), "Revisa el valor de ancho (cm)."},
        {"units of 1.5", measure(Measure::packUnits, "1.5"), "Unidades por empaque debe ser un número entero mayor o igual a cero."},
        {"a commission of 100", service("", "100"), QString()},
        {"a commission of 100.000001", service("", "100.000001"), kCommission},
        {"a commission of 150 and a duration of 0", service("0", "150"), kCommission},
        {"a duration of 0", service("0", ""), kDuration},
        {"a duration of 2.5", service("2.5", ""), "Duración debe ser un número entero mayor o igual a cero."},
        {"a commission of 1e2", service("", "1e2"), "Revisa el valor de comisión."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft = valid();
        c.change(draft);
        // Trimming and number parsing must go only into the payload. The copy proves that the
        // draft keeps what was typed, also after a refusal.
        const Draft before = draft;
        EXPECT_EQ(failure(draft, c.editing), c.message);
        EXPECT_EQ(draft, before);
    }
}

TEST(ConnectedProductDraft, KeysDependOnKindEditingAndWhatWasTyped)
{
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
        bool editing;
        const char* key;
        // This is compact JSON text, so an expected string carries its own quotes. That keeps the
        // bare word absent from being confused with a string value.
        std::string value;
    };
    // Leaves product data behind in the draft, as when the kind is switched after typing. The body
    // must drop the stock, minimum and measure and send trackStock as false.
    const auto toService = [](Draft& d) {
        d.kind = Kind::service;
        d.initialStock = "5";
        d.minimum = "2";
        d.measures[Measure::unitLengthCm] = "3";
        d.trackStock = true;
    };
    // Creating and editing treat the same field differently. An empty cost is left out of a new
    // article but sent as null in an edit. A new product goes out with isGlobal false even if the
    // draft says true; an edited product that is global omits the key, while an edited service
    // sends true. Inside serviceMeta, an empty duration or commission is left out, whereas
    // requiresStaff and the notes are sent regardless. Notes and description keep their outer
    // blanks.
    const Case cases[] = {
        {"price 12.5", [](Draft& d) { d.price = "12.5"; }, false, "price", "12.5"},
        {"price 0.05", [](Draft& d) { d.price = "0.05"; }, false, "price", "0.05"},
        {"price 100", [](Draft& d) { d.price = "100"; }, false, "price", "100"},
        {"empty cost, creating", [](Draft&) {}, false, "cost", "absent"},
        {"empty cost, editing", [](Draft&) {}, true, "cost", "null"},
        {"cost 0", [](Draft& d) { d.cost = "0"; }, false, "cost", "0"},
        {"minimum +7", [](Draft& d) { d.minimum = "+7"; }, false, "minStock", "7"},
        {"empty reorder point", [](Draft&) {}, false, "reorderPoint", "null"},
        {"initial stock without stock control", [](Draft& d) { d.trackStock = false; }, false, "initialStock", "absent"},
        {"initial stock left empty", [](Draft& d) { d.initialStock = ""; }, false, "initialStock", "absent"},
        {"initial stock when editing", [](Draft&) {}, true, "initialStock", "absent"},
        {"a new product", [](Draft& d) { d.isGlobal = true; }, false, "isGlobal", "false"},
        {"an edited product offered everywhere", [](Draft& d) { d.isGlobal = true; }, true, "isGlobal", "absent"},
        {"an edited product of its branch", [](Draft&) {}, true, "isGlobal", "false"},
        {"an edited service offered everywhere", [](Draft& d) { d.kind = Kind::service; d.isGlobal = true; }, true,
         "isGlobal", "true"},
        {"a service's stock control", toService, false, "trackStock", "false"},
        {"a service's initial stock", toService, false, "initialStock", "absent"},
        {"a service's minimum", toService, false, "minStock", "absent"},
        {"a service's measure", toService, false, "unitLengthCm", "absent"},
        {"a service's data", [](Draft& d) { d.kind = Kind::service; d.serviceNotes = " Notas "; d.commission = "12,5"; },
         false, "serviceMeta", R"({"requiresStaff":false,"notesTemplate":" Notas ","commissionPercent":12.5})"},
        {"a service's duration", [](Draft& d) { d.kind = Kind::service; d.duration = "45"; d.requiresStaff = true; }, false,
         "serviceMeta", R"({"requiresStaff":true,"notesTemplate":"","durationMinutes":45})"},
        {"a product's service data", [](Draft& d) { d.duration = "45"; }, false, "serviceMeta", "absent"},
        {"a description as typed", [](Draft& d) { d.description = " dos\nlíneas "; }, false, "description",
         "\" dos\\nlíneas \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft = valid();
        c.change(draft);
        EXPECT_EQ(valueAt(draft, c.editing, c.key), c.value);
    }
}

TEST(ConnectedProductDraft, IsBuiltFromAnArticleOrTheDefaults)
{
    const Draft fresh(std::nullopt, categoriesProductDraft());
    EXPECT_EQ(fresh.kind, Kind::product);
    EXPECT_EQ(fresh.initialStock, QStringLiteral("0"));
    EXPECT_TRUE(fresh.trackStock);
    // A new draft has no measure entries at all, while one read from an article has an entry for
    // each measure. Code that reads the map must cope with both.
    EXPECT_TRUE(fresh.measures.empty());

    // The values are chosen so that copying them unchanged would fail: numbers with spare or
    // missing zeros, a negative stock, a subcategory given only by number, and images that break
    // one rule apiece.
    const ZeltoConnectedProduct read = articleProductDraft({
        {"subcategoryId", 8},
        {"cost", JsonValue::number("12.50")},
        {"stock", -3},
        {"minStock", 2},
        {"unitLengthCm", JsonValue::number("10.500")},
        {"packUnits", 6},
        {"taxCategoryCode", "IVA16"},
        {"barcodeText", "7501"},
        {"price", JsonValue::number("12.5")},
        {"imageIds", JsonValue(JsonValue::Array{1, 2, 3, 4, 5, 6})},
        {"images", JsonValue(JsonValue::Array{
                       JsonValue(JsonValue::Object{{"id", 1}, {"url", "https://fotos.example/1.png"}}),
                       JsonValue(JsonValue::Object{{"id", 2}, {"url", "http://fotos.example/2.png"}}),
                       JsonValue(JsonValue::Object{{"id", 3}, {"url", "https://ana@fotos.example/3.png"}}),
                       JsonValue(JsonValue::Object{{"url", "https://fotos.example/sin-id.png"}}),
                       JsonValue(JsonValue::Object{{"id", 5}, {"url", "HTTPS://fotos.example/5.png"}}),
                       JsonValue(JsonValue::Object{{"id", 1}, {"url", "https://fotos.example/1b.png"}})})},
    });
    const Draft draft(read, categoriesProductDraft());
    EXPECT_EQ(draft.subcategory, QStringLiteral("sub-8")) << "the numeric subcategory found in the tree";
    // The price is written with two decimals, so 12.5 becomes "12.50". The cost and the measures
    // lose trailing zeros instead: 12.50 becomes "12.5" and 10.500 becomes "10.5".
    EXPECT_EQ(draft.price, QStringLiteral("12.50"));
    EXPECT_EQ(draft.cost, QStringLiteral("12.5"));
    EXPECT_EQ(draft.initialStock, QStringLiteral("-3"));
    EXPECT_EQ(draft.minimum, QStringLiteral("2"));
    EXPECT_EQ(draft.reorder, QString());
    EXPECT_EQ(draft.barcode, QStringLiteral("7501"));
    // Five unit measures and five pack measures each get an entry, with empty text where the
    // article gives no value, as for the width below.
    EXPECT_EQ(draft.measures.size(), 10u);
    EXPECT_EQ(draft.measures.at(Measure::unitLengthCm), QStringLiteral("10.5"));
    EXPECT_EQ(draft.measures.at(Measure::packUnits), QStringLiteral("6"));
    EXPECT_EQ(draft.measures.at(Measure::unitWidthCm), QString());
    // The ids are kept even when no usable address came with them, so saving does not drop images
    // that can't be shown.
    EXPECT_EQ(draft.imageIDs, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    // Only https addresses with an id and no user name are kept, and the scheme may be in
    // capitals. That removes 2 (http), 3 (a user in the address) and the one without an id. Id 1
    // comes twice and the later address wins.
    const std::map<int64_t, QUrl> urls{{1, QUrl("https://fotos.example/1b.png")}, {5, QUrl("HTTPS://fotos.example/5.png")}};
    EXPECT_EQ(draft.imageURLs, urls);

    // A document id beats the numeric one and is kept even though sub-x is not in the tree; the
    // tree is checked on saving. A number that is not in the tree, such as 99, leaves the field
    // empty.
    const Draft byDocument(articleProductDraft({{"subcategoryDocumentId", "sub-x"}, {"subcategoryId", 8}}), categoriesProductDraft());
    EXPECT_EQ(byDocument.subcategory, QStringLiteral("sub-x"));
    const Draft unknown(articleProductDraft({{"subcategoryId", 99}}), categoriesProductDraft());
    EXPECT_EQ(unknown.subcategory, QString());

    // The service data here lacks the staff flag and the notes, which must read as false and empty
    // text. The commission loses its trailing zero like the cost.
    const Draft service(articleProductDraft({{"kind", "service"},
                                 {"isGlobal", true},
                                 {"serviceMeta", JsonValue(JsonValue::Object{{"durationMinutes", 30},
                                                                            {"commissionPercent", JsonValue::number("7.50")}})}}),
                        categoriesProductDraft());
    EXPECT_EQ(service.kind, Kind::service);
    EXPECT_TRUE(service.isGlobal);
    EXPECT_FALSE(service.requiresStaff);
    EXPECT_EQ(service.duration, QStringLiteral("30"));
    EXPECT_EQ(service.commission, QStringLiteral("7.5"));
    EXPECT_EQ(service.serviceNotes, QString());
}

TEST(ConnectedProductDraft, TheMainImageMovesToTheFront)
{
    Draft draft = valid();
    draft.imageIDs = {1, 2, 3};
    // The chosen image goes first and the others keep their order.
    draft.makeMain(3);
    EXPECT_EQ(draft.imageIDs, (std::vector<int64_t>{3, 1, 2}));
    // The id is repeated on purpose: remove() must take out every occurrence, not just the first.
    draft.imageIDs = {1, 2, 1};
    draft.remove(1);
    EXPECT_EQ(draft.imageIDs, (std::vector<int64_t>{2}));
}

}  // namespace

TEST(ConnectedProductDraft, AMissingSubcategorySaysWhyAndWhereOneIsMade)
{
    const QString where = QStringLiteral(
        "Un administrador o el propietario la crea en Ajustes › Catálogo e impuestos › Clasificaciones, en "
        "Subcategorías; después elígela aquí en Subcategoría.");
    // This category has no subcategories. Next to cat-1, which has two, it separates "this
    // category has none" from "the whole catalogue has none".
    ZeltoConnectedCatalogCategory snacks;
    snacks.id = 2;
    snacks.documentId = QStringLiteral("cat-2");
    snacks.name = QStringLiteral("Botanas");
    const std::vector<ZeltoConnectedCatalogCategory> withSnacks{categoriesProductDraft().front(), snacks};
    struct Case {
        const char* name;
        std::optional<int64_t> categoryID;
        std::vector<ZeltoConnectedCatalogCategory> categories;
        QString message;
    };
    // The message depends on what can still be chosen. If the article's category is in the tree
    // without subcategories while another has some, the message names it: 2 gives «Botanas». If
    // the tree holds no subcategory at all, the catalogue message appears, even for a category id
    // that is not there. In the remaining cases there is something to pick, so the general message
    // is enough.
    const std::vector<Case> cases{
        {"the article's category has none", 2, withSnacks,
         QStringLiteral("La categoría «Botanas» no tiene subcategorías y cada artículo necesita una. ") + where},
        {"no category has any", std::nullopt, {snacks},
         QStringLiteral("El catálogo todavía no tiene subcategorías y cada artículo necesita una. ") + where},
        {"no category at all", 2, {},
         QStringLiteral("El catálogo todavía no tiene subcategorías y cada artículo necesita una. ") + where},
        {"its category has some to choose from", 1, withSnacks, kClassification},
        {"an article of no category while others have some", std::nullopt, withSnacks, kClassification},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft = valid();
        // Without this, valid() would leave sub-7 chosen and these messages would not be reached
        // in the trees that contain it.
        draft.subcategory.clear();
        draft.categoryID = c.categoryID;
        QString message;
        // The error is caught here and not through failure(), because that helper fixes the
        // category tree and each case needs its own.
        try {
            draft.payload(true, c.categories, treatments());
        } catch (const ZeltoError& error) {
            message = error.description();
        }
        EXPECT_EQ(message, c.message);
    }
    // Read from an article, the draft keeps its category.
    EXPECT_EQ(Draft(articleProductDraft({{"categoryId", 2}}), withSnacks).categoryID, 2);
}
