/*
 * Gives a FakeService the account side of a backend: device sign-in, token refresh, logout,
 * session context and registers. A sign-in goes from start, which stores a code challenge, through
 * polls that prove the matching verifier, to tokens once `approval` says so. Tokens are judged in
 * one of two ways: at first only the current accessToken and refreshToken count, and after
 * keepSessions() every entry in m_sessions has its own pair. The routes capture this object, so it
 * must exist for as long as the service may call them.
 */
#include "support/FakeServiceAccount.h"

#include <algorithm>

#include "platform/ZeltoCrypto.h"

namespace {

// Unpadded, as the code challenge needs: 32 bytes become 43 characters.
QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A missing key, a value that is not a string and a body that is not an object all give an empty
// string, so callers need only one check.
QString textAccount(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isString() ? QString::fromStdString(value->string()) : QString();
}

FakeService::Reply jsonAccount(int status, JsonValue::Object members)
{
    return FakeService::Reply::json(status, JsonValue(std::move(members)));
}

}  // namespace

FakeServiceAccount::FakeServiceAccount(FakeService& service) : m_service(service)
{
    // The issue functions set the members themselves as well as returning the token.
    accessToken = issueAccessToken();
    refreshToken = issueRefreshToken();
    context = makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");

    m_service.on("POST", "/api/zelto/auth/start", [this](const FakeService::Request& request) {
        JsonValue body;
        try {
            body = request.json();
        } catch (const JsonError&) {
            return FakeService::Reply::empty(400);
        }
        SignIn signIn;
        signIn.requestId = base64url(ZeltoCrypto::randomBytes(32));
        signIn.codeChallenge = textAccount(body, "codeChallenge");
        signIn.deviceId = textAccount(body, "deviceId");
        // An S256 challenge is a SHA-256 digest of 32 bytes, which is always 43 characters in
        // unpadded base64url.
        if (signIn.codeChallenge.size() != 43)
            return FakeService::Reply::empty(400);
        signIns.append(signIn);
        return jsonAccount(200, {{"requestId", signIn.requestId},
                          {"userCode", userCode},
                          {"expiresIn", JsonValue(expiresIn)},
                          {"pollInterval", JsonValue(pollInterval)}});
    });
    m_service.on("POST", "/api/zelto/auth/poll", [this](const FakeService::Request& request) { return poll(request); });
    m_service.on("POST", "/api/zelto/auth/ack", [this](const FakeService::Request& request) {
        SignIn* signIn = verified(request);
        if (!signIn)
            return FakeService::Reply::empty(401);
        // Only recorded, as is the cancellation below: poll() answers from its script and
        // `approval`, not from these flags.
        signIn->acknowledged = true;
        return FakeService::Reply::empty(204);
    });
    m_service.on("POST", "/api/zelto/auth/cancel", [this](const FakeService::Request& request) {
        SignIn* signIn = verified(request);
        if (!signIn)
            return FakeService::Reply::empty(401);
        signIn->cancelled = true;
        return FakeService::Reply::empty(204);
    });
    m_service.on("POST", "/api/mobile/auth/refresh", [this](const FakeService::Request& request) {
        // A fixed answer comes before everything else: no token is checked, none is issued and
        // `refreshes` does not rise.
        if (refreshAnswer)
            return *refreshAnswer;
        if (holdRefreshes) {
            // The request is kept here too, because its tokens are checked and renewed only in
            // releaseHeldRefreshes().
            m_heldRefreshes.append(request);
            return FakeService::Reply::hold();
        }
        // The refresh takes effect before its answer is lost. With rotation on, the client is left
        // with an old refresh token that gets 401 on the next try.
        const FakeService::Reply reply = refresh(request);
        return loseRefreshAnswers ? FakeService::Reply::drop() : reply;
    });
    m_service.on("POST", "/api/mobile/auth/logout", [this](const FakeService::Request& request) {
        ++logouts;
        if (m_keepsSessions) {
            // Compared by address, so exactly the session that was found goes. Without a match the
            // answer is still 204.
            if (const Session* ended = session(request))
                std::erase_if(m_sessions, [&](const Session& each) { return &each == ended; });
            return FakeService::Reply::empty(204);
        }
        // Replacing the current token makes the one the client holds fail in refresh().
        refreshToken = issueRefreshToken();
        return FakeService::Reply::empty(204);
    });
    m_service.on("GET", "/api/mobile/session/context", [this](const FakeService::Request& request) {
        if (!authorised(request))
            return FakeService::Reply::empty(401);
        return FakeService::Reply::json(200, context);
    });
    m_service.on("GET", "/api/mobile/pos/registers", [this](const FakeService::Request& request) {
        if (!authorised(request))
            return FakeService::Reply::empty(401);
        return jsonAccount(200, {{"data", registers}});
    });
}

