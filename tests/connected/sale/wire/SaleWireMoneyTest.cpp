/*
 * Pins the limits on identifiers, quote hashes and money amounts in sale messages, and which error
 * breaking each one raises. Calls that must fail go through one helper that turns the thrown wire
 * error into its case, so a test can tell a bad quote from an unverified receipt. Amounts are
 * whole cents from 0 to 1,000,000,000,000, and the sum, peso and JSON tests all meet that same
 * upper bound.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using Case = ZeltoConnectedSaleWireError::Case;

// The case a call fails with, or nothing when it passes.
template <typename F>
std::optional<Case> failure(F call)
{
    // Only the wire error is caught. A JsonError or other exception passes through and fails the
    // test, so a wrong kind of failure can't count as the expected one.
    try {
        call();
        return std::nullopt;
    } catch (const ZeltoConnectedSaleWireError& error) {
        return error.kind();
    }
}

TEST(SaleWireValue, IdentifiersAndQuoteHashes)
{
    const QString hash(64, 'f');
    EXPECT_TRUE(SaleWireValue::isQuoteHash(hash));
    EXPECT_TRUE(SaleWireValue::isQuoteHash("0123456789abcdef" + QString(48, '0')));
    EXPECT_FALSE(SaleWireValue::isQuoteHash(hash.left(63)));
    EXPECT_FALSE(SaleWireValue::isQuoteHash(hash + "f"));
    EXPECT_FALSE(SaleWireValue::isQuoteHash("F" + hash.left(63)));
    EXPECT_FALSE(SaleWireValue::isQuoteHash("g" + hash.left(63)));

    // The maximum counts UTF-8 bytes: 199 letters and one "é" are 200 characters but 201 bytes, so
    // they are refused below.
    EXPECT_TRUE(SaleWireValue::isIdentifier(QString(200, 'a'), 1, 200));
    EXPECT_FALSE(SaleWireValue::isIdentifier(QString(201, 'a'), 1, 200));
    // An accented letter is two bytes.
    EXPECT_FALSE(SaleWireValue::isIdentifier(QString(199, 'a') + QString::fromUtf8("é"), 1, 200));
    EXPECT_FALSE(SaleWireValue::isIdentifier("", 1, 200));
    // The last literal is split because "\x01b" would be read as one longer hex escape, losing the
    // "b".
    for (const char* broken : {"a b", "a\tb", "a\nb", "a\x01" "b"})
        EXPECT_FALSE(SaleWireValue::isIdentifier(broken, 1, 200)) << broken;
}

TEST(SaleWireValue, MatchTakesTheOneReadingPresent)
{
    using Reading = std::optional<int>;
    EXPECT_EQ(SaleWireValue::match(Reading(), Reading()), std::nullopt);
    EXPECT_EQ(SaleWireValue::match(Reading(5), Reading()), 5);
    EXPECT_EQ(SaleWireValue::match(Reading(), Reading(7)), 7);
    EXPECT_EQ(SaleWireValue::match(Reading(5), Reading(5)), 5);
    // Two readings may both be present only if they agree; 5 against 7 is an error, with neither
    // side preferred.
    EXPECT_EQ(failure([] { SaleWireValue::match(Reading(5), Reading(7)); }), Case::invalidQuote);
}

TEST(SaleWireMoney, SumsAndPesos)
{
    const int64_t most = SaleWireMoney::kLargest;
    EXPECT_EQ(SaleWireMoney::sum({}), 0);
    EXPECT_EQ(SaleWireMoney::sum({most}), most);
    // Each amount here is acceptable alone; only the total passes the bound, by one cent.
    EXPECT_EQ(failure([&] { SaleWireMoney::sum({most, 1}); }), Case::invalidQuote);
    EXPECT_EQ(failure([] { SaleWireMoney::sum({-1}); }), Case::invalidQuote);

    // The parse result is dereferenced unchecked, so add only texts that ZeltoDecimal can parse.
    const auto pesos = [](const char* text) { return *ZeltoDecimal::parse(text); };
    EXPECT_EQ(SaleWireMoney::cents(pesos("0.01")), 1);
    EXPECT_EQ(SaleWireMoney::cents(pesos("10000000000")), most);
    // In turn: a fraction of a cent (1234.5), one cent above the bound, a negative amount, and a
    // value far beyond int64_t.
    for (const char* refused : {"12.345", "10000000000.01", "-0.01", "1e30"})
        EXPECT_EQ(failure([&] { SaleWireMoney::cents(pesos(refused)); }), Case::unverifiedReceipt) << refused;
}

TEST(SaleWireMoney, ReadsIntegersAndDigitStrings)
{
    struct Row {
        const char* json;
        std::optional<int64_t> cents;
        // Without cents: true for invalidQuote, false for a decoding failure.
        bool invalidQuote = false;
    };
    // Digit strings may carry leading zeros, but no sign, space or point. A JSON number must be
    // written as an integer, so 1.0 is refused although its value is whole.
    const Row rows[] = {
        {"125", 125},
        {"0", 0},
        {"1000000000000", 1'000'000'000'000},
        {R"("000125")", 125},
        {R"("1000000000000")", 1'000'000'000'000},
        {R"("1000000000001")", std::nullopt, true},
        {R"("10000000000000")", std::nullopt, true},
        {R"("")", std::nullopt, true},
        {R"("-1")", std::nullopt, true},
        {R"("+1")", std::nullopt, true},
        {R"("12.5")", std::nullopt, true},
        {R"(" 12")", std::nullopt, true},
        {"12.5", std::nullopt},
        {"1.0", std::nullopt},
        {"-1", std::nullopt},
        {"1000000000001", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        const JsonValue json = parseJson(row.json);
        // This asks whether cents are present, not whether they are nonzero, so the "0" row is
        // checked as a success.
        if (row.cents) {
            EXPECT_EQ(ZeltoConnectedJson::fromJson<SaleWireMoney>(json).value, *row.cents);
        } else if (row.invalidQuote) {
            EXPECT_EQ(failure([&] { ZeltoConnectedJson::fromJson<SaleWireMoney>(json); }), Case::invalidQuote);
        } else {
            EXPECT_THROW(ZeltoConnectedJson::fromJson<SaleWireMoney>(json), JsonError);
        }
    }
}

}  // namespace
