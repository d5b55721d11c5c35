#pragma once

#include <QDateTime>
#include <QString>

// A pairing the service confirmed: the code that was sent, never one taken
// from the reply, and when the service stops accepting it.
struct ZeltoConnectedKioskPairing {
    QString code;
    QDateTime expiresAt;

    // Groups of four symbols joined by one space: "ABCD EFGH JKMN".
    QString displayCode() const;
    bool operator==(const ZeltoConnectedKioskPairing&) const = default;
};