// The new token becomes the current one, so without kept sessions the previous one is refused from
// here on. The counter is shared with refresh tokens and makes each token different, whatever the
// random part is.
QString FakeServiceAccount::issueAccessToken()
{
    accessToken = QStringLiteral("access-%1-%2").arg(++m_serial).arg(base64url(ZeltoCrypto::randomBytes(6)));
    return accessToken;
}

QString FakeServiceAccount::issueRefreshToken()
{
    refreshToken = QStringLiteral("refresh-%1-%2").arg(++m_serial).arg(base64url(ZeltoCrypto::randomBytes(6)));
    return refreshToken;
}

void FakeServiceAccount::releaseHeldRefreshes()
{
    // Cleared first, so refreshes that arrive from now on are answered directly.
    holdRefreshes = false;
    while (!m_heldRefreshes.isEmpty()) {
        const FakeService::Request request = m_heldRefreshes.takeFirst();
        // Both lists are in order of arrival, so the oldest held request on this path belongs to
        // the request just taken. If none is held any more, no tokens are renewed for it.
        const int index = m_service.heldIndex(QStringLiteral("/api/mobile/auth/refresh"));
        if (index >= 0)
            m_service.answerHeld(index, refresh(request));
    }
}

bool FakeServiceAccount::authorised(const FakeService::Request& request) const
{
    // With kept sessions any open session's access token will do; otherwise only the current one,
    // and a missing header never matches.
    if (m_keepsSessions)
        return sessionUser(request).has_value();
    return request.header("Authorization") == ("Bearer " + accessToken).toUtf8();
}

QString FakeServiceAccount::openSession(const QString& user)
{
    // Must come before new tokens are issued, as it saves the current pair as a session and
    // issuing overwrites that pair.
    keepSessions();
    m_sessions.push_back({user, issueAccessToken(), issueRefreshToken()});
    return m_sessions.back().accessToken;
}

void FakeServiceAccount::keepSessions()
{
    // Only the first call adds the starting session; later ones would add it twice. Nothing here
    // turns the mode off again.
    if (std::exchange(m_keepsSessions, true))
        return;
    m_sessions.push_back({userId, accessToken, refreshToken});
}

std::optional<QString> FakeServiceAccount::sessionUser(const FakeService::Request& request) const
{
    const QByteArray bearer = request.header("Authorization").value_or(QByteArray());
    for (const Session& each : m_sessions)
        if (bearer == ("Bearer " + each.accessToken).toUtf8())
            return each.user;
    return std::nullopt;
}

// Finds a session by access token or by the refresh token in the body, so a logout works with
// either. The pointer leads into m_sessions and must be used before that changes.
FakeServiceAccount::Session* FakeServiceAccount::session(const FakeService::Request& request)
{
    const QByteArray bearer = request.header("Authorization").value_or(QByteArray());
    QString refresh;
    try {
        refresh = textAccount(request.json(), "refreshToken");
    } catch (const JsonError&) {
    }
    // An absent refresh token reads as empty and must not count as a match.
    for (Session& each : m_sessions)
        if (bearer == ("Bearer " + each.accessToken).toUtf8() || (!refresh.isEmpty() && refresh == each.refreshToken))
            return &each;
    return nullptr;
}

// Returns the sign-in only to a caller that knows the verifier behind its challenge. An unknown
// request id also gives null, but only a wrong verifier raises `rejectedVerifiers`.
FakeServiceAccount::SignIn* FakeServiceAccount::verified(const FakeService::Request& request)
{
    JsonValue body;
    try {
        body = request.json();
    } catch (const JsonError&) {
        return nullptr;
    }
    const QString requestId = textAccount(body, "requestId");
    const QString verifier = textAccount(body, "codeVerifier");
    for (SignIn& signIn : signIns) {
        if (signIn.requestId != requestId)
            continue;
        // RFC 7636, S256: BASE64URL(SHA256(ASCII(code_verifier))) == code_challenge.
        if (base64url(ZeltoCrypto::sha256(verifier.toUtf8())) != signIn.codeChallenge) {
            ++rejectedVerifiers;
            return nullptr;
        }
        return &signIn;
    }
    return nullptr;
}

