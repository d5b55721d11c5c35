#pragma once

#include <array>
#include <optional>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The sections of a register window, in the order every list of them uses.
// `register_` is the selling section (the name alone is a C++ keyword).
enum class ZeltoSection { register_, sales, cash, inventory, customers, support };

// "register", "sales", "cash", "inventory", "customers", "support".
std::string_view rawValue(ZeltoSection section);
// Exactly one of the raw values, case-sensitive; anything else gives nothing.
template <> std::optional<ZeltoSection> fromRaw<ZeltoSection>(std::string_view raw);

namespace ZeltoSections {

constexpr std::array<ZeltoSection, 6> allCases{ZeltoSection::register_, ZeltoSection::sales,
                                               ZeltoSection::cash,      ZeltoSection::inventory,
                                               ZeltoSection::customers, ZeltoSection::support};

// "Vender", "Ventas", "Caja", "Inventario", "Clientes", "Ayuda".
QString title(ZeltoSection section);
// The symbol beside the title: "cart", "clock.arrow.circlepath",
// "wallet.bifold", "shippingbox", "person.2", "lifepreserver".
QString symbol(ZeltoSection section);

}  // namespace ZeltoSections
