#pragma once

#include <optional>
#include <vector>

#include <QUuid>

#include "connected/cash/ZeltoConnectedCashEvent.h"

// Audit events of one shift: the current shift's trail, or the events that
// may settle the register's pending cash write.
struct ZeltoConnectedCashAudit {
    std::vector<ZeltoConnectedCashEvent> events;
    // The pending write these events may settle; only for a reconciliation.
    std::optional<QUuid> pendingID;
    // The pending write may be given up as never applied.
    bool releasable = false;

    bool operator==(const ZeltoConnectedCashAudit&) const = default;
};
