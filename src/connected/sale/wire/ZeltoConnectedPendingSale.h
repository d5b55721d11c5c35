#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

// The register's unresolved sale as whoever it blocks sees it, with the
// ways out the signed-in operator may take.
struct ZeltoConnectedPendingSale {
    // Recorded by the signed-in operator.
    bool own = true;
    // Who recorded another operator's sale.
    QString recordedBy;
    int64_t totalCents = 0;
    // What the customer paid for it at the counter, handed back when the
    // sale is given up.
    int64_t handBackCents = 0;
    QDateTime preparedAt;
    // The service's order of it may be looked for in the sales list.
    bool canSearch = false;
    // A search found it absent long enough after its last send.
    bool canAbandon = false;
    // Another operator's finished sale, to be ended before selling.
    bool canEnd = false;
    // What is known of a card part left uncharged on its order: never sent
    // to the terminal, confirmed not charged by the provider, or sent and
    // confirmed neither way. Only the provider's word says it was not
    // charged.
    enum class Card { notSent, notCharged, unconfirmed };
    std::optional<Card> card;
    // The card part's order may stay at the service owing it,
    // `unpaidCents`, now.
    bool canLeaveUnpaid = false;
    int64_t unpaidCents = 0;
    // A charge sent and never confirmed may still be answered: its order
    // may be left owing from this moment on, and until then `waiting` says
    // why, until when and what can be done meanwhile.
    std::optional<QDateTime> leaveUnpaidFrom;
    std::optional<QString> waiting;
    // A charge sent before the register started is asked about before
    // anything is said of it: meanwhile `checkingCharge`, and when that read
    // could not be made, `chargeUnread` says why in place of `waiting`,
    // until a read answers.
    bool checkingCharge = false;
    std::optional<QString> chargeUnread;
    // What the last search found, for the cashier.
    std::optional<QString> finding;

    bool operator==(const ZeltoConnectedPendingSale&) const = default;
};
