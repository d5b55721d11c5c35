#include "platform/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Splits a valid JSON number into sign, all its significant digits and the
// power of ten of the last digit: "-12.50e1" -> {true, "125", 0}.
struct DecimalParts {
    bool negative = false;
    // Empty stands for zero, whatever exponent was written.
    std::string digits;
    int64_t exponent = 0;
};

DecimalParts decimalParts(std::string_view text)
{
    DecimalParts parts;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        parts.negative = true;
        ++i;
    }
    int64_t fractionDigits = 0;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            inFraction = true;
        } else if (c == 'e' || c == 'E') {
            ++i;
            bool expNegative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                expNegative = text[i] == '-';
                ++i;
            }
            int64_t exp = 0;
            for (; i < text.size(); ++i) {
                // Saturate: anything this large is out of every range we read.
                if (exp < 1'000'000'000)
                    exp = exp * 10 + (text[i] - '0');
            }
            parts.exponent = expNegative ? -exp : exp;
            break;
        } else {
            parts.digits.push_back(c);
            if (inFraction)
                ++fractionDigits;
        }
    }
    // For "-12.50e1" the digits are 1250 with two after the point, so the exponent becomes 1 - 2 =
    // -1; dropping the trailing zero below then leaves 125 and 0.
    parts.exponent -= fractionDigits;
    // Leading zeros carry nothing; trailing zeros move into the exponent.
    const auto firstNonZero = parts.digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        parts.digits.clear();
        parts.exponent = 0;
        return parts;
    }
    parts.digits.erase(0, firstNonZero);
    while (!parts.digits.empty() && parts.digits.back() == '0') {
        parts.digits.pop_back();
        ++parts.exponent;
    }
    return parts;
}

// Whether text is one JSON number, and whether it has an exponent.
struct NumberShape {
    bool valid = false;
    bool hasExponent = false;
};

NumberShape shapeOf(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    NumberShape shape;
    if (i < n && text[i] == '-')
        ++i;
    if (!digit(i))
        return shape;
    // A leading zero must stand alone: for "012" the scan stops after the 0, so i falls short of n
    // and the text is invalid.
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i))
            ++i;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digit(i))
            return shape;
        while (digit(i))
            ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        shape.hasExponent = true;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digit(i))
            return shape;
        while (digit(i))
            ++i;
    }
    shape.valid = i == n;
    return shape;
}

}  // namespace

namespace JsonNumber {

bool isValid(std::string_view text)
{
    return shapeOf(text).valid;
}

bool isReadable(std::string_view text)
{
    const NumberShape shape = shapeOf(text);
    if (!shape.valid)
        return false;
    // Without an exponent, fewer than 300 characters stay below 1e300.
    if (!shape.hasExponent && text.size() < 300)
        return true;
    return !std::isinf(toDouble(text));
}

bool isIntegerLiteral(std::string_view text)
{
    for (const char c : text)
        if (c == '.' || c == 'e' || c == 'E')
            return false;
    return true;
}

std::optional<int64_t> scaledInteger(std::string_view text, int decimals)
{
    const DecimalParts parts = decimalParts(text);
    // Zero is exact at any scale, so "0e-50" gives 0 before the exponent test could reject it.
    if (parts.digits.empty())
        return 0;
    const int64_t exponent = parts.exponent + decimals;
    // A negative exponent means digits would be lost: "12.345" with 2 decimals gives -3 + 2 = -1.
    // It is tested first because the cast to size_t would turn it into a huge number.
    if (exponent < 0 || parts.digits.size() + size_t(exponent) > 19)
        return std::nullopt;
    // At most 19 digits: fits in unsigned 64 bits, range checked below.
    uint64_t magnitude = 0;
    for (char c : parts.digits)
        magnitude = magnitude * 10 + uint64_t(c - '0');
    for (int64_t i = 0; i < exponent; ++i)
        magnitude *= 10;
    // The negative side reaches one further, to -9223372036854775808.
    const uint64_t limit = parts.negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                          : uint64_t(std::numeric_limits<int64_t>::max());
    if (magnitude > limit)
        return std::nullopt;
    // Negated while unsigned, where wrapping is defined; a magnitude of 2^63 has no positive
    // int64_t to negate.
    return parts.negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
}

double toDouble(std::string_view text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like strtod.
        const DecimalParts parts = decimalParts(text);
        // Digit count plus exponent places the decimal point: 1e400 gives 1 + 400 = 401, an
        // overflow; 1e-400 gives 1 - 400 = -399, an underflow.
        const bool huge = int64_t(parts.digits.size()) + parts.exponent > 0;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
        return parts.negative ? -value : value;
    }
    return value;
}

}  // namespace JsonNumber
