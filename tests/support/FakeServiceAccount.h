#pragma once

#include <deque>
#include <functional>
#include <vector>
#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

// A Quembino account behind a FakeService, as a real service would behave:
// the browser sign-in with PKCE (the poll, acknowledgement and cancellation
// calls are refused unless the verifier hashes to the challenge of the start
// call), token refresh and logout, the session context and the branch's
// registers. Reads check the bearer token. Tests change the public fields
// between calls, or replace a route with FakeService::on().
class FakeServiceAccount {
public:
    explicit FakeServiceAccount(FakeService& service);

    // ---- Browser sign-in ("/api/zelto/auth/...")
    struct SignIn {
        QString requestId;
        QString codeChallenge;
        QString deviceId;
        bool acknowledged = false;
        bool cancelled = false;
    };
    QString userCode = QStringLiteral("7F3A2-C91B0");
    int64_t expiresIn = 600;
    int64_t pollInterval = 5;
    // "pending", "approved", "denied" or "expired": the poll's answer once
    // pollScript is used up.
    QString approval = QStringLiteral("pending");
    // Answers given to the next polls, before `approval` applies.
    std::deque<FakeService::Reply> pollScript;
    QList<SignIn> signIns;
    int rejectedVerifiers = 0;

    // ---- Tokens ("/api/mobile/auth/refresh", "/logout")
    QString userId = QStringLiteral("user-1");
    QString accessToken;
    QString refreshToken;
    // Each refresh hands out a new refresh token.
    bool rotateRefreshToken = true;
    int refreshes = 0;
    int logouts = 0;
    // A refresh is carried out, then the connection drops before the answer.
    bool loseRefreshAnswers = false;
    // Refresh requests wait unanswered until releaseHeldRefreshes().
    bool holdRefreshes = false;
    // When set, every refresh gets this answer instead, as when the service
    // ends the session.
    std::optional<FakeService::Reply> refreshAnswer;
    void releaseHeldRefreshes();

    // ---- Several people signed in at once. By default the account has one
    // session, whose tokens a sign-in or a refresh replaces. Once
    // keepSessions() is called, the current tokens are the session of
    // `userId` and every session stays open beside the others: an approved
    // sign-in opens one for the user `signInUser` names (`userId` when
    // unset), a refresh renews the session of its refresh token, a logout
    // ends its own, and only an open session's access token is authorised.
    void keepSessions();
    std::function<QString()> signInUser;
    // Opens a session of `user`, as a sign-in on another computer does, once
    // sessions are kept; its access token.
    QString openSession(const QString& user);
    // The user of the open session whose access token the request carries.
    std::optional<QString> sessionUser(const FakeService::Request& request) const;

    // ---- Reads ("/api/mobile/session/context", "/api/mobile/pos/registers")
    JsonValue context;
    JsonValue registers = JsonValue(JsonValue::Array{});

    // A new access token the service accepts from now on.
    QString issueAccessToken();
    QString issueRefreshToken();

    // The reply a read gets: 401 unless it carries the current token.
    bool authorised(const FakeService::Request& request) const;

    // A context for user/tenant/branch with register access, and a register.
    static JsonValue makeContext(const QString& user, const QString& tenant, const QString& tenantDocument,
                                 const QString& branch, bool posAccess = true);
    static JsonValue makeRegister(const QString& id, const QString& name, const QString& branch, bool active = true);

private:
    FakeService::Reply poll(const FakeService::Request& request);
    FakeService::Reply refresh(const FakeService::Request& request);
    SignIn* verified(const FakeService::Request& request);

    struct Session {
        QString user;
        QString accessToken;
        QString refreshToken;
    };
    // The open session a request's bearer token or a body's refresh token
    // names; none when neither does.
    Session* session(const FakeService::Request& request);

    FakeService& m_service;
    bool m_keepsSessions = false;
    std::vector<Session> m_sessions;
    int m_serial = 0;
    QList<FakeService::Request> m_heldRefreshes;
};
