#include "local/engine/ZeltoScanInput.h"

#include "local/engine/ZeltoLocalText.h"

namespace {

bool allAsciiDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

}  // namespace

namespace ZeltoScanInput {

std::optional<int64_t> localFolio(const QString& text)
{
    const QString trimmed = ZeltoLocalText::trimmed(text);
    QStringView digits = trimmed;
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // Eighteen digits always fit in 64 bits; a longer text is no folio of ours.
    if (!allAsciiDigits(digits) || digits.size() > 18)
        return std::nullopt;
    const int64_t number = digits.toLongLong();
    if (number < 1)
        return std::nullopt;
    return number;
}

}  // namespace ZeltoScanInput
