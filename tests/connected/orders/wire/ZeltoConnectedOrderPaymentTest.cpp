/*
 * Checks the payment side of connected orders: amounts, payment methods, the stored payment
 * request and the receipts that answer it. Receipts are built from one plain JSON receipt whose
 * payment and order members can be overlaid, then read either as a history list, as a submitted
 * reply or directly. Reading and judging are separate steps: history refuses receipts that do not
 * belong to the given order and scope, submittedReceipt just reads, and verifies compares a
 * receipt with the stored request. The scope constant and the plain receipt must agree on tenant
 * and branch, or the accepting cases fail.
 */
#include <gtest/gtest.h>

#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"
#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "platform/JsonValue.h"

using Method = ZeltoConnectedOrderPaymentMethod;

namespace {

// Tenant and branch here are the ones the plain receipt carries; changing one side alone makes the
// history and verification cases refuse.
const ZeltoConnectedScope kOrderPaymentScope{"tenant-1", "tdoc-1", "branch-1", QString("register-1")};

// "ok" with the value, "invalid" (the order error) or "unreadable" (the
// reader's error).
QString centsVerdict(const char* json)
{
    try {
        return "ok " + QString::number(ZeltoConnectedOrderWire::Cents::fromJson(parseJson(json), "amount").value);
    } catch (const ZeltoConnectedOrderError& error) {
        // Checked inside the catch so that another kind of order error cannot pass as "invalid".
        EXPECT_EQ(error.kind(), ZeltoConnectedOrderError::Case::invalidResponse);
        return "invalid";
    } catch (const JsonError&) {
        return "unreadable";
    }
}

// The transaction id equals the one in the plain receipt, but the amount is 30000 against the
// receipt's 300, so the verification test lowers it before comparing.
ZeltoConnectedOrderPayment cashPayment()
{
    return {30000, Method::cash, std::nullopt, std::nullopt, "zelto-orden-abono-k", "POS-ABONO-k"};
}

// A receipt of ord-1 at branch-1 of tenant-1 for 300 of a 1000 order, with
// `payment` and `order` members replacing the plain ones.
JsonValue receipt(const char* payment = "{}", const char* order = "{}")
{
    // Payment must stay first and order second in this text, because the loops below reach them by
    // position.
    JsonValue json = parseJson(std::string_view(
        R"({"payment":{"documentId":"pay-1","transactionId":"POS-ABONO-k","amount":300,"method":"cash",)"
        R"("status":"completed","purpose":"checkout"},)"
        R"("order":{"documentId":"ord-1","orderNumber":"F-1","total":1000,"paid":300,"remaining":700},)"
        R"("branch":{"documentId":"branch-1"},"tenant":{"tenantId":"tenant-1"}})"));
    const JsonValue paymentChanges = parseJson(std::string_view(payment));
    // Index 0 is the payment object; its members are replaced one at a time, so those a case does
    // not name keep their plain values.
    for (const auto& [key, value] : paymentChanges.object())
        json.object()[0].second.set(key, value);
    const JsonValue orderChanges = parseJson(std::string_view(order));
    // Index 1 is the order object, overlaid in the same way.
    for (const auto& [key, value] : orderChanges.object())
        json.object()[1].second.set(key, value);
    return json;
}

// Wraps the receipts in the data array that history expects; an empty list gives a valid reply
// with nothing in it.
QByteArray list(std::initializer_list<JsonValue> receipts)
{
    return writeJsonBytes(JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array(receipts))}}));
}

}  // namespace

