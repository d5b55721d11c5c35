/*
 * Converts payment methods to their wire texts and back through one table.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutMethod.h"

namespace {

// Indexed by the enum's value, so both must keep the same order.
constexpr std::array<std::string_view, 6> kRaws{"cash", "card", "transfer", "mixed", "cod", "credit"};

}  // namespace

std::string_view rawValue(ZeltoConnectedCheckoutMethod method)
{
    return kRaws[size_t(method)];
}

template <> std::optional<ZeltoConnectedCheckoutMethod> fromRaw<ZeltoConnectedCheckoutMethod>(std::string_view raw)
{
    return rawLookup<ZeltoConnectedCheckoutMethod>(kRaws, raw);
}
