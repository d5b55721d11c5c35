/*
 * Runs a small set of sales through the filter and compares the order numbers that come out. The
 * fixture sets a time zone, SetUp turns the samples into sales, and numbers() applies a filter and
 * reduces the result to numbers, so each expectation table is a plain list. The second test takes
 * the stepwise path instead: note() prepares the sales, and kept() searches either all of them or
 * an earlier, shorter result that narrows() has approved.
 */
#include <gtest/gtest.h>

#include "local/engine/ZeltoSalesFilter.h"
#include "support/ScopedTimeZone.h"

namespace {

// Fixes the instant in UTC, so a call means the same moment whatever zone a test has set; the day
// it falls on is then up to the filter.
ZeltoDate utcFilter(int year, int month, int day, int hour, int minute)
{
    return ZeltoDate::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()));
}

ZeltoPaymentPart partFilter(ZeltoTender tender, int64_t amount)
{
    return ZeltoPaymentPart{tender, amount, amount, QString()};
}

struct Sample {
    const char* name;
    int64_t number;
    QString customer;
    QString notes;
    std::optional<QString> cancellationReason;
    ZeltoPayment payment;
    ZeltoDate createdAt;
    // When set, this day counts instead of createdAt: order 7 is recorded on the 20th but belongs
    // to the 14th.
    std::optional<ZeltoDate> saleDate;
};

// The id is random on each call, so tests tell sales apart by order number. A sample without a
// cancellation reason yields a sale without a cancellation, which the paid and cancelled rows rest
// on.
ZeltoSale make(const Sample& sample)
{
    ZeltoSale sale;
    sale.id = QUuid::createUuid();
    sale.order.number = sample.number;
    sale.order.customer.id = QString::fromUtf8(sample.name);
    sale.order.customer.name = sample.customer;
    sale.order.notes = sample.notes;
    sale.order.saleDate = sample.saleDate;
    sale.payment = sample.payment;
    sale.createdAt = sample.createdAt;
    if (sample.cancellationReason)
        sale.cancellation = ZeltoSale::Cancellation{sample.createdAt, *sample.cancellationReason};
    return sale;
}

// Members are built in the order they are declared, so the zone is in force before the samples
// exist and is dropped after them.
class ZeltoSalesFilterTest : public ::testing::Test {
protected:
    // Days are this computer's: here, Mexico City's.
    const ScopedTimeZone zone{"America/Mexico_City"};
    const ZeltoPayment cash{ZeltoPayment::Method::cash, {partFilter(ZeltoTender::cash, 100)}};
    const ZeltoPayment card{ZeltoPayment::Method::card, {partFilter(ZeltoTender::card, 100)}};
    // Has no cash part: the cash filter has to drop it, while card and transfer each find their
    // half.
    const ZeltoPayment mixedCardTransfer{ZeltoPayment::Method::mixed,
                                         {partFilter(ZeltoTender::card, 50), partFilter(ZeltoTender::transfer, 50)}};

    // Mexico City is six hours behind UTC all year.
    std::vector<Sample> samples{
        {"order42", 42, QStringLiteral("Público general"), QString(), std::nullopt, cash, utcFilter(2026, 3, 14, 18, 0), {}},
        {"order142", 142, QStringLiteral("Rosa Almaraz"), QStringLiteral("Entregar en Mostrador"), std::nullopt, card,
         utcFilter(2026, 3, 14, 20, 0), {}},
        {"order420", 420, QStringLiteral("José Núñez"), QString(), QStringLiteral("Cliente devolvió el café"),
         mixedCardTransfer, utcFilter(2026, 3, 15, 5, 30), {}},
        {"order7", 7, QStringLiteral("Ana"), QStringLiteral("Pedido anticipado"), std::nullopt, cash,
         utcFilter(2026, 3, 20, 12, 0), utcFilter(2026, 3, 14, 17, 0)},
    };
    std::deque<ZeltoSale> sales;

    // gtest calls this before each test on a new fixture. The sales follow the samples' order,
    // which the expected lists take as input order.
    void SetUp() override
    {
        for (const Sample& sample : samples)
            sales.push_back(make(sample));
    }