// The same limit of 10^12 is tested as a number and as text because the two take different
// refusals: 1000000000001 is "unreadable" as a number and "invalid" in quotes.
TEST(ZeltoConnectedOrderWire, CentsAcceptsIntegersAndDigitStringsInRange)
{
    struct Case {
        const char* json;
        const char* verdict;
    };
    // Leading zeros are accepted, so "0012" reads as 12, but a sign, a space or a decimal point in
    // the text is not. "12345678901234" fails with its 14 digits.
    const Case cases[] = {
        {"0", "ok 0"},
        {"1000000000000", "ok 1000000000000"},
        {R"("0")", "ok 0"},
        {R"("0012")", "ok 12"},
        {R"("1000000000000")", "ok 1000000000000"},
        {"-1", "unreadable"},
        {"1000000000001", "unreadable"},
        {"12.5", "unreadable"},
        {"true", "unreadable"},
        {"null", "unreadable"},
        {R"("")", "invalid"},
        {R"("-5")", "invalid"},
        {R"("12.50")", "invalid"},
        {R"(" 12")", "invalid"},
        {R"("12345678901234")", "invalid"},
        {R"("1000000000001")", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(centsVerdict(c.json), c.verdict);
    }
    // The range check is also tried directly on both sides of the upper bound and just below zero,
    // without any JSON around it.
    EXPECT_TRUE(ZeltoConnectedOrderWire::Cents::valid(1'000'000'000'000));
    EXPECT_FALSE(ZeltoConnectedOrderWire::Cents::valid(1'000'000'000'001));
    EXPECT_FALSE(ZeltoConnectedOrderWire::Cents::valid(-1));
}

// Title and match are independent: several raw values share the title "Tarjeta" and match card,
// whereas store_credit has a title of its own and matches none of the three methods.
TEST(ZeltoConnectedOrderPaymentMethod, TitlesAndMatchesCompareExactly)
{
    struct Case {
        const char* raw;
        const char* title;
        bool cash;
        bool card;
        bool transfer;
    };
    // An unknown value gets a title from its words, so bank_transfer becomes "Bank Transfer".
    // "Cash" with a capital takes that route too, giving "Cash" rather than "Efectivo", and it
    // does not match the cash method.
    const Case cases[] = {
        {"cash", "Efectivo", true, false, false},
        {"card", "Tarjeta", false, true, false},
        {"debit", "Tarjeta", false, true, false},
        {"debit_card", "Tarjeta", false, true, false},
        {"credit_card", "Tarjeta", false, true, false},
        {"transfer", "Transferencia", false, false, true},
        {"credit", "Crédito de cliente", false, false, false},
        {"store_credit", "Crédito de cliente", false, false, false},
        {"credit_settlement", "Credit Settlement", false, false, false},
        {"Cash", "Cash", false, false, false},
        {"bank_transfer", "Bank Transfer", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::title(QString(c.raw)), QString(c.title));
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::matches(Method::cash, c.raw), c.cash);
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::matches(Method::card, c.raw), c.card);
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::matches(Method::transfer, c.raw), c.transfer);
    }
    // Each listed method must survive the trip to its raw value and back, and give the same title
    // by either route; a new method whose raw value is not read back fails here.
    for (const Method method : ZeltoConnectedOrderPaymentMethods::kAll) {
        const QString raw = ZeltoConnectedOrderPaymentMethods::rawValue(method);
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::fromRaw(raw), method);
        EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::title(method), ZeltoConnectedOrderPaymentMethods::title(raw));
    }
    // Credit can be shown on a receipt, but it is not a method that a payment request can carry.
    EXPECT_EQ(ZeltoConnectedOrderPaymentMethods::fromRaw("credit"), std::nullopt);
}

