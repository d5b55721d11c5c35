#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// Amounts as a cashier types them at the checkout: what ZeltoMoney::cents
// reads, optionally after a "$" and with commas between thousands, as the
// amounts the register shows are written ("1,500.50", "$500", "$ 1,500").
namespace ZeltoTypedAmount {

// The cents of `text`, or nothing when it is no such amount.
std::optional<int64_t> cents(const QString& text);

// The cash received of a single cash payment: its cents, or
// ZeltoError::invalid saying what is wrong with the text.
int64_t cashReceived(const QString& text);

}  // namespace ZeltoTypedAmount
