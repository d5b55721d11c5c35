#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "connected/session/ZeltoConnectedScope.h"

// A pairing command as prepared here and kept until the service confirms it.
struct ZeltoConnectedKioskPairingIntent {
    // Crockford Base32: the digits and the capitals without I, L, O and U.
    static constexpr const char* kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

    QUuid commandID;
    QString code;

    // Twelve bytes of `random` (the system's secure source unless a test
    // gives another), each taken by its low five bits, and a new command
    // id. A failing source throws ZeltoConnectedKioskDevicesError.
    static ZeltoConnectedKioskPairingIntent generate(const std::function<QByteArray(int)>& random = {});
    // Exactly 12 symbols of the alphabet.
    bool isValid() const;
    bool operator==(const ZeltoConnectedKioskPairingIntent&) const = default;
};

// One command about the kiosk devices of a register.
class ZeltoConnectedKioskDeviceAction {
public:
    enum class Kind { pairing, revoke, status };

    static ZeltoConnectedKioskDeviceAction pairing(ZeltoConnectedKioskPairingIntent intent);
    static ZeltoConnectedKioskDeviceAction revoke(QString deviceDocumentID);
    static ZeltoConnectedKioskDeviceAction status();

    Kind kind() const { return m_kind; }

    // The path "/api/mobile/pos/kiosk-devices/" + "pairing", "revoke" or
    // "status", and the body of text members naming the scope's register.
    // Throws invalidScope without a valid register and branch, for an
    // invalid intent or an invalid device id.
    std::pair<QString, QByteArray> request(const ZeltoConnectedScope& scope) const;

    bool operator==(const ZeltoConnectedKioskDeviceAction&) const = default;

private:
    explicit ZeltoConnectedKioskDeviceAction(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    ZeltoConnectedKioskPairingIntent m_intent;
    QString m_deviceDocumentID;
};
