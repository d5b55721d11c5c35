#pragma once

#include <map>
#include <optional>

#include <QString>

#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"

class JsonValue;

// The account's invoicing configuration as the service reports it.
struct ZeltoConnectedInvoiceSettings {
    struct Connection {
        std::optional<QString> status;
        std::optional<bool> sandbox;
        std::optional<QString> rfc;
        bool operator==(const Connection&) const = default;
    };
    struct Configuration {
        ZeltoConnectedInvoiceProvider activeProvider = ZeltoConnectedInvoiceProvider::manual;
        // By any key; the providers' raw values are the ones that matter.
        std::map<QString, Connection> connections;
        bool operator==(const Configuration&) const = default;

        // Throws ZeltoConnectedInvoiceError invalidResponse.
        static Configuration fromJson(const JsonValue& json);
        // The connection's flag; false without the connection or the flag.
        bool sandbox(ZeltoConnectedInvoiceProvider provider) const;
    };

    Configuration config;

    bool operator==(const ZeltoConnectedInvoiceSettings&) const = default;

    static ZeltoConnectedInvoiceSettings fromJson(const JsonValue& json);
    bool sandbox(ZeltoConnectedInvoiceProvider provider) const { return config.sandbox(provider); }
};
