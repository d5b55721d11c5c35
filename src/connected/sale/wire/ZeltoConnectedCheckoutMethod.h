#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "domain/ZeltoJsonRecord.h"

// How the cashier paid a connected sale.
enum class ZeltoConnectedCheckoutMethod { cash, card, transfer, mixed, cod, credit };

// "cash", "card", "transfer", "mixed", "cod", "credit".
std::string_view rawValue(ZeltoConnectedCheckoutMethod method);
// Exact, case-sensitive.
template <> std::optional<ZeltoConnectedCheckoutMethod> fromRaw<ZeltoConnectedCheckoutMethod>(std::string_view raw);

namespace ZeltoConnectedCheckoutMethods {

constexpr std::array<ZeltoConnectedCheckoutMethod, 6> allCases{
    ZeltoConnectedCheckoutMethod::cash,  ZeltoConnectedCheckoutMethod::card, ZeltoConnectedCheckoutMethod::transfer,
    ZeltoConnectedCheckoutMethod::mixed, ZeltoConnectedCheckoutMethod::cod,  ZeltoConnectedCheckoutMethod::credit};

}  // namespace ZeltoConnectedCheckoutMethods