// The written form is compared byte for byte, so member order, the missing optional members and
// the unescaped ñ are all part of what is fixed. Reordering the writer breaks this test even
// though the JSON would mean the same.
TEST(ZeltoConnectedOrderPayment, WritesTheGoldenBytesAndReadsThemBack)
{
    ZeltoConnectedOrderPayment transfer = cashPayment();
    transfer.method = Method::transfer;
    transfer.reference = "SPEI 12/ñ";
    // This is 2^53 - 1, near the point where a double stops telling neighbouring integers apart,
    // so it would expose an id that lost digits on the way.
    transfer.attachmentID = 9'007'199'254'740'991;
    struct Case {
        const char* name;
        ZeltoConnectedOrderPayment payment;
        const char* bytes;
    };
    const Case cases[] = {
        {"cash without reference or attachment", cashPayment(),
         R"({"amountCents":30000,"method":"cash","idempotencyKey":"zelto-orden-abono-k","transactionID":"POS-ABONO-k","confirmed":true})"},
        {"transfer with both", transfer,
         R"({"amountCents":30000,"method":"transfer","reference":"SPEI 12/ñ","attachmentID":9007199254740991,)"
         R"("idempotencyKey":"zelto-orden-abono-k","transactionID":"POS-ABONO-k","confirmed":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = body(c.payment);
        EXPECT_EQ(bytes, QByteArray(c.bytes));
        // Reading the bytes back must give an equal payment, which also covers absent optional
        // members staying absent.
        EXPECT_EQ(ZeltoConnectedJson::fromJson<ZeltoConnectedOrderPayment>(parseJson(bytes)), c.payment);
    }
}

// A request that says confirmed is false is well formed but refused with the storage error. A
// missing or mistyped member fails earlier, in the reader, so the two outcomes must not be merged.
TEST(ZeltoConnectedOrderPayment, RefusesAStoredRequestNobodyConfirmed)
{
    struct Case {
        const char* name;
        const char* json;
        const char* verdict;
    };
    // Amounts are stricter here than in service replies: the text "1" is refused, although the
    // wire's cents accept digits in quotes.
    const Case cases[] = {
        {"confirmed false", R"({"amountCents":1,"method":"cash","idempotencyKey":"k","transactionID":"t","confirmed":false})",
         "storage"},
        {"no confirmed", R"({"amountCents":1,"method":"cash","idempotencyKey":"k","transactionID":"t"})", "unreadable"},
        {"confirmed as text", R"({"amountCents":1,"method":"cash","idempotencyKey":"k","transactionID":"t","confirmed":"true"})",
         "unreadable"},
        {"method credit", R"({"amountCents":1,"method":"credit","idempotencyKey":"k","transactionID":"t","confirmed":true})",
         "unreadable"},
        {"no key", R"({"amountCents":1,"method":"cash","transactionID":"t","confirmed":true})", "unreadable"},
        {"amount as text", R"({"amountCents":"1","method":"cash","idempotencyKey":"k","transactionID":"t","confirmed":true})",
         "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays "ok" when nothing is thrown, so a request accepted by mistake shows up as a
        // mismatch.
        QString verdict = "ok";
        try {
            ZeltoConnectedJson::fromJson<ZeltoConnectedOrderPayment>(parseJson(c.json));
        } catch (const ZeltoConnectedOrderError& error) {
            // An order error of another kind becomes "other", which no case expects.
            verdict = error.kind() == ZeltoConnectedOrderError::Case::storage ? "storage" : "other";
        } catch (const JsonError&) {
            verdict = "unreadable";
        }
        EXPECT_EQ(verdict, c.verdict);
    }
}

// One bad receipt refuses the whole list: in the other-branch case the first receipt is fine and
// the reply is still "invalid".
TEST(ZeltoConnectedOrderWire, HistoryListsOnlyReceiptsOfThisOrderAndScope)
{
    struct Case {
        const char* name;
        QByteArray reply;
        const char* verdict;
    };
    // Kept in a variable so that the duplicate case can list the very same receipt twice; the
    // accepted pair differs in its payment id.
    const JsonValue plain = receipt();
    const Case cases[] = {
        {"empty", list({}), "ok 0"},
        {"two receipts", list({plain, receipt(R"({"documentId":"pay-2"})")}), "ok 2"},
        {"another branch", list({receipt(), [] {
                                     // The receipt helper overlays payment and order members only,
                                     // so the branch has to be replaced on the finished receipt.
                                     JsonValue r = receipt();
                                     r.set("branch", parseJson(R"({"documentId":"branch-2"})"));
                                     return r;
                                 }()}),
         "invalid"},
        {"another tenant", list({[] {
             // The tenant is replaced the same way, leaving the branch correct so that the refusal
             // can come from the tenant alone.
             JsonValue r = receipt();
             r.set("tenant", parseJson(R"({"tenantId":"tenant-2"})"));
             return r;
         }()}),
         "invalid"},
        {"another order", list({receipt("{}", R"({"documentId":"ord-2"})")}), "invalid"},
        {"payment id with a space", list({receipt(R"({"documentId":"pay 1"})")}), "invalid"},
        {"the same payment twice", list({plain, plain}), "invalid"},
        {"amount as a bad string", list({receipt(R"({"amount":"3.00"})")}), "invalid"},
        {"no status", list({receipt(R"({"status":null})")}), "unreadable"},
        {"no data", "{}", "unreadable"},
        {"not JSON", "<html>", "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString verdict;
        try {
            // The number of receipts is part of the verdict, so a receipt silently left out would
            // be noticed as well.
            verdict = "ok " + QString::number(ZeltoConnectedOrderWire::history(c.reply, "ord-1", kOrderPaymentScope).size());
        } catch (const ZeltoConnectedOrderError& error) {
            EXPECT_EQ(error.kind(), ZeltoConnectedOrderError::Case::invalidResponse);
            verdict = "invalid";
        } catch (const JsonError&) {
            verdict = "unreadable";
        }
        EXPECT_EQ(verdict, c.verdict);
    }
    const auto receipts = ZeltoConnectedOrderWire::history(list({plain, receipt(R"({"documentId":"pay-2"})")}),
                                                           "ord-1", kOrderPaymentScope);
    // Receipts keep the order of the reply, and each takes its id from the payment's documentId.
    EXPECT_EQ(receipts[0].id(), "pay-1");
    EXPECT_EQ(receipts[1].id(), "pay-2");
}

// This reader is given no order id or scope, so it accepts a receipt of ord-9. The caller still
// has to run verifies before treating the payment as recorded.
TEST(ZeltoConnectedOrderWire, SubmittedReceiptReadsTheReceiptUnjudged)
{
    const QByteArray reply = writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(JsonValue::Object{{"receipt", receipt("{}", R"({"documentId":"ord-9"})")}})}}));
    const ZeltoConnectedOrderReceipt read = ZeltoConnectedOrderWire::submittedReceipt(reply);
    EXPECT_EQ(read.order.documentId, "ord-9");
    EXPECT_EQ(read.payment.amount, 300);
    // An envelope without a receipt is a reader error, not an empty result.
    EXPECT_THROW(ZeltoConnectedOrderWire::submittedReceipt(R"({"data":{}})"), JsonError);
}

