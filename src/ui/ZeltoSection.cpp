/*
 * Translates a section to its raw text, its symbol name and its Spanish title, and raw text back
 * to a section. Both raw directions share one table, while the titles and symbols come from
 * separate switches, so a new section needs an entry in all three places.
 */
#include "ui/ZeltoSection.h"

namespace {

// Indexed by the enum's numeric value, so the order must follow the enumerators: `inventory` is 3
// and finds "inventory".
constexpr std::array<std::string_view, 6> kRawValues{"register", "sales", "cash", "inventory", "customers", "support"};

}  // namespace

std::string_view rawValue(ZeltoSection section)
{
    // The index is not checked, so the section must be one of the six enumerators.
    return kRawValues[size_t(section)];
}

template <> std::optional<ZeltoSection> fromRaw<ZeltoSection>(std::string_view raw)
{
    return rawLookup<ZeltoSection>(kRawValues, raw);
}

namespace ZeltoSections {

QString symbol(ZeltoSection section)
{
    switch (section) {
    case ZeltoSection::register_:
        return QStringLiteral("cart");
    case ZeltoSection::sales:
        return QStringLiteral("clock.arrow.circlepath");
    case ZeltoSection::cash:
        return QStringLiteral("wallet.bifold");
    case ZeltoSection::inventory:
        return QStringLiteral("shippingbox");
    case ZeltoSection::customers:
        return QStringLiteral("person.2");
    case ZeltoSection::support:
        return QStringLiteral("lifepreserver");
    }
    // Reached only by a value that matches no enumerator.
    return {};
}

QString title(ZeltoSection section)
{
    switch (section) {
    case ZeltoSection::register_:
        return QStringLiteral("Vender");
    case ZeltoSection::sales:
        return QStringLiteral("Ventas");
    case ZeltoSection::cash:
        return QStringLiteral("Caja");
    case ZeltoSection::inventory:
        return QStringLiteral("Inventario");
    case ZeltoSection::customers:
        return QStringLiteral("Clientes");
    case ZeltoSection::support:
        return QStringLiteral("Ayuda");
    }
    return {};
}

}  // namespace ZeltoSections
