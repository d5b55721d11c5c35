/*
 * Checks how an order discount is divided over the line amounts, which input is refused, and how
 * the discount is written to and read from JSON. Small tables pin exact shares, while a run over
 * several rates checks the sum and the cap per line. Amounts are whole numbers and a percent rate
 * counts hundredths of a percent, so 10000 is the whole order.
 */
#include <gtest/gtest.h>

#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using Discount = ZeltoConnectedOrderDiscount;
using Amounts = std::vector<int64_t>;

TEST(ZeltoConnectedOrderDiscount, SharesByLargestRemainder)
{
    struct Case {
        const char* name;
        Amounts lines;
        Discount discount;
        Amounts shares;
    };
    const Case cases[] = {
        {"ten percent", {1000, 2000, 3001}, Discount::percent(1000), {100, 200, 300}},
        {"equal remainders go to the earlier lines", {500, 500, 500}, Discount::fixed(100), {34, 33, 33}},
        {"half rounds up, tie to the first", {999, 1, 0}, Discount::percent(5000), {500, 0, 0}},
        {"fixed above the order", {300, 200}, Discount::fixed(1000), {300, 200}},
        {"all amounts zero", {0, 0}, Discount::fixed(100), {0, 0}},
        {"all zero before the rate is looked at", {0, 0}, Discount::percent(20000), {0, 0}},
        {"no lines", {}, Discount::percent(-1), {}},
        {"zero percent", {700, 300}, Discount::percent(0), {0, 0}},
        {"zero fixed", {700, 300}, Discount::fixed(0), {0, 0}},
        {"whole order", {700, 300}, Discount::percent(10000), {700, 300}},
        {"largest amount", {2'147'483'647, 2'147'483'647}, Discount::percent(10000), {2'147'483'647, 2'147'483'647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.discount.shares(c.lines), c.shares);
    }
}

TEST(ZeltoConnectedOrderDiscount, RefusesOutOfRange)
{
    struct Case {
        const char* name;
        Amounts lines;
        Discount discount;
    };
    // The upper limits are tested one step past: 10000 and 2^31-1 pass in the table above, 10001
    // and 2^31 do not.
    const Case cases[] = {
        {"rate above 100 %", {100}, Discount::percent(10001)},
        {"negative rate", {100}, Discount::percent(-1)},
        {"negative fixed", {100}, Discount::fixed(-1)},
        {"amount above 2^31-1", {2'147'483'648}, Discount::fixed(1)},
        {"negative amount", {100, -1}, Discount::fixed(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.discount.shares(c.lines);
            ADD_FAILURE() << "accepted";
        } catch (const ZeltoConnectedSaleWireError& error) {
            EXPECT_EQ(error.description(), "Revisa los artículos, el tratamiento fiscal y los importes de la orden.");
        }
    }
}

TEST(ZeltoConnectedOrderDiscount, SharesSumToTheDiscountWithinEachLine)
{
    const Amounts lines = {1, 2, 3, 5, 7, 11, 13, 17, 19, 2'147'483'647};
    int64_t total = 0;
    for (const int64_t line : lines)
        total += line;
    for (const int64_t rate : {1, 333, 3333, 6667, 9999}) {
        SCOPED_TRACE(rate);
        const Amounts shares = Discount::percent(rate).shares(lines);
        int64_t sum = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(shares[i], lines[i]);
            sum += shares[i];
        }
        // Adding 5000 before dividing by 10000 rounds halves up: at rate 1 the total of
        // 2,147,483,725 gives 214,748.
        EXPECT_EQ(sum, static_cast<int64_t>((static_cast<__int128>(total) * rate + 5000) / 10000));
    }
}

TEST(ZeltoConnectedOrderDiscount, OneKeyJsonForm)
{
    EXPECT_EQ(writeJson(toJson(Discount::fixed(2500))), R"({"fixed":{"_0":2500}})");
    EXPECT_EQ(writeJson(toJson(Discount::percent(1500))), R"({"percent":{"_0":1500}})");

    using ZeltoConnectedJson::fromJson;
    EXPECT_EQ(fromJson<Discount>(parseJson(R"({"fixed":{"_0":100},"note":"x"})")), Discount::fixed(100));
    // Reading does not check the range, so 20000 is decoded; shares() is where rates above 10000
    // are refused.
    EXPECT_EQ(fromJson<Discount>(parseJson(R"({"percent":{"_0":20000}})")), Discount::percent(20000));
    // Two known keys fail with the same message as none. "note" is not counted, which is why it
    // may stand beside "fixed" above.
    for (const char* text : {R"({"fixed":{"_0":1},"percent":{"_0":1}})", R"({"note":1})"}) {
        SCOPED_TRACE(text);
        try {
            fromJson<Discount>(parseJson(text));
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    for (const char* text : {R"({"fixed":{}})", R"({"percent":{"_0":1.5}})", R"({"fixed":{"_0":"1"}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(fromJson<Discount>(parseJson(text)), JsonError);
    }
}

}  // namespace
