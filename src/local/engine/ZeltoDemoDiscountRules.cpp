/*
 * Measures an order's discount in basis points of its gross and judges it against a role's limit
 * and the policy's maximum. evaluate() gives the outcome from the order alone, and standing() adds
 * whether a live approval matches the order's present contents through orderKey(). validate()
 * checks the ranges of the policy itself.
 */
#include "local/engine/ZeltoDemoDiscountRules.h"

#include <algorithm>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"

namespace ZeltoDemoDiscountRules {

int64_t basisPoints(const ZeltoOrder& order)
{
    // An override above the list price is no discount: the gross takes the
    // higher of the two, so it raises the gross and the total alike.
    int64_t gross = 0;
    for (const ZeltoOrderLine& line : order.lines)
        gross += std::max(line.product.priceCents, line.unitCents()) * line.quantity;
    // Also keeps the division below from meeting a zero gross.
    if (order.lines.empty() || gross <= 0)
        return 0;

    const int64_t total = ZeltoTotals(order).totalCents();
    // A total above the gross counts as no discount, not a negative one.
    const int64_t discount = std::max<int64_t>(gross - total, 0);

    // D × 10 000 can pass 64 bits for the largest orders the rules accept.
    const __int128 scaled = static_cast<__int128>(discount) * 10'000;
    const __int128 quotient = scaled / gross;
    const __int128 remainder = scaled - quotient * gross;
    // Rounds half up: 2 cents off a gross of 3 give 20,000 / 3 = 6666 with remainder 2, and since
    // 4 >= 3 the result is 6667.
    return static_cast<int64_t>(quotient) + (2 * remainder >= gross ? 1 : 0);
}

// A role without an entry gets 0, and a limit above the maximum is cut to it, which evaluate()
// relies on to test the own limit first.
int64_t ownLimit(const ZeltoDemoDiscountPolicy& policy, ZeltoDemoOperatorRole role)
{
    const auto found = policy.limits.find(QString::fromLatin1(rawValue(role)));
    return std::min(found == policy.limits.end() ? 0 : found->second, policy.maximum);
}

Outcome evaluate(const ZeltoDemoDiscountPolicy& policy, const ZeltoOrder& order, ZeltoDemoOperatorRole role)
{
    if (!policy.enabled)
        return Outcome::allowed;
    const int64_t given = basisPoints(order);
    if (given <= ownLimit(policy, role))
        return Outcome::allowed;
    // With an own limit of 500 and a maximum of 1000, 500 is allowed, 501 to 1000 need approval
    // and 1001 is blocked.
    if (given <= policy.maximum)
        return Outcome::approvalRequired;
    return Outcome::blocked;
}

Standing standing(const ZeltoDemoDiscountPolicy& policy, const ZeltoOrder& order, ZeltoDemoOperatorRole role,
                  const std::vector<ZeltoDemoDiscountApproval>& approvals, ZeltoDate now)
{
    Standing judged{evaluate(policy, order, role), basisPoints(order), ownLimit(policy, role), policy.maximum,
                    Standing::Approval::none};
    const ZeltoDemoDiscountApproval::OrderKey key = orderKey(order);
    for (const ZeltoDemoDiscountApproval& approval : approvals) {
        // An approval expiring exactly at `now` no longer counts.
        if (approval.order != key || !(approval.expiresAt > now))
            continue;
        // Approved wins over pending whatever the order of the list.
        if (approval.status == ZeltoDemoDiscountApproval::Status::approved)
            judged.approval = Standing::Approval::approved;
        else if (approval.status == ZeltoDemoDiscountApproval::Status::pending
                 && judged.approval == Standing::Approval::none)
            judged.approval = Standing::Approval::pending;
    }
    return judged;
}

QString overMaximum(const ZeltoDemoDiscountPolicy& policy)
{
    return QStringLiteral("El descuento supera el máximo permitido (%1).").arg(ZeltoMoney::percentText(policy.maximum));
}

void validate(const ZeltoDemoDiscountPolicy& policy)
{
    const auto within = [](int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; };
    bool valid = within(policy.minutes, 2, 120) && within(policy.maximum, 0, 10'000);
    // Limits aren't compared with the maximum here; ownLimit() caps them.
    for (const auto& [role, limit] : policy.limits)
        valid = valid && within(limit, 0, 10'000);
    if (!valid)
        throw ZeltoError::invalid(QStringLiteral("Revisa el máximo, los límites por rol y la vigencia del descuento."));
}

ZeltoDemoDiscountApproval::OrderKey orderKey(const ZeltoOrder& order)
{
    ZeltoDemoDiscountApproval::OrderKey key;
    key.orderID = order.id;
    key.customerID = order.customer.id;
    key.discount = order.discount;
    key.lines.reserve(order.lines.size());
    for (const ZeltoOrderLine& line : order.lines)
        key.lines.push_back({line.product.id, line.product.sku, line.unitCents(), line.product.priceCents,
                             line.quantity, line.product.taxBasisPoints});
    // Sorted by product id so that rearranging different products keeps the key equal; lines
    // sharing an id stay in their relative order.
    std::stable_sort(key.lines.begin(), key.lines.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    return key;
}

}  // namespace ZeltoDemoDiscountRules
