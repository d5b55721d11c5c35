/*
 * Maps each provider to its raw text and back, and to the title shown to people.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"

namespace ZeltoConnectedInvoiceProviders {

// Journal payloads store this text, so renaming one would make pending rows already on disk
// unreadable.
QString rawValue(ZeltoConnectedInvoiceProvider provider)
{
    switch (provider) {
    case ZeltoConnectedInvoiceProvider::manual:
        return QStringLiteral("manual");
    case ZeltoConnectedInvoiceProvider::facturama:
        return QStringLiteral("facturama");
    case ZeltoConnectedInvoiceProvider::ecofactura:
        return QStringLiteral("ecofactura");
    }
    return {};
}

std::optional<ZeltoConnectedInvoiceProvider> fromRaw(const QString& raw)
{
    // Searching through rawValue() keeps both directions in agreement, but a provider left out of
    // kAll could be written and not read back.
    for (const auto provider : kAll) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

QString title(ZeltoConnectedInvoiceProvider provider)
{
    switch (provider) {
    case ZeltoConnectedInvoiceProvider::manual:
        return QStringLiteral("Facturación interna");
    case ZeltoConnectedInvoiceProvider::facturama:
        return QStringLiteral("Facturama");
    case ZeltoConnectedInvoiceProvider::ecofactura:
        return QStringLiteral("Ecofactura");
    }
    return {};
}

}  // namespace ZeltoConnectedInvoiceProviders
