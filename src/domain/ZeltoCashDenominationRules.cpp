/*
 * Turns a typed quantity into a number and adds up a cash count, both under the cap of
 * kLargestQuantity. A bad text yields nothing, while a bad count throws; total checks every row
 * itself and does not rely on quantity having been called.
 */
#include "domain/ZeltoCashDenominationRules.h"

#include <algorithm>
#include <set>

#include "domain/ZeltoError.h"

namespace ZeltoCashDenominationRules {

std::optional<int64_t> quantity(const QString& text)
{
    // A QChar outside ASCII is refused below, so seven units are seven bytes.
    if (text.isEmpty() || text.size() > 7)
        return std::nullopt;
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Seven digits reach 9 999 999 at most, so the cap can wait until after the loop;
        // "0000012" gives 12.
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > kLargestQuantity)
        return std::nullopt;
    return value;
}

int64_t total(const std::vector<ZeltoCashDenomination>& count)
{
    if (count.empty() || count.size() > kDenominations.size())
        throw ZeltoError::invalid(QStringLiteral("Revisa las denominaciones del conteo."));
    std::set<int64_t> seen;
    int64_t sum = 0;
    for (const ZeltoCashDenomination& row : count) {
        const bool known = std::find(kDenominations.begin(), kDenominations.end(), row.denominationCents)
                           != kDenominations.end();
        if (!known || row.quantity < 0 || row.quantity > kLargestQuantity)
            throw ZeltoError::invalid(QStringLiteral("Revisa la denominación y su cantidad."));
        // insert reports false for a value already in the set, so two rows of 500 are refused, not
        // merged.
        if (!seen.insert(row.denominationCents).second)
            throw ZeltoError::invalid(QStringLiteral("La denominación está duplicada."));
        // At most 11 rows of 100 000 cents × 1 000 000: far inside 64 bits.
        sum += row.denominationCents * row.quantity;
    }
    if (sum > 1'000'000'000'000)
        throw ZeltoError::invalid(QStringLiteral("El conteo excede el importe permitido."));
    return sum;
}

}  // namespace ZeltoCashDenominationRules
