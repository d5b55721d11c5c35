/*
 * Checks how credit statements, payment intents and receipts are read from and written to JSON,
 * with no model or service involved. Most tests take a valid sample, change one thing and name the
 * error case expected, so a row shows which rule refused it. Statements are judged while being
 * decoded. Receipts are judged in two steps: decoding reads the shape, and verify then compares
 * the content with the intent, customer and branch.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "connected/credit/CreditSamples.h"
#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/credit/ZeltoConnectedCustomerCreditIntent.h"
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"

namespace {

using Statement = ZeltoConnectedCustomerCreditStatement;
using Receipt = ZeltoConnectedCustomerCreditReceipt;
using Intent = ZeltoConnectedCustomerCreditIntent;
using Method = ZeltoConnectedCustomerCreditMethod;
using Error = ZeltoConnectedCustomerCreditError;

// The error's case, or none when `body` succeeded; anything else fails.
std::optional<Error::Case> outcomeWire(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(CustomerCreditWireTest, AStatementIsBelievedOnlyWhenEveryRuleHolds)
{
    const JsonValue sample = sampleStatement();
    // Starts from the untouched sample on each call, so edits do not pile up; passing no value
    // removes the field. Rows that need several changes chain edited on the earlier result.
    auto edit = [&](const std::string& path, std::optional<JsonValue> value) { return edited(sample, path, value); };
    struct Case {
        const char* name;
        JsonValue reply;
        bool accepted;
    };
    // With no orders the count and the outstanding sum must be 0, and the debt is the account
    // balance alone: 0 + 10000 = 10000.
    JsonValue empty = edit("data.orders", JsonValue::emptyArray());
    empty = edited(empty, "data.summary.orderCount", JsonValue(0));
    empty = edited(empty, "data.summary.orderOutstandingCents", JsonValue(0));
    empty = edited(empty, "data.summary.totalDebtCents", JsonValue(10000));
    // The sums are brought into line so that the order with nothing left is the one fault: 50000
    // paid + 0 remaining is its total, the other order leaves 20000 outstanding, and 20000 + 10000
    // on the account is 30000.
    JsonValue settled = edit("data.orders.0.remainingCents", JsonValue(0));
    settled = edited(settled, "data.orders.0.paidCents", JsonValue(50000));
    settled = edited(settled, "data.summary.orderOutstandingCents", JsonValue(20000));
    settled = edited(settled, "data.summary.totalDebtCents", JsonValue(30000));
    // Order numbers may repeat; the id is what has to be unique.
    JsonValue sameNumber = edit("data.orders.1.orderNumber", JsonValue("F-1"));
    // The total follows the negative balance, 50000 - 1 = 49999, so the refusal is for the sign
    // and not for a sum that fails.
    JsonValue negative = edit("data.summary.accountBalanceCents", JsonValue(-1));
    negative = edited(negative, "data.summary.totalDebtCents", JsonValue(49999));
    // In the sample 20000 paid and 30000 remaining make the first order's 50000, both orders leave
    // 50000 outstanding, and the 10000 on the account brings the debt to 60000. The rows one cent
    // off each break one of these equalities.
    const std::vector<Case> cases = {
        {"as sent", sample, true},
        {"no orders, the debt all on the account", empty, true},
        {"another customer by letter case", edit("data.customer.documentId", JsonValue("Cust-1")), false},
        {"a lower-case currency", edit("data.currency", JsonValue("mxn")), false},
        {"a four-letter currency", edit("data.currency", JsonValue("MXNN")), false},
        {"another currency", edit("data.currency", JsonValue("USD")), true},
        {"an order with nothing left, adding up", settled, false},
        {"a canceled order", edit("data.orders.0.status", JsonValue("canceled")), false},
        {"a refunded order", edit("data.orders.0.status", JsonValue("refunded")), false},
        {"two orders of one id", edit("data.orders.1.documentId", JsonValue("ord-1")), false},
        {"two orders of one number", sameNumber, true},
        {"a negative account balance", negative, false},
        {"an amount as a string", edit("data.orders.0.totalCents", JsonValue("50000")), false},
        {"outstanding one cent off", edit("data.summary.orderOutstandingCents", JsonValue(50001)), false},
        {"total debt one cent off", edit("data.summary.totalDebtCents", JsonValue(60001)), false},
        {"a count that is not the orders'", edit("data.summary.orderCount", JsonValue(3)), false},
        {"paid and remaining not the total", edit("data.orders.0.paidCents", JsonValue(20001)), false},
        {"a time that does not read", edit("data.generatedAt", JsonValue("15/01/2026")), false},
        {"no branch name", edit("data.business.branchName", std::nullopt), false},
        {"an order id that is no service id", edit("data.orders.0.documentId", JsonValue("ord 1")), false},
        {"an empty order number", edit("data.orders.0.orderNumber", JsonValue("")), false},
        {"no data", JsonValue(JsonValue::Object{}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id asked for is passed in, so a statement of some other customer is refused; the
        // comparison minds letter case.
        const auto result = outcomeWire([&] { Statement::decode(bytes(c.reply), "cust-1"); });
        EXPECT_EQ(result, c.accepted ? std::nullopt : std::optional(Error::Case::statement));
    }
    // Text that is not JSON ends in the same error case as a broken rule, so a caller has one case
    // to handle.
    EXPECT_EQ(outcomeWire([] { Statement::decode("{\"data\":", "cust-1"); }), Error::Case::statement);

    const Statement read = Statement::decode(bytes(sample), "cust-1");
    EXPECT_EQ(read.customer.reference, std::nullopt);
    EXPECT_EQ(read.orders.size(), 2u);
    // The sample's second order has this status with a capital and is accepted, while the
    // lower-case word is refused above: the status is compared exactly.
    EXPECT_EQ(read.orders[1].status, "Canceled");
    EXPECT_EQ(read.summary.totalDebtCents, 60000);
}

TEST(CustomerCreditWireTest, TheBoundedSumFailsAsSoonAsARunningTotalLeavesItsRange)
{
    EXPECT_EQ(Statement::sum({}), 0);
    // The limit of 10^12 is itself allowed; one cent more is not.
    EXPECT_EQ(Statement::sum({1'000'000'000'000}), 1'000'000'000'000);
    EXPECT_EQ(outcomeWire([] { Statement::sum({1'000'000'000'000, 1}); }), Error::Case::statement);
    // The running totals are 5, -1 and 9. The end would be in range, but the sum already fails at
    // -1.
    EXPECT_EQ(outcomeWire([] { Statement::sum({5, -6, 10}); }), Error::Case::statement);
    // The first value is past the limit by itself, so the sum stops before an addition that would
    // overflow the 64-bit integer.
    EXPECT_EQ(outcomeWire([] { Statement::sum({INT64_MAX, INT64_MAX}); }), Error::Case::statement);
}

TEST(CustomerCreditWireTest, AnIntentIsBuiltOnlyFromValidInput)
{
    const QString key = "abcd-1234";
    struct Case {
        const char* name;
        int64_t amount;
        Method method;
        QString reference;
        QString key;
        // The reference kept, or none when it is refused with input.
        std::optional<QString> kept;
    };
    // Length is measured after trimming, and in UTF-16 units: 200 letters outside the BMP take 400
    // units and are refused, while 200 plain letters pass. Spaces at the ends are removed, but a
    // tab or an invisible format character inside is a refusal and is not cleaned away.
    const std::vector<Case> cases = {
        {"nothing", 0, Method::cash, "", key, std::nullopt},
        {"one cent above 10^12", 1'000'000'000'001, Method::cash, "", key, std::nullopt},
        {"exactly 10^12", 1'000'000'000'000, Method::cash, "", key, QString()},
        {"a key of 7", 100, Method::cash, "", "abcdefg", std::nullopt},
        {"a key with a full stop", 100, Method::cash, "", "abcd.efgh", std::nullopt},
        {"a key with a space", 100, Method::cash, "", "abcd efgh", std::nullopt},
        {"a transfer reference of 2 once trimmed", 100, Method::transfer, "  ab ", key, std::nullopt},
        {"a transfer reference of 3 once trimmed", 100, Method::transfer, "  abc  ", key, QString("abc")},
        {"a tab inside the reference", 100, Method::transfer, "a\tbc", key, std::nullopt},
        {"a format character inside", 100, Method::transfer, QString("ab") + QChar(0x200B) + "c", key, std::nullopt},
        {"cash drops any reference", 100, Method::cash, "SPEI-1", key, QString()},
        {"200 letters outside the BMP", 100, Method::transfer, QString::fromUcs4(std::u32string(200, U'\U0001D400').c_str()),
         key, std::nullopt},
        {"200 letters", 100, Method::transfer, QString(200, QChar('x')), key, QString(200, QChar('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when make throws. That tells a refusal apart from an accepted cash payment,
        // whose reference is an empty string.
        std::optional<QString> kept;
        const auto result = outcomeWire([&] { kept = Intent::make(c.amount, c.method, c.reference, c.key).reference; });
        EXPECT_EQ(result, c.kept ? std::nullopt : std::optional(Error::Case::input));
        EXPECT_EQ(kept, c.kept);
    }
    const Intent cash = Intent::make(100, Method::cash, "x", key);
    // The order of the fields is part of the expectation, since a resend has to repeat the same
    // bytes. The reference given with cash is written as an empty string and not left out.
    EXPECT_EQ(cash.encoded(),
              R"({"amountCents":100,"method":"cash","reference":"","idempotencyKey":"abcd-1234","confirmed":true})");
    // The journal depends on this round trip: an intent read back must equal the one that was
    // claimed.
    EXPECT_EQ(Intent::decoded(parseJson(cash.encoded())), cash);
    // An unknown method in stored JSON is a reading error and not an input refusal, hence the
    // other exception type.
    EXPECT_THROW(Intent::decoded(parseJson(R"({"amountCents":100,"method":"card","reference":"",)"
                                           R"("idempotencyKey":"abcd-1234","confirmed":true})")),
                 JsonError);
}

TEST(CustomerCreditWireTest, ReplyEnvelopesAreReadWithoutJudgingTheReceipt)
{
    const JsonValue receipt = sampleReceipt();
    // A null here is a definite answer: the service knows no such payment.
    EXPECT_EQ(Receipt::lookup(R"({"data":null})"), std::nullopt);
    EXPECT_EQ(Receipt::lookup(bytes(JsonValue(JsonValue::Object{{"data", receipt}})))->documentId, "abono-1");
    // A reply without data must throw. Taken as none, it would pass for a payment not found and
    // open the way to a resend.
    EXPECT_ANY_THROW(Receipt::lookup(R"({"receipt":null})"));
    // The two envelopes differ: a look-up has the receipt directly in data, a submission has it
    // one level deeper, and neither is accepted for the other.
    EXPECT_ANY_THROW(Receipt::submitted(bytes(JsonValue(JsonValue::Object{{"data", receipt}}))));
    const JsonValue wrapped(JsonValue::Object{{"data", JsonValue(JsonValue::Object{{"receipt", receipt}})}});
    EXPECT_EQ(Receipt::submitted(bytes(wrapped)).amountCents, 35000);
    // An amount sent as a string is refused and not converted.
    EXPECT_ANY_THROW(Receipt::submitted(bytes(edited(wrapped, "data.receipt.amountCents", JsonValue("35000")))));

    // Absent stays absent through the journal's encoding.
    const Receipt read = Receipt::decoded(receipt);
    // Missing must not turn into an empty string on the way through the journal, or the receipt
    // read back would differ from the one stored.
    EXPECT_EQ(read.reference, std::nullopt);
    EXPECT_FALSE(read.encoded().contains("reference"));
    EXPECT_EQ(Receipt::decoded(parseJson(read.encoded())), read);
}

TEST(CustomerCreditWireTest, AReceiptVerifiesOnlyAsThePaymentItsIntentDescribes)
{
    const JsonValue sample = sampleReceipt();
    auto edit = [&](const std::string& path, std::optional<JsonValue> value) { return edited(sample, path, value); };
    const Intent cash = Intent::make(35000, Method::cash, "", "abcd-1234");
    const Intent transfer = Intent::make(35000, Method::transfer, "SPEI-77", "abcd-1234");
    JsonValue asTransfer = edit("method", JsonValue("transfer"));
    // The same allocation of 30000 twice, with the standalone part lowered to match: 30000 + 30000
    // - 25000 = 35000. The total still agrees, so a check of the sum alone would let it pass.
    JsonValue twice = edit("appliedOrders", JsonValue(JsonValue::Array{
                                                sample.find("appliedOrders")->array()[0],
                                                sample.find("appliedOrders")->array()[0]}));
    twice = edited(twice, "standaloneAmountCents", JsonValue(-25000));
    // 10^12 plus the standalone 5000 leaves the range of the bounded sum, which throws its own
    // statement case before the total can be compared with the amount.
    JsonValue huge = edit("appliedOrders.0.amountCents", JsonValue(1'000'000'000'000));
    struct Case {
        const char* name;
        JsonValue receipt;
        Intent intent;
        // No value means that verify accepts the receipt.
        std::optional<Error::Case> refused;
    };
    // For cash, a missing, null or empty reference all count as none. For a transfer the text must
    // match the intent exactly: the intent was trimmed when it was made, the receipt's reference
    // is not.
    const std::vector<Case> cases = {
        {"as applied", sample, cash, std::nullopt},
        {"a null reference for cash", edit("reference", JsonValue()), cash, std::nullopt},
        {"an empty reference for cash", edit("reference", JsonValue("")), cash, std::nullopt},
        {"the transfer's reference", edited(asTransfer, "reference", JsonValue("SPEI-77")), transfer, std::nullopt},
        {"the reference with spaces around", edited(asTransfer, "reference", JsonValue(" SPEI-77 ")), transfer,
         Error::Case::receipt},
        {"another method", asTransfer, cash, Error::Case::receipt},
        {"another customer", edit("customerDocumentId", JsonValue("cust-2")), cash, Error::Case::receipt},
        {"another branch", edit("branchDocumentId", JsonValue("branch-2")), cash, Error::Case::receipt},
        {"another amount", edit("amountCents", JsonValue(35001)), cash, Error::Case::receipt},
        {"a time that does not read", edit("createdAt", JsonValue("ayer")), cash, Error::Case::receipt},
        {"an allocation of nothing", edit("appliedOrders.0.amountCents", JsonValue(0)), cash, Error::Case::receipt},
        {"one order allocated twice", twice, cash, Error::Case::receipt},
        {"allocations a cent short", edit("standaloneAmountCents", JsonValue(4999)), cash, Error::Case::receipt},
        {"a negative balance", edit("customerBalanceCents", JsonValue(-1)), cash, Error::Case::receipt},
        {"allocations past 10^12", huge, cash, Error::Case::statement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding and verifying share one call, so a case could come from either. The rows keep
        // the field types valid, which leaves the judgement to verify.
        EXPECT_EQ(outcomeWire([&] { Receipt::decoded(c.receipt).verify(c.intent, "cust-1", "branch-1"); }), c.refused);
    }
}

}  // namespace
