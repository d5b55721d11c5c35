#pragma once

#include <cstdint>
#include <vector>

#include "connected/session/ZeltoConnectedJson.h"

// The one discount a working order may carry: a fixed amount in cents or a
// rate in basis points (10 000 = 100 %). The value itself is unbounded; the
// bounds apply when it is spread over the order's lines.
struct ZeltoConnectedOrderDiscount {
    enum class Kind { fixed, percent };

    Kind kind = Kind::fixed;
    int64_t value = 0;

    static ZeltoConnectedOrderDiscount fixed(int64_t cents) { return {Kind::fixed, cents}; }
    static ZeltoConnectedOrderDiscount percent(int64_t basisPoints) { return {Kind::percent, basisPoints}; }

    // The discount of each line, in line order, for the lines' amounts in
    // cents: whole cents by largest remainder, ties to the earlier line,
    // summing exactly to the order's discount and never above a line's
    // amount. Throws ZeltoConnectedSaleWireError::invalidItems for an amount
    // outside 0…2^31−1, a rate outside 0…10 000 or a negative fixed amount
    // (an order whose amounts are all 0 returns zeros before looking).
    std::vector<int64_t> shares(const std::vector<int64_t>& amounts) const;

    bool operator==(const ZeltoConnectedOrderDiscount&) const = default;
};

// {"fixed":{"_0":2500}} or {"percent":{"_0":1500}}.
JsonValue toJson(const ZeltoConnectedOrderDiscount& discount);

// Exactly one of "fixed" and "percent" (other members ignored), with an
// integer "_0"; no range test. Throws JsonError otherwise.
template <>
ZeltoConnectedOrderDiscount ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDiscount>(const JsonValue& json);
