#include "domain/ZeltoDecimal.h"

#include <algorithm>
#include <vector>

std::optional<ZeltoDecimal> ZeltoDecimal::parse(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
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

    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return ZeltoDecimal();
    digits.erase(0, first);
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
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
    uint64_t magnitude = 0;
    for (const char digit : whole)
        magnitude = magnitude * 10 + uint64_t(digit - '0');
    if (whole.size() == 19 && whole > "9223372036854775807")
        return std::nullopt;
    if (roundUp)
        ++magnitude;
    if (magnitude > uint64_t(INT64_MAX))
        return std::nullopt;
    return m_negative ? -int64_t(magnitude) : int64_t(magnitude);
}

std::optional<ZeltoDecimal> ZeltoDecimal::shifted(int places) const
{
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
        if (m_digits.empty() || other.m_digits.empty())
            return m_digits.size() <=> other.m_digits.size();
        // The power of ten of the leading digit decides first.
        const int64_t lead = int64_t(m_exponent) + int64_t(m_digits.size());
        const int64_t otherLead = int64_t(other.m_exponent) + int64_t(other.m_digits.size());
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
    return magnitude == std::strong_ordering::less ? std::strong_ordering::greater : std::strong_ordering::less;
}

namespace {

// Magnitudes as runs of decimal digits, most significant first; the runs
// stay short (at most a few hundred digits), so schoolbook arithmetic serves.

std::string stripped(std::string digits)
{
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

int compareMagnitudes(const std::string& a, const std::string& b)
{
    const std::string x = stripped(a), y = stripped(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

std::string addMagnitudes(const std::string& a, const std::string& b)
{
    std::string sum;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int digit = carry;
        if (i < a.size())
            digit += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            digit += b[b.size() - 1 - i] - '0';
        sum.push_back(char('0' + digit % 10));
        carry = digit / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// a - b for a >= b.
std::string subtractMagnitudes(const std::string& a, const std::string& b)
{
    std::string difference;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int digit = (a[a.size() - 1 - i] - '0') - borrow;
        if (i < b.size())
            digit -= b[b.size() - 1 - i] - '0';
        borrow = digit < 0 ? 1 : 0;
        difference.push_back(char('0' + (digit + 10) % 10));
    }
    std::reverse(difference.begin(), difference.end());
    return stripped(difference);
}

std::string multiplyMagnitudes(const std::string& a, const std::string& b)
{
    std::vector<int> product(a.size() + b.size(), 0);
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            product[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = product.size(); k-- > 1;) {
        product[k - 1] += product[k] / 10;
        product[k] %= 10;
    }
    std::string text;
    for (const int digit : product)
        text.push_back(char('0' + digit));
    return stripped(text);
}

}  // namespace

std::optional<ZeltoDecimal> ZeltoDecimal::rounded(bool negative, std::string digits, int64_t exponent)
{
    digits = stripped(std::move(digits));
    if (digits.empty())
        return ZeltoDecimal();
    if (digits.size() > kMaxDigits) {
        const size_t dropped = digits.size() - kMaxDigits;
        // Away from zero on a half: the first dropped digit alone decides.
        const bool up = digits[kMaxDigits] >= '5';
        digits.resize(kMaxDigits);
        exponent += int64_t(dropped);
        if (up)
            digits = addMagnitudes(digits, "1");
        if (digits.size() > kMaxDigits) {
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < kMinExponent || exponent > kMaxExponent)
        return std::nullopt;
    ZeltoDecimal value;
    value.m_negative = negative;
    value.m_digits = std::move(digits);
    value.m_exponent = int(exponent);
    return value;
}

std::optional<ZeltoDecimal> ZeltoDecimal::plus(const ZeltoDecimal& other) const
{
    if (isZero())
        return other;
    if (other.isZero())
        return *this;
    const int exponent = std::min(m_exponent, other.m_exponent);
    const std::string a = m_digits + std::string(size_t(m_exponent - exponent), '0');
    const std::string b = other.m_digits + std::string(size_t(other.m_exponent - exponent), '0');
    if (m_negative == other.m_negative)
        return rounded(m_negative, addMagnitudes(a, b), exponent);
    const int order = compareMagnitudes(a, b);
    if (order == 0)
        return ZeltoDecimal();
    return order > 0 ? rounded(m_negative, subtractMagnitudes(a, b), exponent)
                     : rounded(other.m_negative, subtractMagnitudes(b, a), exponent);
}

std::optional<ZeltoDecimal> ZeltoDecimal::times(const ZeltoDecimal& other) const
{
    if (isZero() || other.isZero())
        return ZeltoDecimal();
    return rounded(m_negative != other.m_negative, multiplyMagnitudes(m_digits, other.m_digits),
                   int64_t(m_exponent) + other.m_exponent);
}

std::optional<ZeltoDecimal> ZeltoDecimal::dividedBy(const ZeltoDecimal& other) const
{
    if (other.isZero())
        return std::nullopt;
    if (isZero())
        return ZeltoDecimal();
    // Enough zeros after the dividend that the quotient has one digit more
    // than is kept, which is the digit rounding looks at.
    const size_t padding = kMaxDigits + 1 + other.m_digits.size();
    const std::string dividend = m_digits + std::string(padding, '0');
    std::string quotient;
    std::string remainder;
    for (const char digit : dividend) {
        remainder = stripped(remainder + digit);
        int count = 0;
        while (compareMagnitudes(remainder, other.m_digits) >= 0) {
            remainder = subtractMagnitudes(remainder, other.m_digits);
            ++count;
        }
        quotient.push_back(char('0' + count));
    }
    return rounded(m_negative != other.m_negative, quotient,
                   int64_t(m_exponent) - int64_t(padding) - other.m_exponent);
}
