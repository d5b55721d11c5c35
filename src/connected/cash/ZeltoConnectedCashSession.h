#pragma once

#include <optional>

#include <QString>

#include "connected/cash/ZeltoConnectedCashSettlement.h"
#include "connected/catalog/ZeltoConnectedShift.h"

// One cash shift as the service stores it, with the figures of its close.
struct ZeltoConnectedCashSession {
    ZeltoConnectedShift shift;
    // Empty when the service gave none.
    QString note;
    // As sent; a date by the service's date rule.
    std::optional<QString> closedAt;
    // Brought over from another system.
    bool imported = false;
    std::optional<QString> closedBy;
    // The requested close while under review, the final one once closed or
    // canceled, none while simply open.
    std::optional<ZeltoConnectedCashSettlement> settlement;

    // Open, and its approval "pending" or its closure "pending_review".
    bool isPendingReview() const;

    bool operator==(const ZeltoConnectedCashSession&) const = default;
};
