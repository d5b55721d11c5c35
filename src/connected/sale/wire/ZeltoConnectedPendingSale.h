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
    // A card sale whose card part was not charged: its order may stay at
    // the service owing that part, `unpaidCents`.
    bool canLeaveUnpaid = false;
    int64_t unpaidCents = 0;
    // What the last search found, for the cashier.
    std::optional<QString> finding;

    bool operator==(const ZeltoConnectedPendingSale&) const = default;
};
