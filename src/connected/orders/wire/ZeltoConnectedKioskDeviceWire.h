#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceSnapshot.h"
#include "connected/orders/wire/ZeltoConnectedKioskPairing.h"
#include "connected/session/ZeltoConnectedScope.h"

// The checks on the service's replies to kiosk device commands. A reply the
// decoder cannot read throws the decoder's JsonError; one that reads but
// breaks a rule throws invalidResponse. Nothing partial is returned.
namespace ZeltoConnectedKioskDeviceWire {

// At most this many devices in one branch's list.
constexpr qsizetype kLargestList = 1000;

// A service instant: "T" between date and time, optional fraction, "Z" or
// an offset. Nothing for anything else.
std::optional<QDateTime> date(const QString& text);

// {"data": {"capacity", "devices"}}: a sound capacity, at most 1,000
// devices with distinct ids, every one of the scope's branch (of any of its
// registers).
ZeltoConnectedKioskDeviceSnapshot snapshot(const QByteArray& body, const ZeltoConnectedScope& scope);
// {"data": {"pairingId", "expiresAt"}}: the pairing of the code that was
// sent, with the service's expiry.
ZeltoConnectedKioskPairing pairing(const QByteArray& body, const ZeltoConnectedKioskPairingIntent& intent);
// {"data": device, "deduplicated"}: the same device, now revoked; its name
// and dates may have changed.
ZeltoConnectedKioskDevice revoked(const QByteArray& body, const ZeltoConnectedKioskDevice& original);

}  // namespace ZeltoConnectedKioskDeviceWire
