#pragma once

#include <vector>

#include <QString>

#include "connected/cash/ZeltoConnectedCashEvent.h"
#include "connected/cash/ZeltoConnectedCashSession.h"

// The last shift closed on a business day, as the history screen shows it
// and hands back to a revision.
struct ZeltoConnectedCashHistory {
    QString day;
    ZeltoConnectedCashSession session;
    // Empty for an imported shift.
    std::vector<ZeltoConnectedCashEvent> events;
    // The operator may adjust or invalidate the close.
    bool canRevise = false;
    // …and reopen it, the register having no current shift.
    bool canReopen = false;

    bool operator==(const ZeltoConnectedCashHistory&) const = default;
};
