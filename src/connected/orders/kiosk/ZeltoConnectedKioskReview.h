#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoConnectedOwner.h"

// A kiosk charge begun on this computer whose outcome is still open: the
// register's unresolved sale whose stored request carries a kiosk hand-off,
// checked against that entry and this register. It reads and shows; the
// sale's own recovery settles it.
struct ZeltoConnectedKioskReview {
    struct Payment {
        enum class Kind { terminalPending, terminalWithoutCharge, awaitingVerification };
        Kind kind = Kind::awaitingVerification;
        // The terminal's label, for the first two kinds.
        QString terminal;

        // The guidance line under the summary.
        QString label() const;
        bool operator==(const Payment&) const = default;
    };

    ZeltoConnectedKioskHandoff handoff;
    std::optional<QString> orderID;
    std::optional<QString> orderFolio;
    int64_t totalCents = 0;
    QDateTime preparedAt;
    Payment payment;

    // The owner's unresolved entry when it awaits or has its order and its
    // body holds a "kioskHandoff"; none for an ordinary sale or none at all.
    // A body that is not this register's, or that disagrees with the
    // entry's key or total, is invalidResponse; the journal's and the sale
    // wire's failures pass on.
    static std::optional<ZeltoConnectedKioskReview> local(const ZeltoConnectedOwner& owner,
                                                          const ZeltoConnectedSaleJournal& journal);
    // The kiosk folio when `order` is this hand-off's order, of the owner's
    // branch, claimed with this claim by this operator and register, and
    // linked to this review's order when it has one.
    std::optional<QString> verifiedKioskFolio(const ZeltoConnectedKioskOrder& order,
                                              const ZeltoConnectedOwner& owner) const;

    bool operator==(const ZeltoConnectedKioskReview&) const = default;
};
