#pragma once

#include <optional>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"

// Where a finished sale step left the sale, for the sale model to publish:
// a completed entry shows its receipt; a card sale still open shows its
// terminal panel, with `phase` and `message` in place of those its terminal
// record gives when they are present.
struct ZeltoConnectedSaleOutcome {
    ZeltoConnectedSaleJournal::Entry entry;
    std::optional<ZeltoConnectedCheckoutTerminalPhase> phase;
    std::optional<QString> message;

    bool completed() const { return entry.receipt().has_value(); }
    bool operator==(const ZeltoConnectedSaleOutcome&) const = default;
};
