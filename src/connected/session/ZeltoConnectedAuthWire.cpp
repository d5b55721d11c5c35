/*
 * Decodes and checks the replies of the sign-in service before the client acts on them. started()
 * reads the answer to the start call and polled() the answer to a poll, which passes an approved
 * reply on to credentials(). Malformed JSON and values out of range end as invalidResponse, so
 * callers receive only checked values. The identifier checks also serve the client for values it
 * sends or puts in an address.
 */
#include "connected/session/ZeltoConnectedAuthWire.h"

#include <algorithm>

#include "connected/session/ZeltoConnectedJson.h"

using AuthError = ZeltoConnectedAuthError;
using Case = ZeltoConnectedAuthError::Case;
using namespace ZeltoConnectedJson;

namespace {

[[noreturn]] void failReply(Case kind)
{
    throw AuthError(kind);
}

// Spelt out as ASCII ranges so that the locale has no say; bytes of non-ASCII characters match
// none of them.
bool isURLSafe(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '_';
}

bool isDisplayCode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The length test comes first, which makes reading index 5 valid. "1A2B3-C4D5E" passes; the
    // same code in lower case does not.
    if (bytes.size() != 11 || bytes.at(5) != '-')
        return false;
    for (int i = 0; i < 11; ++i) {
        if (i == 5)
            continue;
        const char b = bytes.at(i);
        if (!((b >= '0' && b <= '9') || (b >= 'A' && b <= 'F')))
            return false;
    }
    return true;
}

bool isWireValue(const QString& text, int limit)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > limit)
        return false;
    // Printable ASCII without the space. Bytes above 0x7F fail whether char is signed (negative,
    // below 0x21) or unsigned (above 0x7E).
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return b >= 0x21 && b <= 0x7E; });
}

ZeltoConnectedAuthCredentials credentials(const JsonValue& json)
{
    try {
        object(json, "reply");
        ZeltoConnectedAuthCredentials result;
        result.accessToken = requiredString(json, "accessToken");
        result.refreshToken = requiredString(json, "refreshToken");
        const JsonValue& user = required(json, "userId");
        // The id may come as a number or as text; 42 becomes "42", while zero and negative numbers
        // are refused.
        if (user.isNumber()) {
            const int64_t number = integer(user, "userId");
            if (number <= 0)
                failReply(Case::invalidResponse);
            result.userID = QString::number(number);
        } else {
            result.userID = string(user, "userId");
        }
        result.accessTokenExpiresAt = optionalString(json, "accessTokenExpiresAt");
        result.refreshTokenExpiresAt = optionalString(json, "refreshTokenExpiresAt");
        const auto tokenType = optionalString(json, "tokenType");
        const bool mfa = optionalBool(json, "mfaRequired").value_or(false);
        const JsonValue* challengeToken = optional(json, "challengeToken");

        // Limits are in bytes, and empty values fail too, so an approval without a usable token
        // never reaches the caller.
        if (!isWireValue(result.accessToken, 20000) || !isWireValue(result.refreshToken, 20000)
            || !isWireValue(result.userID, 256))
            failReply(Case::invalidResponse);
        for (const auto& expiry : {result.accessTokenExpiresAt, result.refreshTokenExpiresAt})
            if (expiry && !isWireValue(*expiry, 128))
                failReply(Case::invalidResponse);
        // A missing token type is accepted, but a different one is not. A reply that asks for a
        // further step is refused even when it carries tokens, since this sign-in has no way to
        // complete that step.
        if ((tokenType && *tokenType != QLatin1String("Bearer")) || mfa || challengeToken)
            failReply(Case::invalidResponse);
        return result;
    } catch (const JsonError&) {
        failReply(Case::invalidResponse);
    }
}

}  // namespace

namespace ZeltoConnectedAuthWire {

bool isRequestIdentifier(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // 43 characters is the length of 32 bytes in unpadded base64url.
    return bytes.size() == 43 && std::all_of(bytes.begin(), bytes.end(), isURLSafe);
}

bool isDeviceIdentifier(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 128)
        return false;
    // Wider than a request id: "." and "~" are allowed and any length from 1 to 128 bytes.
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return isURLSafe(b) || b == '.' || b == '~'; });
}

Started started(const QByteArray& reply)
{
    Started answer;
    try {
        const JsonValue json = parseJson(reply);
        object(json, "reply");
        answer.requestID = requiredString(json, "requestId");
        answer.userCode = requiredString(json, "userCode");
        answer.expiresIn = requiredInteger(json, "expiresIn");
        answer.pollInterval = requiredInteger(json, "pollInterval");
    } catch (const JsonError&) {
        failReply(Case::invalidResponse);
    }
    // These limits protect the caller's arithmetic: the interval is narrowed to int and is never
    // zero, which would poll without pause, and the lifetime is at most 1800 seconds, or 30
    // minutes.
    if (!isRequestIdentifier(answer.requestID) || !isDisplayCode(answer.userCode) || answer.expiresIn < 1
        || answer.expiresIn > 1800 || answer.pollInterval < 1 || answer.pollInterval > kMaximumPollInterval)
        failReply(Case::invalidResponse);
    return answer;
}

std::optional<ZeltoConnectedAuthCredentials> polled(const QByteArray& reply)
{
    JsonValue json;
    QString status;
    try {
        json = parseJson(reply);
        object(json, "reply");
        status = requiredString(json, "status");
    } catch (const JsonError&) {
        failReply(Case::invalidResponse);
    }
    // The empty result means "ask again"; it is the one outcome that is neither tokens nor an
    // exception.
    if (status == QLatin1String("pending"))
        return std::nullopt;
    if (status == QLatin1String("denied"))
        failReply(Case::denied);
    if (status == QLatin1String("expired"))
        failReply(Case::expired);
    // An unknown status is an error rather than a reason to keep polling.
    if (status != QLatin1String("approved"))
        failReply(Case::invalidResponse);
    return credentials(json);
}

}  // namespace ZeltoConnectedAuthWire
