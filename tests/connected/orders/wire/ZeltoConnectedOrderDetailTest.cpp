/*
 * Checks how an order detail reply is decoded, by feeding JSON built in memory to
 * ZeltoConnectedOrderWire::detail and looking at the result or at the kind of exception. A helper
 * starts from one plain order that is accepted and overlays the members a case wants changed, so a
 * different outcome comes from those members alone. The first test sorts refusals into two kinds,
 * the second covers the balance and whether the order can be paid, and the third covers trimming,
 * fallbacks and derived values. The tests share no state.
 */
#include <QTimeZone>

#include <gtest/gtest.h>

#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "platform/JsonValue.h"

namespace {

// An order reply of ord-1 with `fields` set on a pending order of 1000.
QByteArray reply(const char* fields = "{}")
{
    // This base has to stay acceptable by itself, because the cases change one or two members and
    // read the outcome as the effect of that change.
    JsonValue order = parseJson(std::string_view(
        R"({"documentId":"ord-1","order_number":"F-1","order_status":"pending","total":1000})"));
    const JsonValue changes = parseJson(std::string_view(fields));
    // A key the order already has is replaced, which is how a case turns total into null; a new
    // key such as payments is added.
    for (const auto& [key, value] : changes.object())
        order.set(key, value);
    return writeJsonBytes(JsonValue(JsonValue::Object{{"data", order}}));
}

// "ok", "invalid" (the order error) or "unreadable" (the reader's error).
QString verdict(const QByteArray& data, const QString& id = "ord-1")
{
    try {
        // The decoded value is dropped, since only whether and how the call throws matters here.
        ZeltoConnectedOrderWire::detail(data, id);
        return "ok";
    } catch (const ZeltoConnectedOrderError& error) {
        EXPECT_EQ(error.description(), "Quembino devolvió un detalle de pedido que no se pudo verificar.");
        return "invalid";
    } catch (const JsonError&) {
        return "unreadable";
    }
}

// Catches nothing, so an unexpected refusal fails the calling test instead of passing as a
// verdict.
ZeltoConnectedOrderDetail decodedOrderDetail(const char* fields)
{
    return ZeltoConnectedOrderWire::detail(reply(fields), "ord-1");
}

}  // namespace

// The two refusals separate where a value fails. A JSON number that is negative, fractional or
// past 10^12 is stopped by the reader, while text in an amount field gets as far as the order's
// own check and fails there.
TEST(ZeltoConnectedOrderDetail, RefusesWhatItCannotTrust)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString id;
        QString verdict;
    };
    // For text both length and value count: "1000000000001" has an allowed 13 digits but is over
    // the limit, and "00000000000012" is worth just 12 but has 14 digits. A bad tax breakdown does
    // not cost the user the order.
    const Case cases[] = {
        {"a plain order", reply(), "ord-1", "ok"},
        {"another order", reply(), "ord-2", "invalid"},
        {"an id with a space", reply(R"({"documentId":"ord 1"})"), "ord 1", "invalid"},
        {"no total", reply(R"({"total":null})"), "ord-1", "invalid"},
        {"no status", reply(R"({"order_status":null})"), "ord-1", "unreadable"},
        {"total as a string of digits", reply(R"({"total":"0012"})"), "ord-1", "ok"},
        {"total of 10^12", reply(R"({"total":1000000000000})"), "ord-1", "ok"},
        {"total past 10^12 as a number", reply(R"({"total":1000000000001})"), "ord-1", "unreadable"},
        {"total past 10^12 as text", reply(R"({"total":"1000000000001"})"), "ord-1", "invalid"},
        {"total of 14 digits", reply(R"({"total":"00000000000012"})"), "ord-1", "invalid"},
        {"a negative total", reply(R"({"total":-1})"), "ord-1", "unreadable"},
        {"a fractional total", reply(R"({"total":12.5})"), "ord-1", "unreadable"},
        {"a total with a sign as text", reply(R"({"total":"-5"})"), "ord-1", "invalid"},
        {"a total with a space as text", reply(R"({"total":" 12"})"), "ord-1", "invalid"},
        {"an empty total text", reply(R"({"total":""})"), "ord-1", "invalid"},
        {"a line price that is not an amount", reply(R"({"order_items":[{"unit_price":"12.50"}]})"), "ord-1",
         "invalid"},
        {"a payment without its method", reply(R"({"payments":[{"amount":5,"payment_status":"paid"}]})"), "ord-1",
         "unreadable"},
        {"a bad tax breakdown is only left out",
         reply(R"({"tax_snapshot":{"taxSummary":[{"amount":-3}]}})"), "ord-1", "ok"},
        {"not an envelope", "[]", "ord-1", "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.data, c.id), c.verdict);
    }
}

