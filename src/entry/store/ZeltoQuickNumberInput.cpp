/*
 * Reads typed text as a whole number from 1 to 9999 or refuses it. The two throwing readers share
 * one tolerant parser and differ in their message; scanQuantity does its own stricter check and
 * returns nothing on bad text.
 */
#include "entry/store/ZeltoQuickNumberInput.h"

#include <optional>

#include "domain/ZeltoError.h"

namespace {

bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

std::optional<int64_t> integer(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    // Zeros go before the length is measured: "00012" leaves "12" and gives 12, while "0000"
    // leaves nothing and is refused, which keeps zero out.
    while (begin < end && text[begin] == u'0')
        ++begin;
    const qsizetype length = end - begin;
    // Four digits at most also cap the value at 9999, so the sum below cannot overflow.
    if (length < 1 || length > 4)
        return std::nullopt;
    int64_t value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

namespace ZeltoQuickNumberInput {

int64_t number(const QString& text)
{
    if (const std::optional<int64_t> value = integer(text))
        return *value;
    throw ZeltoError::invalid(QStringLiteral("Escribe un número rápido del 1 al 9999."));
}

int64_t quantity(const QString& text)
{
    if (const std::optional<int64_t> value = integer(text))
        return *value;
    throw ZeltoError::invalid(QStringLiteral("Escribe una cantidad del 1 al 9999."));
}

std::optional<int64_t> scanQuantity(const QString& text)
{
    // Leading zeros count here: "0012" gives 12, but "00012" is refused.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int64_t value = text.toLongLong();
    if (value < 1)
        return std::nullopt;
    return value;
}

}  // namespace ZeltoQuickNumberInput
