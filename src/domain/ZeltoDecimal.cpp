/*
 * Holds a decimal number exactly, as a sign, a run of digits and a power of ten, and parses,
 * prints, scales, shifts and compares it without floating point. parse strips the zeros at both
 * ends, so 1.50 becomes digits 15 with exponent −1, and an empty run stands for zero. The
 * comparison relies on that form, and shifted keeps it by changing the exponent alone.
 */
#include "domain/ZeltoDecimal.h"

#include <algorithm>

std::optional<ZeltoDecimal> ZeltoDecimal::parse(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    // False at the end of the text too, so callers need no bounds test of their own.
    auto isDigit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    ZeltoDecimal value;
    if (i < n && text[i] == '-') {
        value.m_negative = true;
        ++i;
    }
    if (!isDigit(i))
        return std::nullopt;
    std::string digits;
    int64_t exponent = 0;
    // A leading 0 must be the whole integer part: "007" leaves "07" unread and is refused at the
    // end.
    if (text[i] == '0') {
        ++i;
    } else {
        while (isDigit(i))
            digits.push_back(text[i++]);
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i)) {
            digits.push_back(text[i++]);
            // Fraction digits join the same run and lower the exponent: "12.05" gives 1205 and −2.
            --exponent;
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (!isDigit(i))
            return std::nullopt;
        int64_t written = 0;
        while (isDigit(i)) {
            // Saturates: anything this large is refused below anyway.
            if (written < 1'000'000)
                written = written * 10 + (text[i] - '0');
            ++i;
        }
        exponent += negativeExponent ? -written : written;
    }
    if (i != n)
        return std::nullopt;

    // Zero leaves before the limits are checked and drops its sign and exponent, so "-0.00" and
    // "0e99" give the same value.
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return ZeltoDecimal();
    digits.erase(0, first);
    // Ends because a non-zero digit is known to remain; "1200" becomes 12 with exponent 2.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    // Checked after the stripping, so zeros at either end do not count against kMaxDigits.
    if (digits.size() > kMaxDigits || exponent < kMinExponent || exponent > kMaxExponent)
        return std::nullopt;
    value.m_digits = std::move(digits);
    value.m_exponent = int(exponent);
    return value;
}

std::string ZeltoDecimal::toString() const
{
    if (m_digits.empty())
        return "0";
    std::string text = m_negative ? "-" : "";
    if (m_exponent >= 0) {
        text += m_digits;
        text.append(size_t(m_exponent), '0');
        return text;
    }
    const size_t fraction = size_t(-m_exponent);
    // No digit falls before the point: 5 with exponent −3 needs two zeros and prints "0.005".
    if (fraction >= m_digits.size()) {
        text += "0.";
        text.append(fraction - m_digits.size(), '0');
        text += m_digits;
    } else {
        text.append(m_digits, 0, m_digits.size() - fraction);
        text += '.';
        text.append(m_digits, m_digits.size() - fraction, std::string::npos);
    }
    return text;
}

std::optional<int64_t> ZeltoDecimal::scaledRounded(int decimals) const
{
    const int64_t exponent = int64_t(m_exponent) + decimals;
    std::string whole;
    bool roundUp = false;
    if (exponent >= 0) {
        // More than 19 digits cannot fit; checked before the zeros are made.
        if (m_digits.size() + size_t(exponent) > 19)
            return std::nullopt;
        whole = m_digits + std::string(size_t(exponent), '0');
    } else {
        // The number of digits cut off. If none remain, whole stays empty and counts as 0: to 0
        // decimals, 0.5 still rounds up to 1, while 0.05 gives 0.
        const size_t fraction = size_t(-exponent);
        if (fraction < m_digits.size())
            whole = m_digits.substr(0, m_digits.size() - fraction);
        // The first digit after the point decides; it is a zero when the
        // number has fewer digits than the point is shifted.
        const size_t first = m_digits.size() >= fraction ? m_digits.size() - fraction : std::string::npos;
        roundUp = first != std::string::npos && m_digits[first] >= '5';
    }
    if (whole.size() > 19)
        return std::nullopt;
    // Nineteen digits stay below 10^19, which an unsigned 64-bit integer holds, so the loop cannot
    // wrap.
    uint64_t magnitude = 0;
    for (const char digit : whole)
        magnitude = magnitude * 10 + uint64_t(digit - '0');
    if (whole.size() == 19 && whole > "9223372036854775807")
        return std::nullopt;
    if (roundUp)
        ++magnitude;
    // Tested again because rounding up may have passed the limit by one. The lowest int64_t is
    // refused as well, its magnitude being above INT64_MAX.
    if (magnitude > uint64_t(INT64_MAX))
        return std::nullopt;
    return m_negative ? -int64_t(magnitude) : int64_t(magnitude);
}

std::optional<ZeltoDecimal> ZeltoDecimal::shifted(int places) const
{
    // Zero stays zero under any shift, so the exponent limits do not apply to it.
    if (m_digits.empty())
        return *this;
    const int64_t exponent = int64_t(m_exponent) + places;
    if (exponent < kMinExponent || exponent > kMaxExponent)
        return std::nullopt;
    ZeltoDecimal value = *this;
    value.m_exponent = int(exponent);
    return value;
}

std::strong_ordering ZeltoDecimal::operator<=>(const ZeltoDecimal& other) const
{
    if (m_negative != other.m_negative)
        return m_negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // Compared as magnitudes, then turned round for negative numbers.
    const auto magnitude = [&]() -> std::strong_ordering {
        // Zero has no digits, so it sorts below every other magnitude and equals another zero.
        if (m_digits.empty() || other.m_digits.empty())
            return m_digits.size() <=> other.m_digits.size();
        // The power of ten of the leading digit decides first.
        const int64_t lead = int64_t(m_exponent) + int64_t(m_digits.size());
        const int64_t otherLead = int64_t(other.m_exponent) + int64_t(other.m_digits.size());
        // 950 is 95 with exponent 1, lead 3; 1200 is 12 with exponent 2, lead 4. So 950 is
        // smaller, although its first digit is larger.
        if (lead != otherLead)
            return lead <=> otherLead;
        // Same leading power: digit by digit, a shorter run padded with zeros.
        const size_t length = std::max(m_digits.size(), other.m_digits.size());
        for (size_t i = 0; i < length; ++i) {
            const char a = i < m_digits.size() ? m_digits[i] : '0';
            const char b = i < other.m_digits.size() ? other.m_digits[i] : '0';
            if (a != b)
                return a <=> b;
        }
        return std::strong_ordering::equal;
    }();
    if (!m_negative || magnitude == std::strong_ordering::equal)
        return magnitude;
    // Both numbers are negative here: for −12 against −5 the magnitude is greater, so the result
    // is less.
    return magnitude == std::strong_ordering::less ? std::strong_ordering::greater : std::strong_ordering::less;
}
