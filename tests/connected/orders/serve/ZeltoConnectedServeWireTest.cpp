/*
 * Feeds JSON replies to the table service's wire readers and compares the outcome as text. A reply
 * that reads is flattened into a one-line summary and a refusal becomes its error's description,
 * so one table of cases holds both. Many broken replies are a good sample with one piece replaced,
 * which ties the refusal to that piece. The same samples are then joined into a preparation, to
 * check the parts it reads and the quote bytes it keeps.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/orders/serve/ZeltoConnectedServeWire.h"
#include "connected/session/ZeltoConnectedError.h"

// The table service's pricing replies read whole, or refused whole; what
// they say is proven against the request by the client's own tests.

namespace {

namespace Wire = ZeltoConnectedServeWire;

// The amounts add up, 3017 + 483 = 3500, in the totals and in the single line. The cases replace
// exact pieces of this text; if spacing or member order changes here, a replacement may find
// nothing and leave the reply whole.
const QByteArray kPricedQuote = R"({"subtotal":3017,"taxTotal":483,"total":3500,"tipCents":0,"quoteHash":"cccc",)"
                          R"("lines":[{"id":7,"net":3017,"tax":483,"gross":3500}],"taxSummary":[]})";
const QByteArray kPricedLine = R"({"id":7,"sku":"CAF","name":"Café","price":3500,"qty":1,"taxCategory":"standard"})";
const QByteArray kPricedHandoff = R"({"registerDocumentId":"reg-1","accountId":"mesa-4","revision":"r"})";

// Only ZeltoConnectedError becomes text; another exception passes through and fails the test.
QString readOutcome(const std::function<QString()>& read)
{
    try {
        return read();
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    }
}

// A dash marks an optional member that was absent, so a missing discount array differs from an
// empty one, shown as 0. The evaluation prints as the enum's number, so renumbering the enum
// changes the expected 2.
QString quoteOf(const QByteArray& reply)
{
    const Wire::Quote quote = Wire::quote(reply);
    QString evaluation = QStringLiteral("-");
    if (quote.discountEvaluation)
        evaluation = QString::number(int(*quote.discountEvaluation));
    return QStringLiteral("%1+%2=%3 lines %4 discounts %5 evaluation %6")
        .arg(QString::number(quote.subtotal), QString::number(quote.taxTotal), QString::number(quote.total),
             QString::number(quote.lines.size()),
             quote.lineDiscountCents ? QString::number(quote.lineDiscountCents->size()) : QStringLiteral("-"), evaluation);
}

QString planOf(const QByteArray& reply)
{
    const Wire::AmountPlan plan = Wire::amountPlan(reply);
    return QStringLiteral("%1/%2 over %3")
        .arg(QString::number(plan.remainingCents), QString::number(plan.availableCents),
             QString::number(plan.allocations.size()));
}

}  // namespace

TEST(ZeltoConnectedServeWire, EachReplyReadsWholeOrIsRefused)
{
    const QString invalid = ZeltoConnectedError::invalidResponse().description();
    // The reply is captured by value because it is read later, in the loop, when the argument is
    // gone.
    const auto quote = [](QByteArray reply) { return [reply] { return quoteOf(reply); }; };
    const auto plan = [](QByteArray reply) { return [reply] { return planOf(reply); }; };
    const auto replaced = [](const char* from, const char* to) { return QByteArray(kPricedQuote).replace(from, to); };
    struct Case {
        const char* name;
        std::function<QString()> read;
        QString expected;
    };
    // Replacing the key "taxSummary" with new members and "x" leaves its [] as the value of x. The
    // discount case still reads, so neither the unknown key nor the missing taxSummary causes the
    // refusals built the same way.
    const Case cases[] = {
        {"a quote", quote(kPricedQuote), "3017+483=3500 lines 1 discounts - evaluation -"},
        {"a quote with discounts and an approval asked",
         quote(replaced("\"taxSummary\"", R"("lineDiscountCents":[0],"discountEvaluation":{"outcome":"approval_required"},"x")")),
         "3017+483=3500 lines 1 discounts 1 evaluation 2"},
        {"an unknown outcome", quote(replaced("\"taxSummary\"", R"("discountEvaluation":{"outcome":"maybe"},"x")")), invalid},
        {"discounts not an array", quote(replaced("\"taxSummary\"", R"("lineDiscountCents":0,"x")")), invalid},
        {"a line not an object", quote(replaced(R"({"id":7,"net":3017,"tax":483,"gross":3500})", "7")), invalid},
        {"no hash", quote(replaced(R"("quoteHash":"cccc",)", "")), invalid},
        {"an amount as text", quote(replaced(R"("total":3500)", R"("total":"3500")")), invalid},
        {"not JSON", quote("quote"), invalid},
        {"a plan", plan(R"({"availableCents":9000,"remainingCents":5000,"allocations":[{"unitId":"u1","amountCents":4000,"grossCents":4000}]})"),
         "5000/9000 over 1"},
        {"a plan without allocations", plan(R"({"availableCents":9000,"remainingCents":5000})"), invalid},
        {"an allocation without its unit", plan(R"({"availableCents":9000,"remainingCents":5000,"allocations":[{"amountCents":4000}]})"),
         invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOutcome(c.read), c.expected);
    }
}

TEST(ZeltoConnectedServeWire, APreparationKeepsItsQuoteInOneForm)
{
    const QByteArray reply = "{\"lines\":[" + kPricedLine + "],\"serveHandoff\":" + kPricedHandoff + ",\"quote\":" + kPricedQuote
        + ",\"availableCents\":3500}";
    const Wire::Preparation read = Wire::preparation(reply);
    EXPECT_EQ(read.prepared.lines.size(), 1u);
    EXPECT_EQ(read.prepared.handoff.accountId, "mesa-4");
    EXPECT_EQ(read.prepared.quote.total, 3500);
    EXPECT_EQ(read.prepared.availableCents, 3500);
    EXPECT_EQ(read.prepared.remainingCents, std::nullopt);
    // Keys sorted, so that the sale reads again exactly what was proven.
    EXPECT_EQ(read.quoteData, QByteArray(R"({"lines":[{"gross":3500,"id":7,"net":3017,"tax":483}],"quoteHash":"cccc",)"
                                         R"("subtotal":3017,"taxSummary":[],"taxTotal":483,"tipCents":0,"total":3500})"));
    // True only for the invalid-response error; a reply that reads gives false.
    const auto refused = [](const QByteArray& bytes) {
        try {
            Wire::preparation(bytes);
        } catch (const ZeltoConnectedError& error) {
            return error == ZeltoConnectedError::invalidResponse();
        }
        return false;
    };
    // The comma goes with the member, so the rest is still valid JSON and the refusal is for the
    // missing quote.
    EXPECT_TRUE(refused(QByteArray(reply).replace(QByteArray(QByteArray(",\"quote\":") + kPricedQuote), "")));
    EXPECT_TRUE(refused(QByteArray(reply).replace("\"serveHandoff\"", "\"handoff\"")));
    EXPECT_TRUE(refused(QByteArray(reply).replace(kPricedLine, "{}")));
}
