#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include <QDebug>
#include <QString>

#include "connected/session/ZeltoConnectedDestination.h"
#include "connected/session/ZeltoConnectedJson.h"

// The one record that survives the process: the refresh token, the device
// id it was opened with and the last chosen register. It never prints its
// token: every text form is "ZeltoConnectedSavedSession(redacted)".
struct ZeltoConnectedSavedSession {
    int64_t version = 1;
    QString refreshToken;
    QString deviceId;
    std::optional<ZeltoConnectedDestination> destination;

    static ZeltoConnectedSavedSession make(QString refreshToken, QString deviceId,
                                           std::optional<ZeltoConnectedDestination> destination = std::nullopt)
    {
        return {1, std::move(refreshToken), std::move(deviceId), std::move(destination)};
    }

    // Refresh token, device id and any destination meet their rules.
    bool isValid() const;
    static QString redacted() { return QStringLiteral("ZeltoConnectedSavedSession(redacted)"); }

    bool operator==(const ZeltoConnectedSavedSession&) const = default;
};

// Throws ZeltoConnectedSessionError::corruptSession for an invalid record;
// "destination" is always written, null when there is none.
JsonValue toJson(const ZeltoConnectedSavedSession& session);

// Strict: the four keys and no other, version 1, "destination" present
// (null allowed). Unknown keys, another version, a missing "destination" or
// an invalid record throw corruptSession; other JSON failures JsonError.
template <>
ZeltoConnectedSavedSession ZeltoConnectedJson::fromJson<ZeltoConnectedSavedSession>(const JsonValue& json);

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedSavedSession& session);
QDebug operator<<(QDebug debug, const ZeltoConnectedSavedSession& session);
