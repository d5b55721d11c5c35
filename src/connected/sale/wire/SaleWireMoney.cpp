/*
 * Reads, adds and converts amounts held as whole cents in an int64_t. The JSON reader, sum and
 * cents apply the same range test, and the kind of failure tells a caller what was wrong:
 * JsonError for a JSON value of the wrong form, invalidQuote for a bad digit string or sum,
 * unverifiedReceipt for a decimal without valid cents. amount goes the other way and tests
 * nothing.
 */
#include "connected/sale/wire/SaleWireMoney.h"

#include <algorithm>

#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

[[noreturn]] void fail(ZeltoConnectedSaleWireError::Case kind)
{
    throw ZeltoConnectedSaleWireError(kind);
}

}  // namespace

int64_t SaleWireMoney::sum(const std::vector<int64_t>& values)
{
    int64_t total = 0;
    for (const int64_t value : values) {
        // Both within 0…10^12, so the addition cannot overflow.
        if (!valid(value) || total + value > kLargest)
            fail(ZeltoConnectedSaleWireError::Case::invalidQuote);
        total += value;
    }
    return total;
}

int64_t SaleWireMoney::cents(const ZeltoDecimal& amount)
{
    // Going through the decimal's text avoids binary rounding: 12.5 gives 1250, while 12.345 has
    // no whole cents and is refused.
    const auto scaled = JsonValue::number(amount.toString()).scaledInteger(2);
    if (!scaled || !valid(*scaled))
        fail(ZeltoConnectedSaleWireError::Case::unverifiedReceipt);
    return *scaled;
}

ZeltoDecimal SaleWireMoney::amount(int64_t cents)
{
    // An integer with a decimal exponent is always within what a decimal holds.
    return *ZeltoDecimal::parse(std::to_string(cents) + "e-2");
}

template <>
SaleWireMoney ZeltoConnectedJson::fromJson<SaleWireMoney>(const JsonValue& json)
{
    if (json.isNumber()) {
        const auto cents = json.isIntegerLiteral() ? json.exactInteger() : std::nullopt;
        if (!cents || !SaleWireMoney::valid(*cents))
            throw JsonError("money: expected whole cents within 0…10^12");
        return {*cents};
    }
    if (!json.isString())
        throw JsonError("money: expected an integer or a digit string");
    const std::string& text = json.string();
    // 10^12 has 13 digits, so whatever passes fits an int64_t and stoll cannot throw. The range
    // test below is still needed: 9999999999999 passes here and fails there.
    if (text.empty() || text.size() > 13 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        fail(ZeltoConnectedSaleWireError::Case::invalidQuote);
    const int64_t cents = std::stoll(text);
    if (!SaleWireMoney::valid(cents))
        fail(ZeltoConnectedSaleWireError::Case::invalidQuote);
    return {cents};
}
