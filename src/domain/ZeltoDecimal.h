#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An exact base-10 number of up to 38 significant digits, as product measures
// are kept. Held normalised, so equal numbers compare equal whatever text
// they were read from ("1.50" and "1.5").
class ZeltoDecimal {
public:
    static constexpr size_t kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    ZeltoDecimal() = default;

    // Reads a JSON number text ("-12.5", "1e3"); nothing when the text is not
    // a number or needs more digits or a larger exponent than a decimal holds.
    static std::optional<ZeltoDecimal> parse(std::string_view text);

    // Plain decimal text without exponent ("12.5", "-0.003", "1500").
    std::string toString() const;

    // The number times 10^decimals, rounded to the nearest whole number with
    // an exact half going away from zero ("12.345", 2 -> 1235); nothing when
    // that does not fit in 64 bits.
    std::optional<int64_t> scaledRounded(int decimals) const;

    // The number times 10^places, exactly; nothing when the result needs a
    // larger or smaller exponent than a decimal holds.
    std::optional<ZeltoDecimal> shifted(int places) const;

    bool isZero() const { return m_digits.empty(); }
    bool isNegative() const { return m_negative; }
    // True when the number has no fractional part.
    bool isInteger() const { return m_digits.empty() || m_exponent >= 0; }

    bool operator==(const ZeltoDecimal&) const = default;
    // By numeric value.
    std::strong_ordering operator<=>(const ZeltoDecimal& other) const;

private:
    bool m_negative = false;
    std::string m_digits;  // significant digits, no leading or trailing zeros
    int m_exponent = 0;    // power of ten of the last digit
};
