/*
 * Converts tenders to their wire texts and back through one table.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutTender.h"

namespace {

// Follows the tender enum's order, where credit is 3, not 5 as among the methods.
constexpr std::array<std::string_view, 4> kTenderRaws{"cash", "card", "transfer", "credit"};

}  // namespace

std::string_view rawValue(ZeltoConnectedCheckoutTender tender)
{
    return kTenderRaws[size_t(tender)];
}

template <> std::optional<ZeltoConnectedCheckoutTender> fromRaw<ZeltoConnectedCheckoutTender>(std::string_view raw)
{
    return rawLookup<ZeltoConnectedCheckoutTender>(kTenderRaws, raw);
}
