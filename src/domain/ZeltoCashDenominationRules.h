#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "domain/ZeltoCashDenomination.h"

// Checks of a cash count by denomination.
namespace ZeltoCashDenominationRules {

// The accepted notes and coins, in cents, highest first.
inline constexpr std::array<int64_t, 11> kDenominations{100'000, 50'000, 20'000, 10'000, 5'000, 2'000,
                                                        1'000,   500,    200,    100,    50};

// The largest quantity one row may count.
inline constexpr int64_t kLargestQuantity = 1'000'000;

// A typed row: 1 to 7 ASCII digits (leading zeros allowed, no sign or
// blank) worth at most a million; nothing otherwise, an empty field too.
std::optional<int64_t> quantity(const QString& text);

// The total of a count in cents. Throws ZeltoError::invalid for a count of
// no rows or more than eleven, an unknown denomination, a quantity outside
// 0 to 1 000 000, a repeated denomination or a total above 10^12 cents.
int64_t total(const std::vector<ZeltoCashDenomination>& count);

}  // namespace ZeltoCashDenominationRules
