#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

#include <QDebug>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedAuthError.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "platform/JsonValue.h"

class ZeltoClock;

// The sign-in code shown while the browser sign-in waits; every later call
// of the attempt names it.
struct ZeltoConnectedAuthChallenge {
    QUuid id;
    QString userCode;

    bool operator==(const ZeltoConnectedAuthChallenge&) const = default;
};

// The tokens of an approved sign-in. Its text form never shows them.
struct ZeltoConnectedAuthCredentials {
    QString accessToken;
    QString refreshToken;
    QString userID;
    std::optional<QString> accessTokenExpiresAt;
    std::optional<QString> refreshTokenExpiresAt;

    static QString redacted() { return QStringLiteral("ZeltoConnectedAuthCredentials"); }
    bool operator==(const ZeltoConnectedAuthCredentials&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedAuthCredentials& credentials);
QDebug operator<<(QDebug debug, const ZeltoConnectedAuthCredentials& credentials);

// The client side of the service's browser device authorisation, bound to
// this computer by PKCE (S256): the start call carries only the SHA-256
// challenge of a fresh random verifier, and every later call (poll,
// acknowledgement, cancellation) the request id with the verifier. One
// attempt at a time; main thread only. A client that goes ends its requests
// under way, and its calls still waiting end with ZeltoCancelled without
// touching it.
class ZeltoConnectedAuth {
public:
    // Opens a URL in the default browser; false when it could not.
    using Open = std::function<bool(const QUrl&)>;

    static constexpr std::chrono::milliseconds kCallTimeout{10'000};
    static constexpr std::chrono::milliseconds kAcknowledgeTimeout{5'000};

    // The transport of ZeltoConnectedHTTP, the desktop's browser, the
    // system clock and the program's version.
    ZeltoConnectedAuth();
    ZeltoConnectedAuth(ZeltoConnectedSend transport, Open open, QString appVersion, ZeltoClock& clock);
    ~ZeltoConnectedAuth();
    ZeltoConnectedAuth(const ZeltoConnectedAuth&) = delete;
    ZeltoConnectedAuth& operator=(const ZeltoConnectedAuth&) = delete;

    // Asks the service for a sign-in request for this installation.
    QCoro::Task<ZeltoConnectedAuthChallenge> start(QString deviceID, ZeltoCancelToken cancel = {});
    // Opens the attempt's access page; throws ZeltoConnectedAuthError
    // (cancelled, expired, invalidResponse, browser). Can be repeated.
    void openBrowser(const ZeltoConnectedAuthChallenge& challenge);
    // Polls until the user approves, at the service's interval with back-off.
    QCoro::Task<ZeltoConnectedAuthCredentials> waitForApproval(ZeltoConnectedAuthChallenge challenge,
                                                               ZeltoCancelToken cancel = {});
    // The current attempt (waiting, polling or delivered) has this challenge.
    bool isCurrent(const ZeltoConnectedAuthChallenge& challenge) const;
    // The access page openBrowser() opens for this challenge, for the person
    // to open on another device; nothing once the attempt is over. It names
    // the request, never the verifier that redeems it.
    std::optional<QUrl> accessAddress(const ZeltoConnectedAuthChallenge& challenge) const;
    // Ends a delivered attempt and tells the service; never fails.
    QCoro::Task<> acknowledge(ZeltoConnectedAuthChallenge challenge);
    // Ends the current attempt (no challenge), or this one if it is current,
    // and tells the service; throws only remoteCancellationFailed.
    QCoro::Task<> cancel(std::optional<ZeltoConnectedAuthChallenge> challenge);

    // PKCE: 32 secure random bytes in base64url without padding, and the
    // base64url SHA-256 of a verifier's text. Both 43 characters.
    static QString makeVerifier();
    static QString codeChallenge(const QString& verifier);

    // The access page of a request: "<origin>/zelto/access?requestId=<id>".
    static std::optional<QUrl> browserURL(const QString& requestID);

private:
    struct Attempt {
        ZeltoConnectedAuthChallenge challenge;
        QString requestID;
        QString verifier;
        std::chrono::nanoseconds deadline{};
        int interval = 0;
    };
    enum class Phase { idle, starting, waiting, polling, delivered };

    ZeltoConnectedRequest request(const char* segment, const JsonValue& payload, std::chrono::milliseconds timeout,
                                  const ZeltoCancelToken& cancel) const;
    JsonValue authorization(const Attempt& attempt) const;
    void discard(const Attempt& attempt) const;
    void checkPolling(const ZeltoConnectedAuthChallenge& challenge, const ZeltoCancelToken& cancel) const;

    // Cancelled by the destructor; each call keeps a copy and checks it
    // after every wait before it touches the client again.
    ZeltoCancelToken m_lifetime;
    ZeltoConnectedSend m_transport;
    Open m_open;
    QString m_appVersion;
    ZeltoClock& m_clock;
    Phase m_phase = Phase::idle;
    QUuid m_starting;
    std::optional<Attempt> m_attempt;
};
