#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

// One entry of a shift's audit trail as the service keeps it: an opening,
// a movement, a saved count, a close request, a decision, a close or a
// later revision, with who did it, when, and its figures.
struct ZeltoConnectedCashEvent {
    struct Metadata {
        // The new figures of a close adjustment.
        struct Adjustment {
            int64_t counted = 0;
            int64_t expected = 0;
            bool operator==(const Adjustment&) const = default;
        };

        std::optional<int64_t> openingCashCents;
        std::optional<int64_t> countedCashCents;
        std::optional<int64_t> expectedCashCents;
        std::optional<int64_t> differenceCents;
        std::optional<int64_t> totalCountedCents;
        // "deposit", "withdraw" or "adjust" as sent.
        std::optional<QString> movementType;
        std::optional<int64_t> amountCents;
        std::optional<QString> reference;
        std::optional<Adjustment> next;

        bool operator==(const Metadata&) const = default;
    };

    QString id;
    // "session_opened", "movement_created", …; any identifier decodes.
    QString eventType;
    std::optional<QString> actorId;
    std::optional<QString> actorName;
    std::optional<QString> actorRole;
    // Empty when none was given.
    QString note;
    QDateTime date;
    Metadata metadata;

    bool operator==(const ZeltoConnectedCashEvent&) const = default;
};
