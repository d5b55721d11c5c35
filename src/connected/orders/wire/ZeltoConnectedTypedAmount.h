#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// An amount the cashier types on the connected screens of payments on
// account: trimmed, "," read as ".", 1 to 11 whole digits and at most two
// decimals ("12." passes), at most 10^12 cents. Wider than the shared money
// parsing of typed amounts, which takes nine whole digits.
namespace ZeltoConnectedTypedAmount {

// Nothing for any other text.
std::optional<int64_t> cents(const QString& text);

}  // namespace ZeltoConnectedTypedAmount
