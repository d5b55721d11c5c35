#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include "platform/JsonValue.h"
#include "support/FakeServiceCertificate.h"

class QTcpSocket;

// The web service on loopback: an HTTPS server (HTTP/1.1, keep-alive) on port
// 443 of a loopback address of its own, so its origin has no explicit port
// and parallel tests never share an address, or on a given address and port.
// A certificate is made for that address at start; clients trust it through
// clientConfiguration(). Routes answer through per-route handlers; every
// request is logged.
class FakeService final : public QObject {
public:
    struct Request {
        QByteArray method;
        // The request target as sent: path and query, percent-encoded.
        QByteArray target;
        // Decoded path.
        QString path;
        // Decoded query items in order; no value for a bare name.
        QList<std::pair<QString, std::optional<QString>>> query;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const;
        std::optional<QString> queryValue(const QString& name) const;
        // The body as JSON; throws JsonError when it is not JSON.
        JsonValue json() const;
    };

    struct Reply {
        enum class Kind {
            answer,  // status, headers, body
            hold,    // no answer until answerHeld()
            drop,    // close the connection without answering
            raw,     // write `body` as it is, then close
            stall,   // write `body` as it is, then say nothing more
        };
        Kind kind = Kind::answer;
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        static Reply json(int status, const JsonValue& value);
        static Reply text(int status, QByteArray body, QByteArray contentType = "application/json");
        static Reply empty(int status);
        static Reply hold();
        static Reply drop();
        static Reply raw(QByteArray bytes);
        static Reply stall(QByteArray bytes);
    };

    using Handler = std::function<Reply(const Request&)>;
    using Rewrite = std::function<void(Request&)>;

    // Binds a fresh 127.x.y.z:443; throws std::runtime_error when it cannot.
    FakeService();
    // Binds `address` and `port` (0: one the system finds free), as a
    // staging service listens on a port of its own; throws
    // std::runtime_error when it cannot.
    FakeService(const QHostAddress& address, quint16 port);
    ~FakeService() override;

    // "https://127.x.y.z", with the port unless it is 443.
    QUrl origin() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    QSslConfiguration clientConfiguration() const { return m_certificate.clientConfiguration(); }
    const FakeServiceCertificate& certificate() const { return m_certificate; }

    // Exact method and decoded path; a later registration replaces an
    // earlier one. Unrouted requests get 404.
    void on(const QByteArray& method, const QString& path, Handler handler);
    // Every path that begins with `prefix`, tried after the exact routes.
    void onPrefix(const QByteArray& method, const QString& prefix, Handler handler);
    // The handler of an exact route, to be wrapped by a later one; none
    // when the route is not there.
    Handler route(const QByteArray& method, const QString& path) const;

    // Each answer is written this long after its request came, as a
    // service across the internet answers (a held one when released, at
    // once); the request is handled when it comes. Measurements only: no
    // test waits on the wall clock.
    std::chrono::milliseconds answerDelay{0};

    // Handlers that threw, "METHOD /path: what": their requests were
    // answered 500.
    QStringList handlerFaults;

    // Told every request before its route answers it (after `rewrite`), also
    // a held one that routeHeld() routes again.
    std::function<void(const Request& request)> arriving;
    // Told every request with the reply it got (a held one when it is
    // held), after the handler ran.
    std::function<void(const Request& request, const Reply& reply)> answered;

    // Changes each request as it arrives, before it is logged and routed:
    // a test's stand-in for a client that sends other bytes than it means.
    Rewrite rewrite;
    // What a client that makes a new idempotency key for each resend sends:
    // a request whose JSON body names at `key` a value an earlier request
    // named gets new hexadecimal digits in that value (same length and
    // case), so the service sees a key it does not know.
    static Rewrite freshKeyOnResend(const QString& key);

    QList<Request> requests() const { return m_log; }
    QList<Request> requests(const QString& path) const;
    int count(const QString& path) const { return int(requests(path).size()); }
    void clearLog() { m_log.clear(); }
    // Spins the event loop until `path` has been requested `count` times.
    bool waitForRequests(const QString& path, int count, int timeoutMilliseconds = 20000) const;

    // Requests whose handler answered Reply::hold(), oldest first.
    int heldCount() const { return int(m_held.size()); }
    // Held requests whose client still waits on its connection.
    int heldWaiting() const;
    // The oldest held request for `path`, or -1.
    int heldIndex(const QString& path) const;
    void answerHeld(int index, const Reply& reply);
    // Routes held request `index` now, as a service does that takes in late
    // a request its client gave up on: its route applies it (or holds it
    // again), and the answer goes to the connection if it still waits.
    void routeHeld(int index);
    // Closes every open connection.
    void dropConnections();

    // Connections that fail before any request can arrive, for what a
    // client may conclude from them: that nothing of its request left. A
    // fault holds for every new connection until set back to none;
    // connections already open go on as they were.
    enum class ConnectionFault {
        none,
        refused,               // nothing listens: the system refuses to connect
        closedInHandshake,     // accepted, then closed before the TLS handshake
        silentHandshake,       // accepted, and the TLS handshake never answered
        untrustedCertificate,  // the handshake offers a certificate clients do not trust
        unknownIssuerCertificate,  // a certificate for this address, valid, from an issuer clients do not know
        expiredCertificate,    // a certificate of the trusted issuer for this address, expired
        anotherHostCertificate,  // a certificate of the trusted issuer, valid, for another address
        handshakeRefused,      // the client's hello is answered with a fatal TLS alert
    };
    // Throws std::runtime_error when listening again fails.
    void setConnectionFault(ConnectionFault fault);
    // Connections accepted while a fault other than `refused` held.
    int faultedConnections() const { return m_faultedConnections; }

private:
    struct Connection;
    struct Held {
        QPointer<QTcpSocket> socket;
        Request request;
    };

    class Server;

    // Takes `address` and `port` with a certificate made for the address;
    // false when they cannot be bound.
    bool listen(const QHostAddress& address, quint16 port);
    // True when `descriptor` was taken by the current fault.
    bool takenByFault(qintptr descriptor);
    void accept(QTcpSocket* socket);
    void readFrom(Connection& connection);
    void handle(Connection& connection, Request request);
    Handler routeOf(const Request& request) const;
    void write(QTcpSocket* socket, const Reply& reply);

    QHostAddress m_address;
    quint16 m_port = 443;
    FakeServiceCertificate m_certificate;
    Server* m_server = nullptr;
    ConnectionFault m_fault = ConnectionFault::none;
    int m_faultedConnections = 0;
    // Made when first needed: a certificate for this address that no
    // client configuration trusts.
    std::optional<FakeServiceCertificate> m_stranger;
    // Made when first needed: a certificate for this address issued by that
    // stranger.
    std::optional<FakeServiceCertificate> m_strangersIssue;
    // Made when first needed: the trusted issuer's expired certificate for
    // this address, and its valid one for another address.
    std::optional<FakeServiceCertificate> m_expired;
    std::optional<FakeServiceCertificate> m_elsewhere;
    QList<std::pair<std::pair<QByteArray, QString>, Handler>> m_routes;
    QList<std::pair<std::pair<QByteArray, QString>, Handler>> m_prefixRoutes;
    QList<Request> m_log;
    QList<Held> m_held;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
