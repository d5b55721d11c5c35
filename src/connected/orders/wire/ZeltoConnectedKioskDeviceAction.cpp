/*
 * Prepares pairing codes and turns a device command into the path and JSON body of its request.
 * The factories only store what they are given; nothing is checked until request(), which throws
 * invalidScope before it builds a body from bad ids or a bad intent.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"

#include <algorithm>
#include <cstring>

#include "connected/orders/wire/ZeltoConnectedKioskDevicesError.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"

ZeltoConnectedKioskPairingIntent ZeltoConnectedKioskPairingIntent::generate(const std::function<QByteArray(int)>& random)
{
    constexpr int kSymbols = 12;
    QByteArray bytes;
    try {
        bytes = random ? random(kSymbols) : ZeltoCrypto::randomBytes(kSymbols);
    } catch (...) {
        // Whatever the source throws becomes the one error callers have to handle.
        throw ZeltoConnectedKioskDevicesError::randomUnavailable();
    }
    // A source that returns too few bytes counts as failed, so no shorter code is made.
    if (bytes.size() != kSymbols)
        throw ZeltoConnectedKioskDevicesError::randomUnavailable();
    QString code;
    // The alphabet has 32 symbols, so the low five bits pick each one equally often: byte 0xFF
    // gives 31, "Z".
    for (const char byte : bytes)
        code.append(QLatin1Char(kAlphabet[static_cast<unsigned char>(byte) & 31]));
    return {QUuid::createUuid(), code};
}

bool ZeltoConnectedKioskPairingIntent::isValid() const
{
    // A character outside ASCII takes several bytes, none of them in the alphabet. The zero byte
    // is excluded first because strchr finds the terminator too.
    const QByteArray bytes = code.toUtf8();
    return bytes.size() == 12
        && std::all_of(bytes.begin(), bytes.end(), [](char b) { return b != '\0' && std::strchr(kAlphabet, b); });
}

ZeltoConnectedKioskDeviceAction ZeltoConnectedKioskDeviceAction::pairing(ZeltoConnectedKioskPairingIntent intent)
{
    ZeltoConnectedKioskDeviceAction action(Kind::pairing);
    action.m_intent = std::move(intent);
    return action;
}

ZeltoConnectedKioskDeviceAction ZeltoConnectedKioskDeviceAction::revoke(QString deviceDocumentID)
{
    ZeltoConnectedKioskDeviceAction action(Kind::revoke);
    action.m_deviceDocumentID = std::move(deviceDocumentID);
    return action;
}

ZeltoConnectedKioskDeviceAction ZeltoConnectedKioskDeviceAction::status()
{
    return ZeltoConnectedKioskDeviceAction(Kind::status);
}

std::pair<QString, QByteArray> ZeltoConnectedKioskDeviceAction::request(const ZeltoConnectedScope& scope) const
{
    using ZeltoConnectedKioskWire::validDocumentID;
    // The branch must be valid although the body names only the register.
    if (!scope.registerID || !validDocumentID(*scope.registerID) || !validDocumentID(scope.branchID))
        throw ZeltoConnectedError::invalidScope();
    JsonValue body(JsonValue::Object{{"registerDocumentId", *scope.registerID}});
    QString segment;
    switch (m_kind) {
    case Kind::pairing:
        if (!m_intent.isValid())
            throw ZeltoConnectedError::invalidScope();
        // The command id travels in lower case, unlike the claim id of a handoff.
        body.append("commandId", m_intent.commandID.toString(QUuid::WithoutBraces).toLower());
        body.append("code", m_intent.code);
        segment = QStringLiteral("pairing");
        break;
    case Kind::revoke:
        if (!validDocumentID(m_deviceDocumentID))
            throw ZeltoConnectedError::invalidScope();
        body.append("deviceDocumentId", m_deviceDocumentID);
        segment = QStringLiteral("revoke");
        break;
    case Kind::status:
        segment = QStringLiteral("status");
        break;
    }
    return {QStringLiteral("/api/mobile/pos/kiosk-devices/") + segment, writeJsonBytes(body)};
}