    std::vector<int64_t> numbers(const ZeltoSalesFilter& filter) const
    {
        std::vector<int64_t> result;
        for (const ZeltoSale& sale : filter.apply(sales))
            result.push_back(sale.order.number);
        return result;
    }
};

TEST_F(ZeltoSalesFilterTest, KeepsTheSalesThatPassEveryTestInInputOrder)
{
    struct Case {
        const char* name;
        // Filled in the order query, payment method, day, cancelled. An empty value leaves that
        // test out; for the last one, false keeps paid sales and true cancelled ones.
        ZeltoSalesFilter filter;
        std::vector<int64_t> kept;
    };
    // Mexico City's 14th runs from 06:00 UTC on the 14th to just before 06:00 on the 15th, so a
    // filter day given as 05:59 UTC on the 15th still means the 14th. In the last row, the letter
    // a also occurs in 142 and 420, but 142 was paid by card and 420 is cancelled.
    const Case cases[] = {
        {"no filter", {}, {42, 142, 420, 7}},
        {"spaces and line breaks only", {QStringLiteral("  \n\t "), {}, {}, {}}, {42, 142, 420, 7}},
        {"number matches by containment", {QStringLiteral("42"), {}, {}, {}}, {42, 142, 420}},
        {"padded folio", {QStringLiteral("00042"), {}, {}, {}}, {42}},
        {"folio with hash", {QStringLiteral("#00142"), {}, {}, {}}, {142}},
        {"customer without accents or capitals", {QStringLiteral("jose nunez"), {}, {}, {}}, {420}},
        {"accented query finds the plain text", {QStringLiteral("ÁNA"), {}, {}, {}}, {7}},
        {"note", {QStringLiteral("mostrador "), {}, {}, {}}, {142}},
        {"cancellation reason of a cancelled sale", {QStringLiteral("devolvio"), {}, {}, {}}, {420}},
        {"no match", {QStringLiteral("zzz"), {}, {}, {}}, {}},
        {"cash", {{}, ZeltoPayment::Method::cash, {}, {}}, {42, 7}},
        {"card keeps a mixed sale with a card part", {{}, ZeltoPayment::Method::card, {}, {}}, {142, 420}},
        {"transfer through a mixed part", {{}, ZeltoPayment::Method::transfer, {}, {}}, {420}},
        {"mixed keeps only mixed sales", {{}, ZeltoPayment::Method::mixed, {}, {}}, {420}},
        {"paid only", {{}, {}, {}, false}, {42, 142, 7}},
        {"cancelled only", {{}, {}, {}, true}, {420}},
        // 05:30 UTC on the 15th is 23:30 on the 14th in Mexico City; order 7
        // counts by its chosen sale date.
        {"business day", {{}, {}, utcFilter(2026, 3, 14, 12, 0), {}}, {42, 142, 420, 7}},
        {"the next business day", {{}, {}, utcFilter(2026, 3, 15, 12, 0), {}}, {}},
        {"a day late in UTC is still the same business day", {{}, {}, utcFilter(2026, 3, 15, 5, 59), {}}, {42, 142, 420, 7}},
        {"recorded day of a sale with a chosen date does not count", {{}, {}, utcFilter(2026, 3, 20, 18, 0), {}}, {}},
        {"all tests together", {QStringLiteral("a"), ZeltoPayment::Method::cash, utcFilter(2026, 3, 14, 18, 0), false}, {42, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(c.filter), c.kept);
    }
}

// Types each text one character at a time. Searching the previous result must give the same sales
// in the same order as searching all noted sales and as apply(), or the shortcut would lose
// matches.
TEST_F(ZeltoSalesFilterTest, ASearchTypedOnFindsAmongWhatTheShorterOneKeptWhatTheWholeSearchFinds)
{
    // The kept lists hold pointers to Noted entries, so this vector has to stay alive and
    // unchanged while they are used.
    const std::vector<ZeltoSalesFilter::Noted> noted = ZeltoSalesFilter::note(sales);
    const auto numbersOf = [](const std::vector<const ZeltoSalesFilter::Noted*>& kept) {
        std::vector<int64_t> result;
        for (const ZeltoSalesFilter::Noted* sale : kept)
            result.push_back(sale->sale->order.number);
        return result;
    };
    for (const QString& typed : {QStringLiteral("#00142"), QStringLiteral("José N"), QStringLiteral("DEVOLVIÓ"),
                                QStringLiteral("  42")}) {
        ZeltoSalesFilter filter;
        std::vector<const ZeltoSalesFilter::Noted*> kept = filter.kept(noted);
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            ZeltoSalesFilter longer = filter;
            longer.query = typed.first(length);
            SCOPED_TRACE(longer.query.toStdString());
            // Stops the test on failure: a search within the previous result means nothing unless
            // the longer filter keeps a subset of it.
            ASSERT_TRUE(longer.narrows(filter));
            kept = longer.kept(kept);
            EXPECT_EQ(numbersOf(kept), numbersOf(longer.kept(noted)));
            EXPECT_EQ(numbersOf(kept), numbers(longer));
            filter = longer;
        }
    }

    struct Case {
        const char* name;
        ZeltoSalesFilter filter;
        ZeltoSalesFilter wider;
        bool narrows;
    };
    // Just the query may grow. In the row with another method, cash is added to an open filter and
    // could only remove sales, yet the answer is still false, so the earlier result may not be
    // reused.
    const Case cases[] = {
        {"typed on", {QStringLiteral("#001"), {}, {}, {}}, {QStringLiteral("#00"), {}, {}, {}}, true},
        {"typed on in capitals and accents", {QStringLiteral("JOSÉ N"), {}, {}, {}}, {QStringLiteral("jose"), {}, {}, {}}, true},
        {"the same search", {QStringLiteral("rosa"), {}, {}, {}}, {QStringLiteral("rosa"), {}, {}, {}}, true},
        {"a letter taken back", {QStringLiteral("#00"), {}, {}, {}}, {QStringLiteral("#001"), {}, {}, {}}, false},
        {"another search", {QStringLiteral("ana"), {}, {}, {}}, {QStringLiteral("rosa"), {}, {}, {}}, false},
        {"another method", {QStringLiteral("#001"), ZeltoPayment::Method::cash, {}, {}}, {QStringLiteral("#00"), {}, {}, {}}, false},
        {"another status", {QStringLiteral("#001"), {}, {}, true}, {QStringLiteral("#00"), {}, {}, false}, false},
        {"another day", {{}, {}, utcFilter(2026, 3, 15, 12, 0), {}}, {{}, {}, utcFilter(2026, 3, 14, 12, 0), {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.filter.narrows(c.wider), c.narrows);
    }
}

TEST_F(ZeltoSalesFilterTest, TheDayIsACalendarDayOfThisComputersZone)
{
    struct Case {
        const char* name;
        const char* zone;
        ZeltoDate day;
        std::vector<int64_t> kept;
    };
    // Order 420 was recorded at 05:30 UTC on the 15th. Madrid is one hour ahead on that date,
    // which puts it on the 15th, while the other three fall between 18:00 and 21:00 on the 14th.
    const Case cases[] = {
        {"Mexico City: order 420 at 23:30 on the 14th", "America/Mexico_City", utcFilter(2026, 3, 14, 18, 0),
         {42, 142, 420, 7}},
        {"Tijuana: order 420 at 22:30 on the 14th", "America/Tijuana", utcFilter(2026, 3, 14, 18, 0), {42, 142, 420, 7}},
        {"Madrid: order 420 at 06:30 on the 15th", "Europe/Madrid", utcFilter(2026, 3, 14, 18, 0), {42, 142, 7}},
        {"Madrid, the next day", "Europe/Madrid", utcFilter(2026, 3, 15, 12, 0), {420}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to exist before the filter is applied: the sales stay the same instants, and the
        // zone decides their day.
        const ScopedTimeZone computer(c.zone);
        EXPECT_EQ(numbers({{}, {}, c.day, {}}), c.kept);
    }
}

}  // namespace
