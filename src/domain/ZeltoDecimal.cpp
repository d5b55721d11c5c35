#include "domain/ZeltoDecimal.h"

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