FakeService::Reply FakeServiceAccount::poll(const FakeService::Request& request)
{
    // Checked before the script, so a poll that fails here does not use up a scripted reply.
    if (!verified(request))
        return FakeService::Reply::empty(401);
    if (!pollScript.empty()) {
        FakeService::Reply reply = pollScript.front();
        pollScript.pop_front();
        return reply;
    }
    // Any other value goes to the client as the status, and no tokens are made.
    if (approval != QLatin1String("approved"))
        return jsonAccount(200, {{"status", approval}});
    // Each approved poll issues a fresh pair; without kept sessions, a repeated poll makes the
    // pair from the one before stale.
    issueAccessToken();
    issueRefreshToken();
    QString user = userId;
    if (m_keepsSessions) {
        if (signInUser)
            user = signInUser();
        m_sessions.push_back({user, accessToken, refreshToken});
    }
    return jsonAccount(200, {{"status", "approved"},
                      {"accessToken", accessToken},
                      {"refreshToken", refreshToken},
                      {"userId", user},
                      {"tokenType", "Bearer"}});
}

FakeService::Reply FakeServiceAccount::refresh(const FakeService::Request& request)
{
    JsonValue body;
    try {
        body = request.json();
    } catch (const JsonError&) {
        return FakeService::Reply::empty(400);
    }
    if (m_keepsSessions) {
        const QString sent = textAccount(body, "refreshToken");
        const auto open = std::find_if(m_sessions.begin(), m_sessions.end(),
                                       [&](const Session& each) { return each.refreshToken == sent; });
        // An empty token is refused even if a session were to hold an empty one.
        if (sent.isEmpty() || open == m_sessions.end())
            return FakeService::Reply::empty(401);
        // Counts only refreshes whose token was accepted.
        ++refreshes;
        open->accessToken = issueAccessToken();
        JsonValue::Object reply{{"accessToken", open->accessToken}, {"userId", open->user}};
        // The assignment inside the call puts the same new token in the session and in the reply.
        // Without rotation the reply names no refresh token, and the old one goes on working.
        if (rotateRefreshToken)
            reply.emplace_back("refreshToken", open->refreshToken = issueRefreshToken());
        return jsonAccount(200, std::move(reply));
    }
    if (textAccount(body, "refreshToken") != refreshToken)
        return FakeService::Reply::empty(401);
    ++refreshes;
    issueAccessToken();
    JsonValue::Object reply{{"accessToken", accessToken}, {"userId", userId}};
    if (rotateRefreshToken)
        reply.emplace_back("refreshToken", issueRefreshToken());
    return jsonAccount(200, std::move(reply));
}

// Builds the answer of the session context route; the arguments set the ids and POS access, while
// role, names and modules are fixed.
JsonValue FakeServiceAccount::makeContext(const QString& user, const QString& tenant, const QString& tenantDocument,
                                          const QString& branch, bool posAccess)
{
    return JsonValue(JsonValue::Object{
        {"user", JsonValue(JsonValue::Object{{"id", user}, {"role", "owner"}, {"name", "Ana"}})},
        {"tenant", JsonValue(JsonValue::Object{{"documentId", tenantDocument}, {"tenantId", tenant}, {"name", "Café Centro"}})},
        {"branch", JsonValue(JsonValue::Object{{"documentId", branch}, {"name", "Centro"}})},
        {"activeModules", JsonValue(JsonValue::Array{JsonValue("pos")})},
        {"hasPOSAccess", posAccess},
    });
}

// The code is the id in upper case: "caja-1" gives "CAJA-1".
JsonValue FakeServiceAccount::makeRegister(const QString& id, const QString& name, const QString& branch, bool active)
{
    return JsonValue(JsonValue::Object{
        {"documentId", id}, {"name", name}, {"code", id.toUpper()}, {"active", active}, {"branchDocumentId", branch}});
}
