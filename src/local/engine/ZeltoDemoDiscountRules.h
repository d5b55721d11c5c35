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

// Throws ZeltoError::invalid when minutes, maximum or a role limit is out of
// bounds.
void validate(const ZeltoDemoDiscountPolicy& policy);

// The fingerprint of `order`: id, customer, discount and the lines sorted by
// product id.
ZeltoDemoDiscountApproval::OrderKey orderKey(const ZeltoOrder& order);

}  // namespace ZeltoDemoDiscountRules
