/*
 * Checks how an imported order record turns into a working draft order. The path has three stages:
 * fromJson accepts or refuses the envelope, originalOrder reads the order embedded in it, and
 * build joins that order with a catalog, a customer, a scope and the staff that may be named.
 * Tables of cases apply a Change to a fresh copy of the sample and compare the error text, where
 * an empty text means success. The tests at the end compare a sent record with its adopted version
 * and write a record back to JSON. Cases share constants only, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "connected/orders/ImportedRecordSamples.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

using namespace ImportedRecordSamples;
using Record = ZeltoImportedDraftRecord;
using Change = std::function<void(JsonValue&)>;

// The branch matters to the results: catalog articles match this scope through branch-1, and the
// article made for a quick line must come out with the same branch.
const ZeltoConnectedScope kImportedDraftRecordScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
// This text and the next come from the error classes, so rewording them there does not break these
// tests. The Spanish texts below are spelled out, so a change to any that a test uses must be
// repeated here.
const QString kRecordInvalidResponse = ZeltoConnectedError::invalidResponse().description();
const QString kInvalidItems = ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems).description();
const QString kUnavailable = QStringLiteral("La orden original no está disponible para recuperarla.");
const QString kNoMapping = QStringLiteral("Falta una correspondencia válida para la orden importada.");
const QString kNoArticle =
    QStringLiteral("Falta un producto vigente o su tratamiento fiscal. Actualiza el catálogo antes de recuperar.");
const QString kQuickFormat = QStringLiteral("Un artículo rápido no coincide con el formato de la orden original.");
const QString kLineLimit = QStringLiteral("El importe de una partida importada supera el límite del POS.");
const QString kServiceChanged = QStringLiteral("El catálogo vigente cambió el tipo de un servicio de esta orden.");
const QString kSameArticle = QStringLiteral("Dos partidas se asignaron al mismo producto. Revisa el registro original.");
const QString kNoCustomer = QStringLiteral("Falta el cliente confirmado de esta orden importada.");
const QString kLongNote = QStringLiteral(
    "Las notas de la orden y sus servicios exceden 2,000 caracteres. Guarda una copia del original.");

// Erases every member with this key, and does nothing when the key is absent. A misspelled key
// would therefore leave the sample whole, and a case that expects a refusal would fail.
void remove(JsonValue& object, std::string_view key)
{
    std::erase_if(object.object(), [&](const JsonValue::Member& m) { return m.first == key; });
}

// Makes a catalog article by decoding JSON, so it passes through the same reading as one from the
// wire. The price is given as text and put in as a JSON number, which keeps decimals such as
// 21474836.47 free of floating-point rounding.
ZeltoConnectedProduct articleRecord(const char* id, int64_t numericID, const char* price, JsonValue::Object extra = {})
{
    JsonValue json(JsonValue::Object{{"documentId", id},
                                     {"id", numericID},
                                     {"name", id == std::string_view("s-1") ? "Corte" : "Café"},
                                     {"sku", "SKU"},
                                     {"price", JsonValue::number(price)},
                                     {"stock", 4},
                                     {"kind", "product"},
                                     {"isGlobal", false},
                                     {"trackStock", true},
                                     {"branchDocumentId", "branch-1"},
                                     {"taxCategoryCode", "standard"}});
    // Applied after the defaults, so that an extra such as kind "service" takes the place of
    // "product".
    for (auto& [key, value] : extra)
        json.set(key, value);
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
}

// p-1 and s-1 are the usable product and service of branch-1. The others each bend one rule: p-2
// belongs to another branch, p-3 has a blank tax category, and p-big and p-over sit on either side
// of the line limit. Prices here are in pesos while the orders use cents, so 25 for p-1 is
// compared with 2,500.
std::vector<ZeltoConnectedProduct> catalog()
{
    return {articleRecord("p-1", 7, "25"), articleRecord("s-1", 8, "300", {{"kind", "service"}}),
            articleRecord("p-2", 9, "10", {{"branchDocumentId", "branch-2"}}), articleRecord("p-3", 10, "10", {{"taxCategoryCode", " "}}),
            // A unit price of 2^31 − 1 cents, and one cent more.
            articleRecord("p-big", 11, "21474836.47"), articleRecord("p-over", 12, "21474836.48")};
}

// Turns an outcome into text that a table can compare. A body that returns without throwing gives
// a null QString, which compares equal to "", the value the tables use for success.
QString describe(const std::function<void()>& body)
{
    try {
        // The handler for ZeltoDescribedError comes first so that its description() is the text
        // compared; the general handler below would report what() instead.
        body();
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Each call starts from a new record(), so no change leaks into the next case. The check for an
// empty Change is needed because calling an empty std::function throws std::bad_function_call.
JsonValue changed(const Change& change)
{
    JsonValue json = record();
    if (change)
        change(json);
    return json;
}

// The order means something only when failure is empty. After a refusal it is still the default
// one, without lines, so tests assert on failure before they index into it.
struct Built {
    QString failure;
    ZeltoConnectedOrderDraft order;
};

// Reads and builds the changed sample as the adoption does.
Built build(const Change& change, const std::optional<ZeltoConnectedCheckoutCustomer>& customer = std::nullopt,
            const std::set<QString>& staff = {})
{
    Built built;
    // All three stages run inside describe, so a refusal from any of them ends up in failure. With
    // the default empty staff set, no staff member of the original may be named on the new order.
    built.failure = describe([&] {
        const Record read = Record::fromJson(changed(change));
        built.order = read.build(read.originalOrder(), catalog(), customer, kImportedDraftRecordScope, staff);
    });
    return built;
}

// Only fromJson runs here, so these are the rules of the envelope: the known states, the form and
// size of the id, the required members and their JSON types. Each breach gives the same
// invalid-response text. The id is tested on both sides of its limit, with 128 bytes accepted and
// 129 refused. The repeated key is refused even though both states would be valid alone.
TEST(ZeltoImportedDraftRecordTest, ARecordIsReadOrRefusedWhole)
{
    struct Case {
        const char* name;
        Change change;
        QString failure;
    } cases[] = {
        {"the sample", {}, ""},
        {"already adopted", [](JsonValue& r) { member(r, "state") = "adopted"; }, ""},
        {"another state", [](JsonValue& r) { member(r, "state") = "claimed"; }, kRecordInvalidResponse},
        {"an id of 128 bytes", [](JsonValue& r) { member(r, "documentId") = QString(128, u'a'); }, ""},
        {"an id of 129 bytes", [](JsonValue& r) { member(r, "documentId") = QString(129, u'a'); }, kRecordInvalidResponse},
        {"an id with a slash", [](JsonValue& r) { member(r, "documentId") = "rec/1"; }, kRecordInvalidResponse},
        {"no origin", [](JsonValue& r) { remove(r, "origin"); }, kRecordInvalidResponse},
        {"a numeric source id", [](JsonValue& r) { member(r, "sourceId") = 5; }, kRecordInvalidResponse},
        {"an original that is text", [](JsonValue& r) { member(r, "original_json") = "{}"; }, kRecordInvalidResponse},
        {"mappings without customers", [](JsonValue& r) { remove(member(r, "mappings"), "customers"); }, kRecordInvalidResponse},
        {"a mapping id as text",
         [](JsonValue& r) { member(r, "mappings").set("products", JsonValue::Array{JsonValue::Object{
                                                                     {"sourceId", "a"}, {"documentId", "b"}, {"id", "7"}}}); },
         kRecordInvalidResponse},
        {"a key twice", [](JsonValue& r) { r.append("state", "adopted"); }, kRecordInvalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe([&] { Record::fromJson(changed(c.change)); }), c.failure);
    }
}

// Here the envelope stays well formed and the embedded order is what varies, so refusals carry
// kUnavailable instead of the invalid-response text. Limits are tested as pairs, the last accepted
// value beside the first refused one: 9,999 and 10,000 units, 200 and 201 lines, a note of 2,000
// and 2,001. A null table hand-off counts as none, while an empty object counts as one.
TEST(ZeltoImportedDraftRecordTest, OnlyAnAdoptableOriginalIsRead)
{
    // Makes a change that replaces the order's lines with the given number of them. The inner
    // lambda copies count because it runs later, when the table is walked and the outer call has
    // long returned.
    const auto lines = [](int count) {
        return [count](JsonValue& r) {
            JsonValue::Array many;
            for (int i = 0; i < count; ++i) {
                JsonValue line = cafeLine();
                // Each line needs its own product id, since a repeated product is refused with the
                // same message and would hide whether the number of lines was the cause. No
                // mappings are added because this test stops before build.
                member(member(line, "product"), "id") = QStringLiteral("local-%1").arg(i);
                many.push_back(line);
            }
            member(originalOf(r), "lines") = many;
        };
    };
    struct Case {
        const char* name;
        Change change;
        QString failure;
    } cases[] = {
        {"a current order", [](JsonValue& r) { member(r, "recordType") = "current_order"; }, ""},
        {"a configuration", [](JsonValue& r) { member(r, "recordType") = "configuration"; }, kUnavailable},
        {"quote mode off", [](JsonValue& r) { member(originalOf(r), "quoteMode") = false; }, ""},
        {"quote mode on", [](JsonValue& r) { member(originalOf(r), "quoteMode") = true; }, kUnavailable},
        {"from a quote", [](JsonValue& r) { member(originalOf(r), "sourceQuoteId") = "q-1"; }, kUnavailable},
        {"a table hand-off as null", [](JsonValue& r) { member(originalOf(r), "serveHandoff") = JsonValue(); }, ""},
        {"a table hand-off", [](JsonValue& r) { member(originalOf(r), "serveHandoff") = JsonValue::emptyObject(); }, kUnavailable},
        {"a kiosk order", [](JsonValue& r) { member(originalOf(r), "kiosk") = JsonValue::emptyObject(); }, kUnavailable},
        {"9,999 units", [](JsonValue& r) { member(lineOf(r), "quantity") = 9'999; }, ""},
        {"10,000 units", [](JsonValue& r) { member(lineOf(r), "quantity") = 10'000; }, kUnavailable},
        {"no units", [](JsonValue& r) { member(lineOf(r), "quantity") = 0; }, kUnavailable},
        {"a price of 100,000,000", [](JsonValue& r) { member(productOf(r), "priceCents") = 100'000'000; }, ""},
        {"a price of 100,000,001", [](JsonValue& r) { member(productOf(r), "priceCents") = 100'000'001; }, kUnavailable},
        {"a negative base price", [](JsonValue& r) { member(lineOf(r), "basePriceCents") = -1; }, kUnavailable},
        {"200 lines", lines(200), ""},
        {"201 lines", lines(201), kUnavailable},
        {"no lines", lines(0), kUnavailable},
        {"another order's id", [](JsonValue& r) { member(originalOf(r), "id") = "7F9619FF-8B86-4011-B42D-00C04FC964FF"; }, kUnavailable},
        {"a source id that is no UUID",
         [](JsonValue& r) {
             // Both ids change together so that they still agree. The refusal then comes from the
             // UUID format and not from the mismatch that the case above covers.
             member(originalOf(r), "id") = "order-1";
             member(r, "sourceId") = "order-1";
         },
         kUnavailable},
        {"a note of 2,000", [](JsonValue& r) { member(originalOf(r), "note") = QString(2'000, u'n'); }, ""},
        {"a note of 2,001", [](JsonValue& r) { member(originalOf(r), "note") = QString(2'001, u'n'); }, kUnavailable},
        {"a discount reason of 501", [](JsonValue& r) { member(originalOf(r), "discountReason") = QString(501, u'r'); }, kUnavailable},
        {"a product twice", [](JsonValue& r) { member(originalOf(r), "lines").push(cafeLine()); }, kUnavailable},
        {"a line without price", [](JsonValue& r) { remove(productOf(r), "priceCents"); }, kUnavailable},
        {"a price as text", [](JsonValue& r) { member(productOf(r), "priceCents") = "25"; }, kUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe([&] { Record::fromJson(changed(c.change)).originalOrder(); }), c.failure);
    }
}

// Runs all three stages, and the expected message shows which rule refused. A line needs exactly
// one mapping, so two identical ones are refused as firmly as none. A mapping id must be above 0
// and below 2^53, and the article found must agree with it in document id, numeric id and branch.
// Only the failure is compared here; the contents of the built order are checked in the tests
// below.
TEST(ZeltoImportedDraftRecordTest, EachRuleOfTheBuildRefusesWithItsMessage)
{
    // Static so that the captureless lambdas in the table can call it; an ordinary local would
    // have to be captured. It replaces the whole product list, which is how a case removes the
    // sample's own mapping.
    static const auto mappings = [](JsonValue::Array products) {
        return [products](JsonValue& r) { member(r, "mappings").set("products", products); };
    };
    // Adds a quick line after the sample's café line. Quick ids are negative: -1 is accepted and 0
    // is refused.
    const auto quick = [](int64_t id) {
        return [id](JsonValue& r) { member(originalOf(r), "lines").push(quickLine(id)); };
    };
    // Adds a line mapped to s-1, whose catalog kind is "service", so a responsible person is
    // allowed on it. The same name on the café line gives kServiceChanged, because p-1 is a
    // product now; an empty name counts as nobody.
    const Change service = [](JsonValue& r) {
        JsonValue line = cafeLine(1, 30'000);
        member(member(line, "product"), "id") = "local-corte";
        member(line, "responsibleName") = "Ana";
        member(originalOf(r), "lines").push(line);
        member(member(r, "mappings"), "products").push(mapping("local-corte", "s-1", 8));
    };
    // Replaces the whole discount object, so a member left out of the value is really missing, as
    // in the fixed discount without an amount.
    const auto discount = [](JsonValue::Object value) {
        return [value](JsonValue& r) { member(originalOf(r), "discount") = value; };
    };
    struct Case {
        const char* name;
        Change change;
        QString failure;
    } cases[] = {
        {"the sample", {}, ""},
        {"two identical mappings", mappings({mapping("local-cafe", "p-1", 7), mapping("local-cafe", "p-1", 7)}), kNoMapping},
        {"no mapping", mappings({}), kNoMapping},
        {"a mapping id of 0", mappings({mapping("local-cafe", "p-1", 0)}), kNoMapping},
        {"a mapping id of 2^53", mappings({mapping("local-cafe", "p-1", 9'007'199'254'740'992)}), kNoMapping},
        {"an article of another numeric id", mappings({mapping("local-cafe", "p-1", 8)}), kNoArticle},
        {"an article of another branch", mappings({mapping("local-cafe", "p-2", 9)}), kNoArticle},
        {"an article without tax treatment", mappings({mapping("local-cafe", "p-3", 10)}), kNoArticle},
        {"an unreadable creation date", [](JsonValue& r) { member(originalOf(r), "createdAt") = "1 de mayo"; }, kRecordInvalidResponse},
        {"a quick line of id -1", quick(-1), ""},
        {"a quick line of id 0", quick(0), kQuickFormat},
        {"a quick line without its id",
         [](JsonValue& r) {
             JsonValue line = quickLine();
             remove(member(line, "product"), "quickLineId");
             member(originalOf(r), "lines").push(line);
         },
         kQuickFormat},
        {"two quick lines of one id",
         [](JsonValue& r) {
             // The second line has an identifier of its own, so what collides is the quick id -3
             // and not the product.
             member(originalOf(r), "lines").push(quickLine(-3));
             member(originalOf(r), "lines").push(quickLine(-3, "quick-1E984725-C51C-4BF4-9960-E1C80E27ABA0"));
         },
         kQuickFormat},
        {"a quick line that follows stock",
         [](JsonValue& r) {
             JsonValue line = quickLine();
             // A quick line has no stock in the catalog to follow, so this flag alone is enough to
             // refuse it. The next case does the same with a remote id.
             member(member(line, "product"), "trackInventory") = true;
             member(originalOf(r), "lines").push(line);
         },
         kQuickFormat},
        {"a quick line with a remote id",
         [](JsonValue& r) {
             JsonValue line = quickLine();
             member(member(line, "product"), "remoteId") = "p-9";
             member(originalOf(r), "lines").push(line);
         },
         kQuickFormat},
        {"the line limit exactly",
         [](JsonValue& r) {
             // With one unit the line amount equals the unit price, so p-big gives 2,147,483,647
             // cents, the largest amount accepted.
             member(lineOf(r), "quantity") = 1;
             mappings({mapping("local-cafe", "p-big", 11)})(r);
         },
         ""},
        {"one cent over the line limit",
         [](JsonValue& r) {
             // One unit of p-over is 2,147,483,648 cents. Only the mapping changed and not the
             // original's price, so the limit is applied to the current catalog price as well.
             member(lineOf(r), "quantity") = 1;
             mappings({mapping("local-cafe", "p-over", 12)})(r);
         },
         kLineLimit},
        {"over the limit by quantity",
         [](JsonValue& r) {
             // Both values are the largest that the reading accepts, as the test above shows, so
             // the order reaches build. Their product, 999,900,000,000 cents, is far over the
             // limit.
             member(lineOf(r), "quantity") = 9'999;
             member(productOf(r), "priceCents") = 100'000'000;
         },
         kLineLimit},
        {"staff on a product", [](JsonValue& r) { member(lineOf(r), "responsibleName") = "Ana"; }, kServiceChanged},
        {"empty staff on a product", [](JsonValue& r) { member(lineOf(r), "responsibleName") = ""; }, ""},
        {"staff on a service", service, ""},
        {"two lines on one article",
         [](JsonValue& r) {
             // The two lines differ in their local product id, so the original is read without
             // complaint. They collide only once the mappings send both to p-1.
             JsonValue line = cafeLine();
             member(member(line, "product"), "id") = "local-cafe-2";
             member(originalOf(r), "lines").push(line);
             member(member(r, "mappings"), "products").push(mapping("local-cafe-2", "p-1", 7));
         },
         kSameArticle},
        {"a fixed discount of 10^12", discount({{"kind", "fixed"}, {"amountCents", int64_t(1'000'000'000'000)}}), ""},
        {"a fixed discount over 10^12", discount({{"kind", "fixed"}, {"amountCents", int64_t(1'000'000'000'001)}}), kInvalidItems},
        {"a fixed discount without amount", discount({{"kind", "fixed"}}), kInvalidItems},
        {"10,000 basis points", discount({{"kind", "percent"}, {"basisPoints", 10'000}}), ""},
        {"10,001 basis points", discount({{"kind", "percent"}, {"basisPoints", 10'001}}), kInvalidItems},
        {"another kind", discount({{"kind", "gift"}}), kInvalidItems},
        {"a walk-in with a remote id", [](JsonValue& r) { member(member(originalOf(r), "customer"), "remoteId") = "c-1"; }, kNoMapping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.change).failure, c.failure);
    }
}

// Follows the values into the built order, which the tables above leave unchecked.
TEST(ZeltoImportedDraftRecordTest, TheWorkingOrderCarriesWhatTheOriginalHad)
{
    // A price other than today's, an order discount and reason, a note.
    Built built = build([](JsonValue& r) {
        // p-1 costs 2,500 today, so the original price of 2,200 must survive as an override. The
        // base price travels separately, in importedBasePriceCents, even though it equals today's
        // price.
        member(productOf(r), "priceCents") = 2'200;
        member(lineOf(r), "basePriceCents") = 2'500;
        member(originalOf(r), "note") = "Para llevar";
        member(originalOf(r), "discount") = JsonValue::Object{{"kind", "percent"}, {"basisPoints", 1'250}};
        member(originalOf(r), "discountReason") = "Cliente frecuente";
        member(originalOf(r), "lines").push(quickLine(-42));
    });
    // Fatal on purpose, like the check on the number of lines: after a refusal the order has no
    // lines, and indexing them below would be undefined.
    ASSERT_EQ(built.failure, "");
    const ZeltoConnectedOrderDraft& order = built.order;
    EXPECT_EQ(order.id, QUuid::fromString(QString::fromLatin1(kOrderID)));
    // The expected time is in UTC and includes 123 milliseconds, so dropping the fraction or
    // reading the date as local time would fail here.
    EXPECT_EQ(order.updatedAt.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10, 123), QTimeZone::utc()));
    EXPECT_EQ(order.customer, std::nullopt);
    EXPECT_EQ(order.note, "Para llevar");
    EXPECT_FALSE(order.quoteOnly);
    EXPECT_EQ(order.discount, ZeltoConnectedOrderDiscount::percent(1'250));
    EXPECT_EQ(order.discountReason, "Cliente frecuente");
    ASSERT_EQ(order.lines.size(), 2u);
    EXPECT_EQ(order.lines[0].product.documentID, "p-1");
    EXPECT_EQ(order.lines[0].unitPriceOverride, 2'200);
    EXPECT_EQ(order.lines[0].importedBasePriceCents, 2'500);
    EXPECT_EQ(order.lines[0].quickID, std::nullopt);
    // The quick line's article: its exact price, the standard treatment, this branch.
    const ZeltoConnectedOrderDraft::Line& quick = order.lines[1];
    EXPECT_EQ(quick.product.documentID, QString::fromLatin1(kQuickID));
    EXPECT_EQ(quick.product.priceCents, 1'050);
    EXPECT_EQ(quick.product.taxCategoryCode, "standard");
    EXPECT_EQ(quick.product.branchID, "branch-1");
    // No override is needed because the article is made from the line itself and already has its
    // price. A catalog line differs, since its article brings today's price.
    EXPECT_EQ(quick.unitPriceOverride, std::nullopt);
    EXPECT_EQ(quick.quickID, -42);
    EXPECT_EQ(quick.costCents, 400);

    // Today's price: no override; "none" ignores its values.
    built = build([](JsonValue& r) {
        // The values are out of range on purpose: 99,999 basis points would be refused under
        // "percent". The order builds only if the kind is looked at before the numbers.
        member(originalOf(r), "discount") = JsonValue::Object{{"kind", "none"}, {"basisPoints", 99'999}, {"amountCents", -5}};
    });
    ASSERT_EQ(built.failure, "");
    EXPECT_EQ(built.order.lines[0].unitPriceOverride, std::nullopt);
    EXPECT_EQ(built.order.discount, std::nullopt);
}

// A staff id is kept only when it is in the set passed to build; otherwise the person is written
// into the note, by name or, if the name is empty, by id. An appointment is kept when its time can
// be read and goes into the note when it cannot. Parts follow the original note on lines of their
// own, staff before appointment, and an empty time adds nothing.
TEST(ZeltoImportedDraftRecordTest, StaffAndAppointmentsThatCannotTravelBecomeNoteParts)
{
    // Makes a change that adds one service line with the given staff and time. The note parts
    // speak of "Corte", the name that articleRecord gives s-1.
    const auto serviceLine = [](const char* id, const char* name, const char* at) {
        return [=](JsonValue& r) {
            JsonValue line = cafeLine(1, 30'000);
            member(member(line, "product"), "id") = "local-corte";
            member(line, "responsibleId") = id;
            member(line, "responsibleName") = name;
            member(line, "scheduledAt") = at;
            member(originalOf(r), "lines").push(line);
            member(member(r, "mappings"), "products").push(mapping("local-corte", "s-1", 8));
            member(originalOf(r), "note") = "Nota";
        };
    };
    struct Case {
        const char* name;
        Change change;
        std::set<QString> staff;
        QString note;
        std::optional<QString> staffID;
        bool appointment;
    } cases[] = {
        {"named staff, readable time", serviceLine("user-1", "Ana", "2024-05-02T16:00:00Z"), {"user-1"}, "Nota", "user-1", true},
        {"staff this register may not name", serviceLine("user-9", "Beto", "2024-05-02T16:00:00Z"), {"user-1"},
         "Nota\nResponsable original de Corte: Beto", std::nullopt, true},
        {"a nameless member", serviceLine("user-9", "", ""), {}, "Nota\nResponsable original de Corte: user-9", std::nullopt, false},
        {"an unreadable time after the staff", serviceLine("user-9", "Beto", "mañana 4 pm"), {},
         "Nota\nResponsable original de Corte: Beto\nCita original de Corte: mañana 4 pm", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built built = build(c.change, std::nullopt, c.staff);
        // Stops the case when the build was refused, since the service line at index 1, after the
        // café line, would not exist.
        ASSERT_EQ(built.failure, "");
        EXPECT_EQ(built.order.note, c.note);
        EXPECT_EQ(built.order.lines.at(1).serviceStaffID, c.staffID);
        EXPECT_EQ(built.order.lines.at(1).serviceAppointment.has_value(), c.appointment);
    }

    // Makes a note of the given length and adds a service line whose staff member has an id but no
    // name. The staff set is left empty in the calls below, so user-9 has to go into the note.
    const auto noteOf = [](qsizetype units) {
        return [units](JsonValue& r) {
            member(originalOf(r), "note") = QString(units, u'n');
            JsonValue line = cafeLine(1, 30'000);
            member(member(line, "product"), "id") = "local-corte";
            member(line, "responsibleId") = "user-9";
            member(originalOf(r), "lines").push(line);
            member(member(r, "mappings"), "products").push(mapping("local-corte", "s-1", 8));
        };
    };
    // The line adds "\nResponsable original de Corte: user-9", 38 units.
    EXPECT_EQ(build(noteOf(2'000 - 38)).failure, "");
    // 1,963 units and the 38 added make 2,001, one over the limit. The original note is short
    // enough to be read, so the refusal comes from build with its own message and not from the
    // reading with kUnavailable.
    EXPECT_EQ(build(noteOf(2'000 - 37)).failure, kLongNote);
}

// The customer passed in must be the one the record's mapping points to, and a walk-in order must
// come without one. Each mismatch gives the same message.
TEST(ZeltoImportedDraftRecordTest, TheCustomerMustBeTheMappedOne)
{
    const Change withCustomer = [](JsonValue& r) {
        member(originalOf(r), "customer") = JsonValue::Object{{"id", "local-ana"}, {"name", "Ana López"}};
        member(member(r, "mappings"), "customers").push(mapping("local-ana", "c-1", 31));
    };
    const ZeltoConnectedCheckoutCustomer ana{"c-1", "Ana López", false, 0, 0};
    // Differs from ana only in the document id, which proves that an equal name is not enough.
    const ZeltoConnectedCheckoutCustomer other{"c-2", "Ana López", false, 0, 0};
    EXPECT_EQ(build(withCustomer, ana).failure, "");
    EXPECT_EQ(build(withCustomer, ana).order.customer, ana);
    EXPECT_EQ(build(withCustomer, other).failure, kNoCustomer);
    EXPECT_EQ(build(withCustomer, std::nullopt).failure, kNoCustomer);
    EXPECT_EQ(build({}, ana).failure, kNoCustomer) << "a walk-in order given a customer";
}

// A version confirms the sent record when its state is "adopted" and the rest is the same. The
// order of keys in the original does not count, but the way a number is written does: 2.0 does not
// match a quantity written as 2.
TEST(ZeltoImportedDraftRecordTest, TheConfirmedVersionIsTheSameRecordAdopted)
{
    const Record sent = Record::fromJson(record());
    // The state is set before the change runs, so a case can put it back to "recoverable". Every
    // other case differs from a confirmed version only by its own change.
    const auto adopted = [](const Change& change) {
        JsonValue json = record();
        member(json, "state") = "adopted";
        if (change)
            change(json);
        return Record::fromJson(json);
    };
    struct Case {
        const char* name;
        Change change;
        bool confirmed;
    } cases[] = {
        {"adopted", {}, true},
        {"its original's keys in another order",
         [](JsonValue& r) { std::reverse(originalOf(r).object().begin(), originalOf(r).object().end()); }, true},
        {"an extra mapping",
         [](JsonValue& r) {
             member(member(r, "mappings"), "products").push(mapping("local-te", "p-9", 19));
         },
         false},
        {"still recoverable", [](JsonValue& r) { member(r, "state") = "recoverable"; }, false},
        {"another origin", [](JsonValue& r) { member(r, "origin") = "zelto-windows"; }, false},
        {"another quantity", [](JsonValue& r) { member(lineOf(r), "quantity") = 3; }, false},
        {"a number written otherwise", [](JsonValue& r) { member(lineOf(r), "quantity") = JsonValue::number("2.0"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent.isConfirmedVersion(adopted(c.change)), c.confirmed);
    }

    // Two product mappings, listed in either order.
    JsonValue two = record();
    // Added before the copy is made, so both records hold the same two mappings. In the table
    // above the extra mapping is on one side only, and there it is refused.
    member(member(two, "mappings"), "products").push(mapping("local-te", "p-9", 19));
    JsonValue swapped = two;
    member(swapped, "state") = "adopted";
    auto& products = member(member(swapped, "mappings"), "products").array();
    // Reversed in place through the reference, so swapped itself changes. Mappings are compared as
    // a set of entries, although a JSON array has an order.
    std::reverse(products.begin(), products.end());
    EXPECT_TRUE(Record::fromJson(two).isConfirmedVersion(Record::fromJson(swapped)));
}

// Writing a record and reading it again must give an equal record, and the stored original must
// match the expected JSON byte for byte.
TEST(ZeltoImportedDraftRecordTest, TheRecordTravelsBackToTheSameBytes)
{
    JsonValue json = record();
    // The note contains slashes because JSON allows a slash to be written plain or escaped. Both
    // read back as the same text, so only a comparison of bytes can tell them apart.
    member(originalOf(json), "note") = "Envío a http://ejemplo.mx/a";
    const Record read = Record::fromJson(json);
    EXPECT_EQ(Record::fromJson(read.toJson()), read);
    EXPECT_EQ(read.original, writeJsonBytes(originalOf(json), {true, false}));
}

}  // namespace
