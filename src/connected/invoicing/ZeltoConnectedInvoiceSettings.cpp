/*
 * Decodes the invoicing configuration from parsed JSON and answers whether a provider's connection
 * runs in sandbox. Decoding enters at the outer type, which hands its required "config" member to
 * the inner one.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceSettings.h"

#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

using namespace ZeltoConnectedInvoiceWire;

ZeltoConnectedInvoiceSettings::Configuration ZeltoConnectedInvoiceSettings::Configuration::fromJson(const JsonValue& json)
{
    Configuration configuration;
    configuration.activeProvider = requiredProvider(json, "activeProvider");
    const JsonValue& connections = object(required(json, "connections"));
    for (const auto& [key, value] : connections.object()) {
        // Called only for its check, as the result is dropped: an entry must be an object even
        // though its three members are optional.
        object(value);
        Connection connection{optionalText(value, "status"), optionalBool(value, "sandbox"), optionalText(value, "rfc")};
        configuration.connections.insert_or_assign(QString::fromStdString(key), connection);
    }
    return configuration;
}

bool ZeltoConnectedInvoiceSettings::Configuration::sandbox(ZeltoConnectedInvoiceProvider provider) const
{
    const auto found = connections.find(ZeltoConnectedInvoiceProviders::rawValue(provider));
    // An absent connection and an absent flag both read as false.
    return found != connections.end() && found->second.sandbox.value_or(false);
}

ZeltoConnectedInvoiceSettings ZeltoConnectedInvoiceSettings::fromJson(const JsonValue& json)
{
    return {Configuration::fromJson(required(json, "config"))};
}
