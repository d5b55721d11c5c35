#pragma once

#include <cstdint>

#include <QTimeZone>

// The sales of one shift as the service sums them, in cents; only the net
// of the cash movements may be negative.
struct ZeltoConnectedCashSales {
    // The branch's zone, in which the shift's business day is told.
    QTimeZone timezone;
    int64_t salesCents = 0;
    int64_t taxCents = 0;
    int64_t orders = 0;
    int64_t netMovementsCents = 0;
    int64_t cashCents = 0;
    int64_t debitCardCents = 0;
    int64_t creditCardCents = 0;
    int64_t transferCents = 0;
    int64_t storeCreditCents = 0;
    int64_t onAccountCents = 0;
    int64_t discountCents = 0;
    int64_t tipCents = 0;

    bool operator==(const ZeltoConnectedCashSales&) const = default;
};
