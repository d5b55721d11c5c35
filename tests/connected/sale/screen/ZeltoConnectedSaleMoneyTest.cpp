/*
 * Tests the sale panel's money helpers: picking a currency code, writing cents as text and working
 * out a line's amount. Each test runs a table of cases through one function and shares no state
 * with the others; the case name is traced so that a failure says which row broke.
 */
#include <limits>

#include <gtest/gtest.h>

#include "connected/sale/screen/ZeltoConnectedSaleMoney.h"

namespace {

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// A usable code has exactly three unaccented letters and comes back in upper case; anything else
// falls back to MXN.
TEST(ZeltoConnectedSaleMoney, UsesAThreeLetterCodeOrPesos)
{
    struct Case {
        const char* name;
        std::optional<QString> code;
        const char* used;
    };
    const Case cases[] = {
        {"none", std::nullopt, "MXN"},
        {"upper case", QStringLiteral("USD"), "USD"},
        {"lower case", QStringLiteral("eur"), "EUR"},
        {"two letters", QStringLiteral("US"), "MXN"},
        {"four letters", QStringLiteral("USDX"), "MXN"},
        {"a symbol", QStringLiteral("U$D"), "MXN"},
        {"an accented letter", QStringLiteral("ÜSD"), "MXN"},
        {"empty", QString(), "MXN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedSaleMoney::currencyCode(c.code), QString::fromUtf8(c.used));
    }
}

TEST(ZeltoConnectedSaleMoney, FormatsCentsExactlyInTheCurrencyAndLocale)
{
    struct Case {
        const char* name;
        int64_t cents;
        std::optional<QString> code;
        // Nothing selects the default, which writes pesos as $ and US dollars as USD; under en_US
        // the dollars take the $.
        std::optional<QString> locale;
        QString shown;
    };
    // 9007199254740993 is 2^53 + 1, the first whole number that a double cannot hold. Formatting
    // through a double would end in .92 and not .93.
    const Case cases[] = {
        {"pesos", 123456, std::nullopt, std::nullopt, QStringLiteral("$1,234.56")},
        {"zero", 0, QStringLiteral("mxn"), std::nullopt, QStringLiteral("$0.00")},
        {"one cent", 1, std::nullopt, std::nullopt, QStringLiteral("$0.01")},
        {"negative", -5050, std::nullopt, std::nullopt, QStringLiteral("-$50.50")},
        {"beyond a double", 9'007'199'254'740'993, std::nullopt, std::nullopt,
         QStringLiteral("$90,071,992,547,409.93")},
        {"largest", kLargest, std::nullopt, std::nullopt, QStringLiteral("$92,233,720,368,547,758.07")},
        {"unusable code falls back to pesos", 123456, QStringLiteral("US"), std::nullopt, QStringLiteral("$1,234.56")},
        {"another currency by its code", 123456, QStringLiteral("usd"), std::nullopt,
         QStringLiteral("USD\u00a01,234.56")},
        {"the locale's own currency", 123456, QStringLiteral("USD"), QStringLiteral("en_US"),
         QStringLiteral("$1,234.56")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedSaleMoney::format(c.cents, c.code, c.locale), c.shown);
    }
}

// A given total is used as it stands: 7000 wins although 2550 times 3 is 7650. Otherwise the
// amount needs a price of at least 0, a quantity above 0 and a product that fits in 64 bits.
TEST(ZeltoConnectedSaleMoney, ALineAmountIsShownOnlyWhenItCanBeTrusted)
{
    struct Case {
        const char* name;
        std::optional<int64_t> lineTotal;
        std::optional<int64_t> unitPrice;
        int64_t quantity;
        std::optional<int64_t> amount;
    };
    // In the overflow row the price is 2^62, and doubling it gives 2^63, one more than the largest
    // value. The row after it stays just below that limit.
    const Case cases[] = {
        {"price times quantity", std::nullopt, 2550, 3, 7650},
        {"the service's total wins", 7000, 2550, 3, 7000},
        {"a total even with quantity 0", 0, std::nullopt, 0, 0},
        {"free article", std::nullopt, 0, 2, 0},
        {"no price", std::nullopt, std::nullopt, 1, std::nullopt},
        {"negative price", std::nullopt, -1, 1, std::nullopt},
        {"quantity 0", std::nullopt, 2550, 0, std::nullopt},
        {"negative quantity", std::nullopt, 2550, -1, std::nullopt},
        {"product overflows", std::nullopt, kLargest / 2 + 1, 2, std::nullopt},
        {"product just fits", std::nullopt, kLargest / 3, 3, kLargest / 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedSaleMoney::lineAmount(c.lineTotal, c.unitPrice, c.quantity), c.amount);
    }
}

}  // namespace
