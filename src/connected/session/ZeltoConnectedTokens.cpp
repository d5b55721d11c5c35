/*
 * Reads the tokens from a service answer, refusing it with invalidResponse when a value breaks its
 * rule. The access token is mandatory; the refresh token, user id and expiry texts may be absent.
 * Both stream operators print only the redacted text.
 */
#include "connected/session/ZeltoConnectedTokens.h"

#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedSessionError.h"

template <>
ZeltoConnectedTokens ZeltoConnectedJson::fromJson<ZeltoConnectedTokens>(const JsonValue& json)
{
    using Error = ZeltoConnectedSessionError;
    object(json, "tokens");
    ZeltoConnectedTokens tokens;
    // An absent flag counts as false; when it is true, the answer is refused before any token is
    // read.
    if (optionalBool(json, "mfaRequired").value_or(false))
        throw Error::invalidResponse();

    std::optional<QString> access = optionalString(json, "accessToken");
    // "jwt" is consulted only when "accessToken" gives no value; an invalid "accessToken" does not
    // fall back to it.
    if (!access)
        access = optionalString(json, "jwt");
    if (!access || !ZeltoConnectedField::secret(*access, ZeltoConnectedField::kAccessTokenBytes))
        throw Error::invalidResponse();
    tokens.accessToken = *access;

    // Recorded apart from the value, so that a field present without a token can be told from a
    // missing field.
    tokens.hasRefreshTokenField = json.contains("refreshToken");
    tokens.refreshToken = optionalString(json, "refreshToken");
    if (tokens.refreshToken && !ZeltoConnectedField::secret(*tokens.refreshToken, ZeltoConnectedField::kRefreshTokenBytes))
        throw Error::invalidResponse();

    if (const JsonValue* user = optional(json, "userId")) {
        // The id may come as a whole number or as text: 42 becomes "42", while 0 and negatives are
        // refused. Both forms then pass the same identifier check.
        if (user->isNumber() && user->exactInteger()) {
            const int64_t number = *user->exactInteger();
            if (number < 1)
                throw Error::invalidResponse();
            tokens.userID = QString::number(number);
        } else {
            tokens.userID = string(*user, "userId");
        }
        if (!ZeltoConnectedField::identifier(*tokens.userID))
            throw Error::invalidResponse();
    }

    tokens.accessTokenExpiresAt = optionalString(json, "accessTokenExpiresAt");
    tokens.refreshTokenExpiresAt = optionalString(json, "refreshTokenExpiresAt");
    return tokens;
}

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedTokens&)
{
    return stream << ZeltoConnectedTokens::redacted().toStdString();
}

QDebug operator<<(QDebug debug, const ZeltoConnectedTokens&)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << ZeltoConnectedTokens::redacted();
    return debug;
}