// The total stays at 1000. 400 + 600 matches it and both amounts are kept; 400 + 500 gives 900, so
// both are dropped together rather than showing half a balance.
TEST(ZeltoConnectedOrderDetail, BalanceOnlyWhenItAddsUp)
{
    struct Case {
        const char* name;
        const char* fields;
        std::optional<int64_t> paid;
        std::optional<int64_t> remaining;
        bool payable;
    };
    // A canceled order follows the same sum: 1000 + 0 is kept, while 1000 + 10 and 1200 + 0 lose
    // both amounts. A complete balance is not enough to be payable: something must remain, and an
    // imported order or one with a blank number is refused.
    const Case cases[] = {
        {"paid and remaining make the total", R"({"paid":400,"remaining":600})", 400, 600, true},
        {"they do not", R"({"paid":400,"remaining":500})", std::nullopt, std::nullopt, false},
        {"paid twice, equal", R"({"paid":100,"paid_cents":100,"remaining":900})", 100, 900, true},
        {"paid twice, apart", R"({"paid":100,"paid_cents":90,"remaining":900})", std::nullopt, std::nullopt, false},
        {"the alias alone", R"({"paid_cents":1000,"remaining_cents":0})", 1000, 0, false},
        {"canceled and settled", R"({"order_status":"canceled","paid":1000,"remaining":0})", 1000, 0, false},
        {"canceled with something left", R"({"order_status":"canceled","paid":1000,"remaining":10})", std::nullopt,
         std::nullopt, false},
        {"canceled, paid past the total", R"({"order_status":"canceled","paid":1200,"remaining":0})", std::nullopt,
         std::nullopt, false},
        {"imported", R"({"paid":400,"remaining":600,"zelto_migration_origin":""})", 400, 600, false},
        {"no folio", R"({"paid":400,"remaining":600,"order_number":"  "})", 400, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoConnectedOrderDetail detail = decodedOrderDetail(c.fields);
        EXPECT_EQ(detail.paidCents, c.paid);
        EXPECT_EQ(detail.remainingCents, c.remaining);
        EXPECT_EQ(detail.payable(), c.payable);
    }
}

TEST(ZeltoConnectedOrderDetail, TextsDatesTaxesAndPayments)
{
    const ZeltoConnectedOrderDetail detail = decodedOrderDetail(
        R"({"customer":{"firstName":"  Ana  López\t","email":" ana@tienda.mx "},"notes":null,)"
        R"("date":"ayer","createdAt":"2025-03-01T10:20:30.123Z","zelto_migration_origin":null,)"
        R"("tax_snapshot":{"pricingMode":"taxExclusive"},)"
        R"("order_items":[{"product_name":"Café","quantity":2,"unit_price":"3500","discount_cents":0}],)"
        R"("payments":[{"amount":5000,"payment_method":"cash","payment_status":"paid"}]})");
    // Trimming takes the outer spaces and the tab but leaves the two spaces inside the name.
    EXPECT_EQ(detail.customerName, QString::fromUtf8("Ana  López"));
    EXPECT_EQ(detail.customerEmail, "ana@tienda.mx");
    EXPECT_EQ(detail.notes, std::nullopt);
    // A null note still counts as included, unlike a reply that has no notes member, checked
    // further down.
    EXPECT_TRUE(detail.includesNotes);
    // "ayer" is not a readable date, so createdAt is used, with its milliseconds kept.
    EXPECT_EQ(detail.date, QDateTime(QDate(2025, 3, 1), QTime(10, 20, 30, 123), QTimeZone::utc()));
    EXPECT_FALSE(detail.imported);
    // The snapshot names a pricing mode but lists no taxes, so the two flags differ.
    EXPECT_TRUE(detail.taxes.empty());
    EXPECT_TRUE(detail.hasFiscalPricing);
    ASSERT_EQ(detail.lines.size(), 1u);
    EXPECT_EQ(detail.lines[0].unit_price, 3500);
    EXPECT_EQ(detail.lines[0].quantity, 2);
    ASSERT_EQ(detail.payments.size(), 1u);
    // The payment came without an id of its own, so one is put together from its method and
    // amount.
    EXPECT_EQ(detail.payments[0].id(), "cash-5000-");
    EXPECT_EQ(detail.folio(), "F-1");
    EXPECT_FALSE(decodedOrderDetail("{}").includesNotes);
    EXPECT_EQ(decodedOrderDetail(R"({"order_number":null})").folio(), "Folio no disponible");
}
