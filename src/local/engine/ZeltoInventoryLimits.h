#pragma once

#include "domain/ZeltoInventoryMovement.h"

// Rules of manual stock movements.
namespace ZeltoInventoryLimits {

constexpr int64_t kMaxStock = 1'000'000'000;

// The input with its reason trimmed, or ZeltoError::invalid (product id 1 to
// 128 units, quantity 1 to 10^9, reason 3 to 500 units, a unit cost only on
// an entry and within 0 to 10^9 cents).
ZeltoInventoryMovementInput validated(const ZeltoInventoryMovementInput& input);
// +quantity for an entry, −quantity for an exit.
int64_t delta(const ZeltoInventoryMovementInput& input);
// Unit cost after an entry: (B × oldCost + quantity × unitCost) / (B +
// quantity) with B the stock before when positive, else 0; rounded to whole
// cents, halves away from zero.
int64_t weightedCost(int64_t before, int64_t oldCost, int64_t quantity, int64_t unitCost);

}  // namespace ZeltoInventoryLimits