// Each refusing case departs from a receipt that verifies, so every check is exercised with the
// others satisfied as far as possible.
TEST(ZeltoConnectedOrderReceipt, VerifiesTheStoredRequestCheckByCheck)
{
    ZeltoConnectedOrderPayment request = cashPayment();
    // Now equal to the receipt's amount; with total 1000, paid 300 and remaining 700 the plain
    // pair verifies.
    request.amountCents = 300;
    ZeltoConnectedOrderPayment transfer = request;
    transfer.method = Method::transfer;
    transfer.reference = "SPEI-1";
    ZeltoConnectedOrderPayment over = request;
    // One cent above the receipt's 300, to show that the amounts must be equal.
    over.amountCents = 301;
    struct Case {
        const char* name;
        JsonValue receipt;
        ZeltoConnectedOrderPayment request;
        // The order total known before the payment, passed to verifies separately: a receipt
        // saying 1000 is refused when 900 was recorded.
        int64_t total;
        bool verifies;
    };
    // Paid 200 and remaining 800 still make 1000, so that case fails because 200 is less than the
    // 300 just paid. References count for a transfer and are compared exactly, trailing spaces
    // included; for cash a reference on the receipt is ignored.
    const Case cases[] = {
        {"the payment", receipt(), request, 1000, true},
        {"amounts as digit strings", receipt(R"({"amount":"300"})", R"({"total":"1000","paid":"0300","remaining":"700"})"),
         request, 1000, true},
        {"another order", receipt("{}", R"({"documentId":"ord-2"})"), request, 1000, false},
        {"an invalid payment id", receipt(R"({"documentId":"pay.1"})"), request, 1000, false},
        {"another recorded total", receipt(), request, 900, false},
        {"a balance that does not add up", receipt("{}", R"({"remaining":600})"), request, 1000, false},
        {"paid below the amount", receipt("{}", R"({"paid":200,"remaining":800})"), request, 1000, false},
        {"another transaction", receipt(R"({"transactionId":"POS-ABONO-x"})"), request, 1000, false},
        {"a request of 301", receipt(), over, 1000, false},
        {"status pending", receipt(R"({"status":"pending"})"), request, 1000, false},
        {"purpose credit settlement", receipt(R"({"purpose":"credit_settlement"})"), request, 1000, true},
        {"purpose refund", receipt(R"({"purpose":"refund"})"), request, 1000, false},
        {"method card", receipt(R"({"method":"card"})"), request, 1000, false},
        {"cash ignores a reference", receipt(R"({"reference":"x"})"), request, 1000, true},
        {"transfer, same reference", receipt(R"({"method":"transfer","reference":"SPEI-1"})"), transfer, 1000, true},
        {"transfer, trailing spaces", receipt(R"({"method":"transfer","reference":"SPEI-1  "})"), transfer, 1000, false},
        {"transfer, receipt without reference", receipt(R"({"method":"transfer"})"), transfer, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading sits outside the expectation on purpose: all of these receipts can be read, and
        // the refusal has to come from verifies.
        const auto read = ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(c.receipt);
        EXPECT_EQ(read.verifies(c.request, "ord-1", kOrderPaymentScope, c.total), c.verifies);
    }
    // The opposite of the receipt without a reference: here the request lacks it and the receipt
    // has one, which is refused too.
    ZeltoConnectedOrderPayment untyped = transfer;
    untyped.reference.reset();
    EXPECT_FALSE(ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(
                     receipt(R"({"method":"transfer","reference":"SPEI-1"})"))
                     .verifies(untyped, "ord-1", kOrderPaymentScope, 1000));
}
