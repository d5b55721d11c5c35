#pragma once

#include "domain/ZeltoDemoDiscountApproval.h"
#include "domain/ZeltoDemoDiscountPolicy.h"
#include "domain/ZeltoOrder.h"

// The demonstration's discount authorisation: how an order's discount is
// judged against the policy, the bounds a stored policy must keep, and the
// fingerprint that binds an approval to one exact order.
namespace ZeltoDemoDiscountRules {

// In this order: within the role's limit (or nothing to judge), above it but
// within the policy's maximum, above the maximum.
enum class Outcome { allowed, approvalRequired, blocked };

// The discount of `order` (list prices against what it charges) in basis
// points, rounded half up, classified for `role`.
Outcome evaluate(const ZeltoDemoDiscountPolicy& policy, const ZeltoOrder& order, ZeltoDemoOperatorRole role);

// The discount of `order` in basis points, as evaluate() judges it; 0 for
// an order without lines.
int64_t basisPoints(const ZeltoOrder& order);
// What `role` may give without approval: its limit, never above the maximum.
int64_t ownLimit(const ZeltoDemoDiscountPolicy& policy, ZeltoDemoOperatorRole role);

// An order's discount as the order panel marks it: its outcome, the
// figures it was judged by, and where its approval stands now.
struct Standing {
    enum class Approval { none, pending, approved };
    Outcome outcome = Outcome::allowed;
    int64_t basisPoints = 0;
    int64_t ownLimit = 0;
    int64_t maximum = 0;
    Approval approval = Approval::none;
    bool operator==(const Standing&) const = default;
};
Standing standing(const ZeltoDemoDiscountPolicy& policy, const ZeltoOrder& order, ZeltoDemoOperatorRole role,
                  const std::vector<ZeltoDemoDiscountApproval>& approvals, ZeltoDate now);

// The refusal of a discount above the policy's maximum, naming it.
QString overMaximum(const ZeltoDemoDiscountPolicy& policy);

// Throws ZeltoError::invalid when minutes, maximum or a role limit is out of
// bounds.
void validate(const ZeltoDemoDiscountPolicy& policy);

// The fingerprint of `order`: id, customer, discount and the lines sorted by
// product id.
ZeltoDemoDiscountApproval::OrderKey orderKey(const ZeltoOrder& order);

}  // namespace ZeltoDemoDiscountRules
