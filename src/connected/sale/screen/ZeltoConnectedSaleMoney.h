#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The order panel's amounts: the currency its money is shown in, the text of
// an amount, and the amounts it can compute itself before the service prices
// the order. Cents throughout; nothing goes through floating point.
namespace ZeltoConnectedSaleMoney {

// The given code upper-cased when that is exactly three ASCII capitals A to
// Z; "MXN" otherwise (no code, another length, any other character).
QString currencyCode(const std::optional<QString>& code);

// `cents` in the currency of currencyCode(code), with two decimals, in the
// locale named by `localeIdentifier` (the money locale es_MX when absent).
QString format(int64_t cents, const std::optional<QString>& code, const std::optional<QString>& localeIdentifier);

// A line's amount: its total when the service gave one, else its unit price
// times its quantity, which needs a price of at least 0, a quantity of at
// least 1 and a product within 64 bits. Nothing otherwise: no amount is
// better than a wrong one.
std::optional<int64_t> lineAmount(const std::optional<int64_t>& lineTotalCents,
                                  const std::optional<int64_t>& unitPriceCents, int64_t quantity);

}  // namespace ZeltoConnectedSaleMoney
