#pragma once

#include <cstdint>
#include <vector>

#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"

// An amount the service sends in a quote reply or an order read-back, in
// cents, always within 0…10^12 once read.
struct SaleWireMoney {
    static constexpr int64_t kLargest = 1'000'000'000'000;

    int64_t value = 0;

    static bool valid(int64_t cents) { return cents >= 0 && cents <= kLargest; }
    // Adds in order; every value and every running total must be valid
    // money, else invalidQuote. No values add up to 0.
    static int64_t sum(const std::vector<int64_t>& values);
    // Pesos to cents, exact: unverifiedReceipt for more than two decimals or
    // a result outside 0…10^12.
    static int64_t cents(const ZeltoDecimal& amount);
    // Cents as the exact pesos the create body writes (1250 → 12.5).
    static ZeltoDecimal amount(int64_t cents);

    bool operator==(const SaleWireMoney&) const = default;
};

// A JSON integer that is valid money, or a string of 1 to 13 ASCII digits
// (invalidQuote when it is not valid money). Any other value (12.5, true, a
// negative or too large integer) throws JsonError.
template <>
SaleWireMoney ZeltoConnectedJson::fromJson<SaleWireMoney>(const JsonValue& json);
