/*
 * Settles which currency an amount is shown in and what a line costs, falling back to MXN for a
 * code it cannot use and to nothing for an amount it cannot compute.
 */
#include "connected/sale/screen/ZeltoConnectedSaleMoney.h"

#include "domain/ZeltoMoney.h"

namespace ZeltoConnectedSaleMoney {

QString currencyCode(const std::optional<QString>& code)
{
    const QString fallback = QStringLiteral("MXN");
    if (!code)
        return fallback;
    // The length is checked after upper-casing, which can itself lengthen a text.
    const QString upper = code->toUpper();
    if (upper.size() != 3)
        return fallback;
    for (QChar c : upper)
        if (c < u'A' || c > u'Z')
            return fallback;
    return upper;
}

QString format(int64_t cents, const std::optional<QString>& code, const std::optional<QString>& localeIdentifier)
{
    return ZeltoMoney::formatted(cents, currencyCode(code), localeIdentifier);
}

std::optional<int64_t> lineAmount(const std::optional<int64_t>& lineTotalCents,
                                  const std::optional<int64_t>& unitPriceCents, int64_t quantity)
{
    if (lineTotalCents)
        return lineTotalCents;
    if (!unitPriceCents || *unitPriceCents < 0 || quantity < 1)
        return std::nullopt;
    int64_t product = 0;
    // Reports a product beyond 64 bits instead of running into undefined signed overflow; 1250
    // cents times 3 gives 3750.
    if (__builtin_mul_overflow(*unitPriceCents, quantity, &product))
        return std::nullopt;
    return product;
}

}  // namespace ZeltoConnectedSaleMoney
