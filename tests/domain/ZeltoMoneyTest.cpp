/*
 * Checks money as whole cents in 64-bit integers, from typed text to amounts and back to text.
 * Parsing is strict and returns nothing for what it does not accept, while formatting has one
 * plain form for editing and one with symbol and grouping for reading. Rates are basis points,
 * rounded half up, and a tax split must add up to the amount it came from. A last test checks that
 * an error hands on its message unchanged.
 */
#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"

TEST(ZeltoMoney, ParsesTypedAmountsInTheAcceptedFormOnly)
{
    struct Case {
        const char* name;
        // UTF-16 text lets the table hold digits from other scripts, which must be refused
        // although Unicode counts them as digits.
        const char16_t* text;
        std::optional<int64_t> cents;
    };
    // Accepted are one to nine whole digits and, after a full stop, at most two decimals. A single
    // decimal means tens of cents, so "12.5" is 1'250 and not 1'205. Ten digits are refused
    // although the amount would fit in 64 bits.
    const Case cases[] = {
        {"surrounding white space", u"  42 \n", 4200},
        {"whole pesos", u"12", 1200},
        {"trailing full stop", u"12.", 1200},
        {"one decimal is tens of cents", u"12.5", 1250},
        {"two decimals", u"12.05", 1205},
        {"leading zeros", u"007.5", 750},
        {"tenth", u"0.1", 10},
        {"hundredth", u"0.01", 1},
        {"nine digits", u"123456789", 12'345'678'900},
        {"largest accepted", u"999999999.99", 99'999'999'999},
        {"ten digits", u"1234567890", std::nullopt},
        {"third decimal", u"0.001", std::nullopt},
        {"comma decimal separator", u"12,50", std::nullopt},
        {"currency sign", u"$12", std::nullopt},
        {"minus sign", u"-5", std::nullopt},
        {"leading full stop", u".5", std::nullopt},
        {"exponent", u"1e3", std::nullopt},
        {"inner space", u"1 000", std::nullopt},
        {"grouping separator", u"1,000", std::nullopt},
        {"empty", u"", std::nullopt},
        {"only spaces", u"   ", std::nullopt},
        {"two full stops", u"1.2.3", std::nullopt},
        {"non-ASCII digits", u"١٢", std::nullopt},
        {"fullwidth digits", u"１２", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is an empty optional and not 0, so a mistyped amount cannot pass for a free
        // one.
        EXPECT_EQ(ZeltoMoney::cents(QString::fromUtf16(c.text)), c.cents);
    }
}

TEST(ZeltoMoney, InputFormHasTwoDecimalsAndNoGrouping)
{
    EXPECT_EQ(ZeltoMoney::input(100), QStringLiteral("1.00"));
    EXPECT_EQ(ZeltoMoney::input(99), QStringLiteral("0.99"));
    EXPECT_EQ(ZeltoMoney::input(5), QStringLiteral("0.05"));
    EXPECT_EQ(ZeltoMoney::input(0), QStringLiteral("0.00"));
    EXPECT_EQ(ZeltoMoney::input(123456), QStringLiteral("1234.56"));
    EXPECT_EQ(ZeltoMoney::input(-5), QStringLiteral("-0.05"));
    EXPECT_EQ(ZeltoMoney::input(-1'250), QStringLiteral("-12.50"));
    // The smallest value has no positive counterpart in 64 bits, so simply negating it to print
    // the digits would overflow.
    EXPECT_EQ(ZeltoMoney::input(std::numeric_limits<int64_t>::min()), QStringLiteral("-92233720368547758.08"));
    // The editable form reads back to the same amount.
    EXPECT_EQ(ZeltoMoney::cents(ZeltoMoney::input(99'999'999'999)), 99'999'999'999);
}

TEST(ZeltoMoney, FormatsPesosExactlyInTheMexicanLocale)
{
    EXPECT_EQ(ZeltoMoney::locale().name(), QStringLiteral("es_MX"));
    EXPECT_EQ(ZeltoMoney::formatted(123456), QStringLiteral("$1,234.56"));
    EXPECT_EQ(ZeltoMoney::formatted(5), QStringLiteral("$0.05"));
    EXPECT_EQ(ZeltoMoney::formatted(0), QStringLiteral("$0.00"));
    // Beyond what a double holds exactly, every cent still shows.
    EXPECT_EQ(ZeltoMoney::formatted(9'007'199'254'740'993), QStringLiteral("$90,071,992,547,409.93"));
    // The sign goes before the currency symbol, not between the symbol and the digits.
    EXPECT_EQ(ZeltoMoney::formatted(-50), QStringLiteral("-$0.50"));
    EXPECT_EQ(ZeltoMoney::formatted(-123456), QStringLiteral("-$1,234.56"));
}

TEST(ZeltoMoney, FormatsAnExplicitCurrencyOrFallsBackToPesos)
{
    const QString pesos = ZeltoMoney::formatted(123456);
    // The code may be typed in lower case; it is shown as USD because the dollar is not the
    // currency of the default locale.
    const QString dollars = ZeltoMoney::formatted(123456, QStringLiteral("usd"), std::nullopt);
    EXPECT_NE(dollars, pesos);
    EXPECT_TRUE(dollars.contains(QStringLiteral("USD"))) << dollars.toStdString();
    EXPECT_TRUE(dollars.contains(QStringLiteral("1,234.56"))) << dollars.toStdString();

    struct Case {
        const char* name;
        std::optional<QString> code;
        std::optional<QString> locale;
    };
    // A missing or malformed code drops the given locale too: the en_US cases must still equal the
    // plain peso text.
    const Case fallbacks[] = {
        {"no code", std::nullopt, std::nullopt},
        {"no code, other locale", std::nullopt, QStringLiteral("en_US")},
        {"two letters", QStringLiteral("US"), std::nullopt},
        {"four letters", QStringLiteral("USDX"), std::nullopt},
        {"a digit", QStringLiteral("U5D"), std::nullopt},
        {"non-ASCII letter", QStringLiteral("ÜSD"), QStringLiteral("en_US")},
    };
    for (const Case& c : fallbacks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoMoney::formatted(123456, c.code, c.locale), pesos);
    }
    // The locale's own currency keeps its symbol.
    EXPECT_EQ(ZeltoMoney::formatted(123456, QStringLiteral("MXN"), std::nullopt), pesos);
    // In its own locale the dollar shows as a bare "$", so this text is the same as the one for
    // pesos.
    EXPECT_EQ(ZeltoMoney::formatted(123456, QStringLiteral("USD"), QStringLiteral("en_US")), QStringLiteral("$1,234.56"));
}

TEST(ZeltoMoney, BasisPointRulesRoundHalfUp)
{
    EXPECT_EQ(ZeltoMoney::percentage(995, 1'000), 100);  // 99.5 rounds up
    EXPECT_EQ(ZeltoMoney::percentage(994, 1'000), 99);
    // The intermediate product is 10^16, which still fits in 64 bits.
    EXPECT_EQ(ZeltoMoney::percentage(1'000'000'000'000, 10'000), 1'000'000'000'000);

    struct Case {
        const char* name;
        int64_t amount;
        int64_t rate;
        ZeltoMoney::TaxSplit split;
    };
    // The amount already includes the tax, so the net is amount × 10'000 / (10'000 + rate). For
    // 100 at 1'600 that is 86.2, giving 86 and a tax of 14. For 3 at 10'000 it is 1.5, which
    // rounds up to 2 and leaves 1.
    const Case cases[] = {
        {"exact 16 %", 11'600, 1'600, {10'000, 1'600}},
        {"net rounded half up", 100, 1'600, {86, 14}},
        {"no tax", 12'345, 0, {12'345, 0}},
        {"all tax at 100 %", 3, 10'000, {2, 1}},
        {"largest validated amount", 1'000'000'000'000, 1'600, {862'068'965'517, 137'931'034'483}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoMoney::TaxSplit split = ZeltoMoney::splitIncludedTax(c.amount, c.rate);
        EXPECT_EQ(split, c.split);
        // Holds for each case because the tax is what remains after the net; rounding both apart
        // could gain or lose a cent.
        EXPECT_EQ(split.netCents + split.taxCents, c.amount);
    }
}

// Every rate a person reads is written "16%": the number, then the sign,
// with no space, as Mexican texts write it.
TEST(ZeltoMoney, RatesReadAsTheNumberWithItsSign)
{
    // One hundred points make one percent. Trailing zeros are dropped but inner ones stay: 1'250
    // reads 12.5% and 1'205 reads 12.05%.
    const std::pair<int64_t, const char*> cases[] = {
        {1'600, "16%"}, {800, "8%"}, {1'250, "12.5%"}, {1'205, "12.05%"}, {1, "0.01%"}, {0, "0%"}, {10'000, "100%"},
    };
    for (const auto& [points, text] : cases)
        EXPECT_EQ(ZeltoMoney::percentText(points), QString::fromLatin1(text)) << points;
}

TEST(ZeltoError, DescriptionIsTheMessageItself)
{
    const ZeltoError error = ZeltoError::storage(QStringLiteral("No se pudo leer la demostración guardada."));
    EXPECT_EQ(error.kind(), ZeltoError::Kind::storage);
    EXPECT_EQ(error.description(), QStringLiteral("No se pudo leer la demostración guardada."));
    // what() has to give the accented letters as the same bytes as the literal in this source.
    EXPECT_STREQ(error.what(), "No se pudo leer la demostración guardada.");
    EXPECT_EQ(ZeltoError::invalid(QStringLiteral("x")).kind(), ZeltoError::Kind::invalid);
}
