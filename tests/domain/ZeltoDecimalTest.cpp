/*
 * Checks decimal arithmetic through texts: operands are parsed, then compared, shifted or
 * combined, and the outcome is checked as a decimal or in its printed form. Ordering goes by
 * value, shifting moves the decimal point, and sums, products and quotients keep at most 38
 * digits. Shifts and arithmetic return an optional, which is empty when there is no result a
 * decimal can hold.
 */
#include <gtest/gtest.h>

#include "domain/ZeltoDecimal.h"

namespace {

ZeltoDecimal decimal(const char* text)
{
    // value() throws on text that does not parse, so a mistyped literal stops the test instead of
    // being compared.
    return ZeltoDecimal::parse(text).value();
}

TEST(ZeltoDecimalTest, OrdersByValueWhateverTheText)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1", "1.0", 0},       {"1.5", "1.50", 0},    {"100", "1e2", 0},     {"0", "-0", 0},
        {"0.05", "0.5", -1},   {"9", "10", -1},       {"12.34", "12.4", -1}, {"-2", "-1", -1},
        {"-1", "0", -1},       {"0", "0.001", -1},    {"-0.5", "-0.05", -1}, {"99999999999999999999999999999999999998", "99999999999999999999999999999999999999", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto order = decimal(c.a) <=> decimal(c.b);
        EXPECT_EQ(order < 0, c.order < 0);
        EXPECT_EQ(order == 0, c.order == 0);
        EXPECT_EQ(order > 0, c.order > 0);
        // Swapping the operands must swap the order too; for equal values both sides of this check
        // are false.
        const auto reverse = decimal(c.b) <=> decimal(c.a);
        EXPECT_EQ(reverse < 0, c.order > 0);
    }
}

TEST(ZeltoDecimalTest, ShiftsByPowersOfTenExactly)
{
    EXPECT_EQ(decimal("12.34").shifted(2)->toString(), "1234");
    EXPECT_EQ(decimal("1234").shifted(-2)->toString(), "12.34");
    EXPECT_EQ(decimal("5").shifted(-2)->toString(), "0.05");
    // Zero prints as a plain 0 after any such shift, without a hundred decimal places.
    EXPECT_EQ(decimal("0").shifted(-100)->toString(), "0");
    const char* digits38 = "12345678901234567890123456789012345678";
    // All 38 digits are in use here, and moving the point there and back must not round any of
    // them away.
    EXPECT_EQ(decimal(digits38).shifted(-2)->shifted(2)->toString(), digits38);
    EXPECT_TRUE(decimal("12.34").shifted(2)->isInteger());
    EXPECT_FALSE(decimal("12.345").shifted(2)->isInteger());
    EXPECT_FALSE(decimal("1e127").shifted(1)) << "beyond the exponent a decimal holds";
}

}  // namespace

TEST(ZeltoDecimalArithmeticTest, SumsProductsAndQuotientsKeep38DigitsRoundingHalvesAwayFromZero)
{
    struct Case {
        const char* name;
        char operation;
        const char* a;
        const char* b;
        const char* result;  // nullptr: nothing
    };
    // 1e30 takes 31 digits before the point, which leaves seven after it; 0.5e-8 is less than half
    // of that last place and drops out. 2 / 3 ends in 7, and so does -2 / 3, because rounding goes
    // by the size of the number and not by its sign.
    const Case cases[] = {
        {"sum", '+', "0.16", "1", "1.16"},
        {"sum of opposite signs", '+', "-2.5", "1.25", "-1.25"},
        {"sum to zero", '+', "0.1", "-0.1", "0"},
        {"sum beyond 38 digits rounds", '+', "1e30", "0.5e-8", "1000000000000000000000000000000.0000000"},
        {"product", '*', "0.16", "1.08", "0.1728"},
        {"product of signs", '*', "-0.5", "3", "-1.5"},
        {"product rounds at 38 digits", '*', "0.33333333333333333333333333333333333333", "3",
         "0.99999999999999999999999999999999999999"},
        {"quotient", '/', "10000", "1.16", "8620.6896551724137931034482758620689655"},
        {"quotient halves go up", '/', "1", "8", "0.125"},
        {"third", '/', "2", "3", "0.66666666666666666666666666666666666667"},
        {"negative third", '/', "-2", "3", "-0.66666666666666666666666666666666666667"},
        {"by zero", '/', "1", "0", nullptr},
        {"exponent too large", '*', "1e100", "1e100", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoDecimal a = *ZeltoDecimal::parse(c.a);
        const ZeltoDecimal b = *ZeltoDecimal::parse(c.b);
        const std::optional<ZeltoDecimal> result =
            c.operation == '+' ? a.plus(b) : c.operation == '*' ? a.times(b) : a.dividedBy(b);
        if (c.result) {
            ASSERT_TRUE(result.has_value());
            // Compared as decimals, so the trailing zeros of an expected text make no difference.
            EXPECT_EQ(*result, *ZeltoDecimal::parse(c.result));
        } else {
            EXPECT_FALSE(result.has_value());
        }
    }
}
