/*
 * Turns a manual stock movement into the figures stock needs: a signed quantity and a new average
 * unit cost. The functions share no state. delta() and weightedCost() check nothing themselves, so
 * the limits hold only for an input that validated() returned.
 */
#include "local/engine/ZeltoInventoryLimits.h"

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoLocalText.h"

namespace ZeltoInventoryLimits {

ZeltoInventoryMovementInput validated(const ZeltoInventoryMovementInput& input)
{
    ZeltoInventoryMovementInput copy = input;
    copy.reason = ZeltoLocalText::trimmed(input.reason);
    if (copy.productID.isEmpty() || copy.productID.size() > 128 || copy.quantity < 1 || copy.quantity > kMaxStock
        || copy.reason.size() < 3 || copy.reason.size() > 500)
        throw ZeltoError::invalid(QStringLiteral("Revisa la cantidad entera y el motivo de 3 a 500 caracteres."));
    // An absent cost passes in either direction.
    if (copy.unitCostCents
        && (copy.direction == ZeltoInventoryDirection::outgoing || *copy.unitCostCents < 0
            || *copy.unitCostCents > 1'000'000'000))
        throw ZeltoError::invalid(QStringLiteral("Revisa el costo unitario de la entrada."));
    return copy;
}

int64_t delta(const ZeltoInventoryMovementInput& input)
{
    return input.direction == ZeltoInventoryDirection::incoming ? input.quantity : -input.quantity;
}

int64_t weightedCost(int64_t before, int64_t oldCost, int64_t quantity, int64_t unitCost)
{
    // B × oldCost reaches 10^21: the sum is formed in 128 bits.
    const __int128 base = before > 0 ? before : 0;
    // One unit at 100 plus one at 101 gives 201 / 2: quotient 100, remainder 1, and twice the
    // remainder reaches the divisor, so the cost is 101.
    const __int128 numerator = base * oldCost + static_cast<__int128>(quantity) * unitCost;
    // Above zero only while `quantity` is at least 1. With no stock before, the result is
    // `unitCost` itself.
    const __int128 divisor = base + quantity;
    __int128 quotient = numerator / divisor;
    const __int128 remainder = numerator % divisor;
    // Halves away from zero, for either sign of the numerator.
    if (remainder != 0 && 2 * (remainder < 0 ? -remainder : remainder) >= divisor)
        quotient += numerator < 0 ? -1 : 1;
    return static_cast<int64_t>(quotient);
}

}  // namespace ZeltoInventoryLimits
