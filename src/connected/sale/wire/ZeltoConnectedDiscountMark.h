#pragma once

#include <QString>

// The order's discount beyond what the operator may give alone, as the
// order panel marks it: the order is not charged until it is settled, or
// until a supervisor authorised it.
struct ZeltoConnectedDiscountMark {
    // What the discount is against which limit, and what to do.
    QString text;
    // The approval may be asked for from the mark.
    bool canRequest = false;
    // A request awaits its decision: its state may be read again.
    bool canRefresh = false;
    // Authorised: the mark only says so, and the order is charged.
    bool granted = false;

    bool operator==(const ZeltoConnectedDiscountMark&) const = default;
};
