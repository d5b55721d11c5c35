#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedTerminal.h"

// What the checkout may offer for the current sale.
struct ZeltoConnectedCheckoutOptions {
    bool cashEnabled = false;
    bool cardEnabled = false;
    bool transferEnabled = false;
    bool creditEnabled = false;
    bool codEnabled = false;
    // A card payment recorded by its typed reference, without a terminal.
    bool manualCardEnabled = false;
    std::vector<ZeltoConnectedTerminal> availableTerminals;
    std::optional<QString> preferredTerminalKey;
    // Bank details and instructions shown for transfers.
    std::optional<QString> transferInstructions;

    // Cash alone: what a checkout offers when it has no way to load options.
    static ZeltoConnectedCheckoutOptions cashOnly();

    bool operator==(const ZeltoConnectedCheckoutOptions&) const = default;
};
