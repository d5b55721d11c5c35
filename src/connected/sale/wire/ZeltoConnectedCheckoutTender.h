#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "domain/ZeltoJsonRecord.h"

// The tender of one payment part of a connected checkout.
enum class ZeltoConnectedCheckoutTender { cash, card, transfer, credit };

// "cash", "card", "transfer", "credit".
std::string_view rawValue(ZeltoConnectedCheckoutTender tender);
// Exact, case-sensitive.
template <> std::optional<ZeltoConnectedCheckoutTender> fromRaw<ZeltoConnectedCheckoutTender>(std::string_view raw);

namespace ZeltoConnectedCheckoutTenders {

constexpr std::array<ZeltoConnectedCheckoutTender, 4> allCases{
    ZeltoConnectedCheckoutTender::cash, ZeltoConnectedCheckoutTender::card, ZeltoConnectedCheckoutTender::transfer,
    ZeltoConnectedCheckoutTender::credit};

}  // namespace ZeltoConnectedCheckoutTenders
