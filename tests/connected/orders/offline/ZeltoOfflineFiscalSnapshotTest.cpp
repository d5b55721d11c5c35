/*
 * Prices sample orders with a tax configuration and compares the result, as text, with totals
 * worked out by hand or with the refusal's message. Each table row starts from the sound sample
 * configuration or order, changes one aspect of it and runs through the same check. The tests
 * cover the arithmetic and its rounding, the time for which the rules may price, the orders they
 * must refuse, which configurations count as valid, and the JSON they are stored as. Time comes
 * from the fixture's fake clock, so the age of a configuration is exact to the millisecond.
 */
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "domain/ZeltoDescribedError.h"
#include "support/FakeClock.h"

// The exact offline estimate and the soundness of a configuration.

namespace {

using namespace OfflineSamples;
using Pricing = Snapshot::PricingMode;
using Rounding = Snapshot::RoundingMode;

// The answer wherever the rules cannot decide the amount by themselves; the tables below expect it
// for orders and configurations alike.
const QString kRequires = QStringLiteral("Esa orden requiere el cálculo de Quembino. Conéctate para confirmar el importe.");
const QString kExpired = QStringLiteral("La configuración fiscal descargada caducó.");

// The totals as "subtotal+tax", or the refusal's message.
QString priced(const Snapshot& rules, const Draft& order, const QDateTime& now,
               const std::optional<std::vector<ZeltoConnectedSaleItem>>& items = std::nullopt)
{
    // Totals and refusals share one text form, so a row can expect either. An exception of another
    // type is not caught and fails the test.
    try {
        const Snapshot::Totals totals = rules.estimate(order, items, now);
        return QStringLiteral("%1+%2").arg(totals.subtotalCents).arg(totals.taxCents);
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
}

class OfflineEstimateTest : public testing::Test {
protected:
    FakeClock clock;
    QDateTime now() const { return clock.now(); }
};

// Each row prices one line per entry of `prices`, with quantity 1, ids counted from 1 and the
// category "iva16". Subtotal and tax are both compared, so a cent moved from one to the other
// fails even when the total is right.
TEST_F(OfflineEstimateTest, WorkedCasesPriceToTheCent)
{
    struct Case {
        const char* name;
        Pricing pricing;
        Rounding rounding;
        // Null leaves the sample configuration as it is.
        std::function<void(Snapshot&)> configure;
        std::vector<int64_t> prices;
        // Null expects the refusal `kRequires` instead of totals.
        const char* expected;
    };
    const auto exclusive = [](Snapshot& s) { s.rates = {rate("rate-16", "0.16", false)}; };
    // Rounding decides the small amounts. 100 cents with tax included are 100 / 1.16 = 86.2, so 86
    // and a tax of 14. Two lines of 3 cents owe 0.48 each: rounded per line that is 0 + 0, rounded
    // once per order 0.96 becomes 1. At 10 %, 5 cents owe exactly 0.5, which becomes 1.
    const Case cases[] = {
        {"inclusive 16 %", Pricing::taxInclusive, Rounding::perLine, nullptr, {11'600}, "10000+1600"},
        {"added 16 %", Pricing::taxExclusive, Rounding::perLine, exclusive, {10'000}, "10000+1600"},
        {"compound on the base and the tax before it", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             // The second rule is compound: 8 % of 10,000 is 800, then 16 % of 10,800 is 1,728,
             // together 2,528.
             s.rates = {rate("rate-8", "0.08"), rate("rate-16", "0.16")};
             s.rules = {rule("rule-8", "rate-8", 1), rule("rule-16", "rate-16", 2, true)};
         },
         {10'000},
         "10000+2528"},
        {"100 cents per line", Pricing::taxInclusive, Rounding::perLine, nullptr, {100}, "86+14"},
        {"two 3-cent lines per line", Pricing::taxExclusive, Rounding::perLine, exclusive, {3, 3}, "6+0"},
        {"two 3-cent lines per order", Pricing::taxExclusive, Rounding::perOrder, exclusive, {3, 3}, "6+1"},
        {"half a cent goes up", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) { s.rates = {rate("rate-16", "0.10")}; }, {5}, "5+1"},
        {"equal priorities without compound both apply", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             // Neither rule is compound, so their order does not matter and both tax the base: 800
             // + 1,600 = 2,400.
             s.rates = {rate("rate-8", "0.08"), rate("rate-16", "0.16")};
             s.rules = {rule("rule-8", "rate-8", 1), rule("rule-16", "rate-16", 1)};
         },
         {10'000},
         "10000+2400"},
        {"an inclusive rate in an exclusive company", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) { s.rates = {rate("rate-16", "0.16", true)}; }, {11'600}, "10000+1600"},
        {"an expired rate is skipped", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             s.rates = {rate("rate-8", "0.08"), rate("rate-16", "0.16")};
             // The rule for this rate stays active, yet adds nothing: only the 800 of the 8 %
             // remain, and the order is not refused.
             s.rates[1].validTo = "2020-01-01T00:00:00Z";
             s.rules = {rule("rule-8", "rate-8", 1), rule("rule-16", "rate-16", 2)};
         },
         {10'000},
         "10000+800"},
        {"inactive and business rules leave the line untaxed", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             // One rule is switched off and the other is for business customers, while the order
             // names no customer. No rule left means no tax, not a refusal.
             s.rules = {rule("rule-a", "rate-16"), rule("rule-b", "rate-16", 2)};
             s.rules[0].active = false;
             s.rules[1].customerType = "business";
         },
         {10'000},
         "10000+0"},
        {"a rule not yet valid is left out", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) { s.rules[0].validFrom = "2030-01-01T00:00:00.000Z"; }, {10'000}, "10000+0"},
        {"a rate found by its unique code", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             s.rates = {rate("rate-x", "0.16", false, "IVA")};
             // Without a document id the rule has only the code "IVA" to find its rate by, and
             // exactly one rate carries it.
             s.rules[0].rateDocumentId.reset();
             s.rules[0].rate = "IVA";
         },
         {10'000},
         "10000+1600"},
        {"equal priorities with a compound one", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             // With equal priorities nothing says which tax comes first, and a compound tax
             // depends on that: 16 % of 10,000 or of 10,800. The order is refused instead of
             // priced by a guess.
             s.rates = {rate("rate-8", "0.08"), rate("rate-16", "0.16")};
             s.rules = {rule("rule-8", "rate-8", 1), rule("rule-16", "rate-16", 1, true)};
         },
         {10'000},
         nullptr},
        {"one rate twice on a line", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) { s.rules = {rule("rule-a", "rate-16", 1), rule("rule-b", "rate-16", 2)}; }, {10'000}, nullptr},
        {"a code naming two rates", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) {
             // The code fits a rate of 16 % and one of 8 %, so it does not settle the tax.
             s.rates = {rate("rate-a", "0.16", false, "IVA"), rate("rate-b", "0.08", false, "IVA")};
             s.rules[0].rateDocumentId.reset();
             s.rules[0].rate = "IVA";
         },
         {10'000},
         nullptr},
        {"an identifier matching no rate", Pricing::taxExclusive, Rounding::perLine,
         [](Snapshot& s) { s.rules[0].rateDocumentId = "rate-none"; }, {10'000}, nullptr},
        {"a category the company does not know", Pricing::taxInclusive, Rounding::perLine,
         [](Snapshot& s) { s.categories = {"exento"}; }, {10'000}, nullptr},
        {"an order above the largest amount", Pricing::taxInclusive, Rounding::perLine, nullptr, {600'000'000'000, 600'000'000'000}, nullptr},
        {"six compound taxes overflow 128 bits", Pricing::taxExclusive, Rounding::perOrder,
         [](Snapshot& s) {
             s.rates.clear();
             s.rules.clear();
             // Each compound step multiplies the exact amount by 1.12345679 and so adds eight
             // decimal places that cannot be reduced away. After four steps the numerator is above
             // 10^9 × 10^32 = 10^41, while 128 bits end near 3.4 × 10^38. The estimate has to
             // notice this and refuse, not return a wrapped number.
             for (int i = 0; i < 6; ++i) {
                 const QString id = QStringLiteral("rate-%1").arg(i);
                 s.rates.push_back(rate(id, "0.12345679"));
                 s.rules.push_back(rule(QStringLiteral("rule-%1").arg(i), id, i + 1, true));
             }
         },
         {999'999'937},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot rules = snapshot(now(), c.pricing, c.rounding);
        if (c.configure)
            c.configure(rules);
        std::vector<Draft::Line> lines;
        int64_t id = 1;
        // Separate ids keep lines of equal price separate articles.
        for (const int64_t price : c.prices)
            lines.push_back(line({id++, price}));
        EXPECT_EQ(priced(rules, order(clock, lines), now()), c.expected ? QString(c.expected) : kRequires);
    }
}

// The rules hold from the moment of their download, included, until 900 seconds later, excluded. A
// time before the download is refused like an expired one, as after a clock set back. The 10,000
// cents contain their tax: 10,000 / 1.16 = 8,620.69, so 8,621 + 1,379.
TEST_F(OfflineEstimateTest, TheRulesPriceForFifteenMinutesFromTheirDownload)
{
    const Snapshot rules = snapshot(now());
    const Draft sample = order(clock, {line({})});
    EXPECT_EQ(priced(rules, sample, now()), "8621+1379");
    EXPECT_EQ(priced(rules, sample, now().addMSecs(899'999)), "8621+1379");
    EXPECT_EQ(priced(rules, sample, now().addSecs(900)), kExpired);
    EXPECT_EQ(priced(rules, sample, now().addMSecs(-1)), kExpired);
}

TEST_F(OfflineEstimateTest, OrdersTheRulesCannotDecideAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(Draft&)> change;
        std::optional<std::vector<ZeltoConnectedSaleItem>> items;
        QString expected;
    };
    // Two lines of 10,000 cents each, the second as 2 × 5,000. Its category is written " IVA16 ",
    // and the rows that end in totals show that spaces and letter case do not keep it from
    // matching "iva16".
    const Draft base = order(clock, {line({1, 10'000}), line({2, 5'000, QStringLiteral(" IVA16 ")}, 2)});
    // Items that agree with `base` line by line, except for the discount or quantity given for the
    // second.
    const auto items = [&](std::optional<int64_t> discount, int64_t quantity = 2) {
        Draft::Line second = base.lines[1];
        second.quantity = quantity;
        return std::vector<ZeltoConnectedSaleItem>{item(base.lines[0]), item(second, std::nullopt, discount)};
    };
    // Undiscounted, each line gives 8,621 + 1,379, together 17,242 + 2,758. A discount of 1,160
    // leaves 8,840 on the second line, which is 7,621 + 1,219, so the order comes to 16,242 +
    // 2,598. A discount of 10,001 is one cent more than the line is worth and gets a message of
    // its own, because the items themselves are wrong.
    const Case cases[] = {
        {"a customer", [](Draft& d) { d.customer = ZeltoConnectedCheckoutCustomer{"cus-1", "Ana"}; },
         std::nullopt, kRequires},
        {"an order for a quote", [](Draft& d) { d.quoteOnly = true; }, std::nullopt, kRequires},
        {"no lines", [](Draft& d) { d.lines.clear(); }, std::nullopt, kRequires},
        {"a quick product", [](Draft& d) { d.lines[0].quickID = 7; }, std::nullopt, kRequires},
        {"tracked stock below the quantity", [](Draft& d) { d.lines[1].product.trackStock = true, d.lines[1].product.stock = 1; },
         std::nullopt, kRequires},
        {"a manual price without items", [](Draft& d) { d.lines[0].unitPriceOverride = 9'000; }, std::nullopt, kRequires},
        {"an imported price without items", [](Draft& d) { d.lines[0].importedBasePriceCents = 9'000; }, std::nullopt, kRequires},
        {"no tax category", [](Draft& d) { d.lines[0].product.taxCategoryCode.reset(); }, std::nullopt, kRequires},
        {"items not one per line", nullptr, std::vector<ZeltoConnectedSaleItem>{}, kRequires},
        {"an item of another quantity", nullptr, items(std::nullopt, 3), kRequires},
        {"an item discounted beyond its amount", nullptr, items(10'001),
         QStringLiteral("Revisa los artículos, el tratamiento fiscal y los importes de la orden.")},
        {"no stock of an article that keeps none", [](Draft& d) { d.lines[1].product.stock = 0; }, std::nullopt, "17242+2758"},
        {"a discounted item", nullptr, items(1'160), "16242+2598"},
    };
    const Snapshot rules = snapshot(now());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy per row keeps one row's change out of the next.
        Draft changed = base;
        if (c.change)
            c.change(changed);
        EXPECT_EQ(priced(rules, changed, now(), c.items), c.expected);
    }
}

TEST_F(OfflineEstimateTest, SoundnessOfAConfiguration)
{
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> change;
        bool valid;
    };
    // A rate may be anything from 0 to 1, both included, with at most eight decimals; the rows
    // just outside, 1.00000001 and -0.01, fail. Having no rules is valid, having no categories is
    // not. Dates may be absent, but one that is present must parse, so an empty text is refused.
    const Case cases[] = {
        {"the sample", nullptr, true},
        {"no rules and no rates", [](Snapshot& s) { s.rules.clear(), s.rates.clear(); }, true},
        {"a rate of 100 %", [](Snapshot& s) { s.rates[0].percentage = *ZeltoDecimal::parse("1"); }, true},
        {"a rate of 0", [](Snapshot& s) { s.rates[0].percentage = *ZeltoDecimal::parse("0"); }, true},
        {"a rate of 1.00000001", [](Snapshot& s) { s.rates[0].percentage = *ZeltoDecimal::parse("1.00000001"); }, false},
        {"a rate of -0.01", [](Snapshot& s) { s.rates[0].percentage = *ZeltoDecimal::parse("-0.01"); }, false},
        {"a rate of nine decimals", [](Snapshot& s) { s.rates[0].percentage = *ZeltoDecimal::parse("0.123456785"); }, false},
        {"no categories", [](Snapshot& s) { s.categories.clear(); }, false},
        {"a category twice", [](Snapshot& s) { s.categories.push_back("iva16"); }, false},
        {"a blank zone", [](Snapshot& s) { s.zone = " MX"; }, false},
        {"a rule of the zone in other case", [](Snapshot& s) { s.rules[0].zone = "mx"; }, false},
        {"two rules with one id", [](Snapshot& s) { s.rules.push_back(s.rules[0]); }, false},
        {"two rates with one id", [](Snapshot& s) { s.rates.push_back(s.rates[0]); }, false},
        {"another customer type", [](Snapshot& s) { s.rules[0].customerType = "empresa"; }, false},
        {"a validTo that is no date", [](Snapshot& s) { s.rules[0].validTo = "mañana"; }, false},
        {"an empty validFrom", [](Snapshot& s) { s.rules[0].validFrom = ""; }, false},
        {"a date with an offset", [](Snapshot& s) { s.rates[0].validFrom = "2025-01-31T06:00:00-0600"; }, true},
        {"an infinite download time", [](Snapshot& s) { s.downloadedAt.secondsSinceReference = std::numeric_limits<double>::infinity(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot changed = snapshot(clock.now());
        if (c.change)
            c.change(changed);
        EXPECT_EQ(changed.isValid(), c.valid);
    }
    // Rates count in hundred-millionths, so 0.16 is 16,000,000 units. That is why a ninth decimal
    // makes a configuration invalid: it has no whole number of units.
    EXPECT_EQ(Snapshot::rateUnits(*ZeltoDecimal::parse("0.16")), 16'000'000u);
}

TEST_F(OfflineEstimateTest, TheStoredFormKeepsEveryValueExactly)
{
    // The 123 milliseconds show that the download time keeps its fraction of a second.
    Snapshot rules = snapshot(clock.now().addMSecs(123));
    rules.rates.push_back(rate("rate-odd", "0.12345678", true));
    rules.rates.back().validTo = "2030-01-01T00:00:00Z";
    rules.rules.push_back(rule("rule-code", "IVA", 3));
    // This rule now has an empty optional, which the checks on the written text and on null below
    // both rely on.
    rules.rules.back().rateDocumentId.reset();
    const JsonValue json = toJson(rules);
    const std::string text = writeJson(json);
    // An empty optional is left out of the text instead of written as null, and the percentage
    // appears with its exact digits, not as a nearby binary fraction.
    EXPECT_EQ(text.find("\"rateDocumentId\":null"), std::string::npos);
    EXPECT_NE(text.find("\"percentage\":0.12345678"), std::string::npos);
    EXPECT_EQ(ZeltoConnectedJson::fromJson<Snapshot>(parseJson(text)), rules);

    // Decoding takes an absent optional and null alike; a mode in other
    // letters is no mode.
    JsonValue withNull = json;
    // `find` gives a const pointer; casting it is allowed because `withNull` itself is not const.
    // The last entry is "rule-code", the one without a document id.
    JsonValue::Array& list = const_cast<JsonValue*>(withNull.find("rules"))->array();
    list.back().set("rateDocumentId", JsonValue());
    EXPECT_EQ(ZeltoConnectedJson::fromJson<Snapshot>(withNull), rules);
    JsonValue badMode = json;
    badMode.set("pricingMode", "TaxInclusive");
    EXPECT_THROW(ZeltoConnectedJson::fromJson<Snapshot>(badMode), JsonError);
}

}  // namespace
