#pragma once

#include <optional>

#include <QString>

#include "connected/cash/ZeltoConnectedCashClosure.h"
#include "connected/cash/ZeltoConnectedCashSummary.h"
#include "connected/cash/ZeltoConnectedPendingClose.h"
#include "connected/catalog/ZeltoConnectedShift.h"

// What the cash screen shows; only the fields of its kind carry meaning.
struct ZeltoConnectedCashState {
    enum class Kind {
        // Before the first reload ends.
        loading,
        // The last reload failed: `message`.
        unavailable,
        // No current shift and no close of this computer remembered.
        noShift,
        open,
        // A close request of `shift` waits for authorisation.
        pendingReview,
        // A shift closed from this computer: `closure`.
        closed,
    };

    Kind kind = Kind::loading;
    QString message;
    std::optional<ZeltoConnectedShift> shift;
    std::optional<ZeltoConnectedCashSummary> summary;
    std::optional<ZeltoConnectedPendingClose> pending;
    std::optional<ZeltoConnectedCashClosure> closure;
    bool canOpen = false;
    bool canClose = false;
    bool canDecide = false;

    bool operator==(const ZeltoConnectedCashState&) const = default;
};
