#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoCashDenomination.h"

// An audit event of the service restated in the cash journal's terms: what
// may prove that a pending cash write was in fact applied. The journal
// accepts it only when it proves the pending entry's very command.
struct ZeltoConnectedCashEvidence {
    // The service's event types, by their raw texts.
    enum class Kind {
        movementCreated,
        sessionReopened,
        closeInvalidated,
        closeAdjusted,
        sessionOpened,
        closeRequested,
        sessionClosed,
        denominationsRecorded,
        closeApproved,
        closeRequestRejected,
    };

    QString eventID;
    // The company, branch and register the event was read for.
    ZeltoConnectedScope scope;
    // The shift whose audit trail holds the event.
    QString sessionID;
    QString actorID;
    Kind kind = Kind::sessionOpened;
    QDateTime occurredAt;
    std::optional<int64_t> amountCents;
    QString note;
    // The shift's saved count, for evidence about a count.
    std::optional<std::vector<ZeltoCashDenomination>> denominations;
    std::optional<ZeltoConnectedCashMovement::Kind> movementKind;
    std::optional<QString> reference;
    // The expected cash of an adjustment.
    std::optional<int64_t> expectedCents;

    // "movement_created", "session_reopened", …; exact, case-sensitive.
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& text);

    bool operator==(const ZeltoConnectedCashEvidence&) const = default;
};
