#pragma once

#include <optional>
#include <ostream>

#include <QDebug>
#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// The reply of the token renewal. Prints as "ZeltoConnectedTokens(redacted)".
struct ZeltoConnectedTokens {
    QString accessToken;
    std::optional<QString> refreshToken;
    // The reply named "refreshToken" at all, null included: an absent key
    // keeps the old token, a null one ends the session.
    bool hasRefreshTokenField = false;
    std::optional<QString> userID;
    std::optional<QString> accessTokenExpiresAt;
    std::optional<QString> refreshTokenExpiresAt;

    static QString redacted() { return QStringLiteral("ZeltoConnectedTokens(redacted)"); }
    bool operator==(const ZeltoConnectedTokens&) const = default;
};

// Broken rules throw ZeltoConnectedSessionError::invalidResponse; a wrong
// JSON type throws JsonError.
template <>
ZeltoConnectedTokens ZeltoConnectedJson::fromJson<ZeltoConnectedTokens>(const JsonValue& json);

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedTokens& tokens);
QDebug operator<<(QDebug debug, const ZeltoConnectedTokens& tokens);
