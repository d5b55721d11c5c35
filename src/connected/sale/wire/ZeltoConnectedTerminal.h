#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedJson.h"

// One card terminal the operator may charge on.
struct ZeltoConnectedTerminal {
    enum class Assignment { personal, branch };

    // The provider's raw value, ":" and the reference (upper case for Clip).
    QString key;
    ZeltoConnectedTerminalProvider provider = ZeltoConnectedTerminalProvider::clip;
    QString reference;
    QString label;
    bool enabled = false;
    bool configured = false;
    Assignment assignment = Assignment::branch;

    bool isAvailable() const { return enabled && configured; }
    // Key, reference and label are clean texts of at most 200 bytes and the
    // key is the provider's raw value, ":" and the canonical reference.
    bool valid() const;

    bool operator==(const ZeltoConnectedTerminal&) const = default;
};

// What the service says about card payments for this operator and branch.
struct ZeltoConnectedTerminalAvailability {
    enum class CardProvider { manual, clip, mercadoPago };

    CardProvider cardProvider = CardProvider::manual;
    bool manualCardEnabled = false;
    std::vector<ZeltoConnectedTerminal> terminals;
    std::optional<QString> tenantID;
    std::optional<QString> branchID;
    std::optional<QString> userID;

    // Enabled and configured, in the reply's order.
    std::vector<ZeltoConnectedTerminal> availableTerminals() const;
    // The first personal one, else the first of the account's provider, else
    // the first available one.
    std::optional<ZeltoConnectedTerminal> preferredTerminal() const;

    bool operator==(const ZeltoConnectedTerminalAvailability&) const = default;
};

JsonValue toJson(const ZeltoConnectedTerminal& terminal);

// Every key required; a provider or assignment outside the enumerations
// throws JsonError.
template <>
ZeltoConnectedTerminal ZeltoConnectedJson::fromJson<ZeltoConnectedTerminal>(const JsonValue& json);
template <>
ZeltoConnectedTerminalAvailability ZeltoConnectedJson::fromJson<ZeltoConnectedTerminalAvailability>(const JsonValue& json);
