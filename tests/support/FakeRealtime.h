#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeServiceCertificate.h"

class QSslServer;
class QSslSocket;

// The realtime service on loopback, speaking the Pusher channel protocol,
// version 7, over TLS WebSockets framed here by hand, so that the test says
// when a ping is answered (a stock WebSocket server answers every ping
// itself).
//
// As the real service does, it checks the address of each connection
// ("/app/<key>?protocol=7&client=…&version=…"), and on a wrong one sends
// "pusher:error" and closes with the protocol's code: 4005 for another
// path, 4001 for an unknown key, 4008 without a protocol version and 4007
// for another one. A good connection is greeted with
// "pusher:connection_established"; "pusher:subscribe" is checked with
// `authorise` and answered with "pusher_internal:subscription_succeeded" or
// "pusher_internal:subscription_error"; "pusher:ping" gets "pusher:pong" and
// a WebSocket ping its pong. Everything clients send is logged.
class FakeRealtime final : public QObject {
public:
    FakeRealtime();
    ~FakeRealtime() override;

    // "127.x.y.z:port" of the server.
    QString hostAndPort() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const;
    QSslConfiguration clientConfiguration() const { return m_certificate.clientConfiguration(); }

    // The application's key: connections for another are refused.
    QString key = QStringLiteral("app-key");
    // Sent in each greeting; no "activity_timeout" when absent.
    QString socketID = QStringLiteral("123.456");
    std::optional<int64_t> activityTimeout = 30;
    // Whether a subscription signature is accepted; all are by default.
    std::function<bool(const QString& channel, const QString& auth)> authorise;
    // Subscriptions are answered; false leaves them unanswered.
    bool answerSubscriptions = true;
    // A peer that froze: nothing is answered (no upgrade, greeting, pong or
    // closing handshake) and nothing is sent, until it is set back.
    bool silent = false;

    int connectionsOpened() const { return int(m_targets.size()); }
    int openConnections() const;
    // The request target of each connection, in order.
    QList<QString> targets() const { return m_targets; }
    // Every message clients sent, parsed, oldest first.
    QList<JsonValue> received() const { return m_received; }
    QList<JsonValue> received(const QString& event) const;
    // WebSocket pings received, answered or not.
    int pings() const { return m_pings; }
    // The codes of the closing frames clients sent.
    QList<int> closeCodes() const { return m_closeCodes; }

    // Sends an event on a channel to every client, its data as JSON text
    // (as the real service does) or as an object.
    void send(const QString& event, const QString& channel, const JsonValue& data, bool dataAsText = true);
    void sendText(const QByteArray& message);
    // The greeting again, on every connection.
    void greet();
    // "pusher:error" with its message and code (none: null, as the service
    // sends for errors that are not about the connection).
    void sendError(const QString& message, std::optional<int> code);
    // A closing frame with `code` on every connection; the connection ends
    // when the client answers it.
    void close(int code, const QString& reason);
    // Drops every connection without a closing handshake.
    void dropConnections();

private:
    struct Peer;

    void accept(QSslSocket* socket);
    void readFrom(Peer& peer);
    void upgrade(Peer& peer, const QByteArray& head);
    void frame(Peer& peer, int opcode, const QByteArray& payload);
    void receive(Peer& peer, const QByteArray& message);
    void write(Peer& peer, int opcode, const QByteArray& payload);
    void writeText(Peer& peer, const QByteArray& message);
    void closePeer(Peer& peer, int code, const QString& reason);
    void greet(Peer& peer);

    QHostAddress m_address;
    FakeServiceCertificate m_certificate;
    QSslServer* m_server = nullptr;
    std::vector<std::unique_ptr<Peer>> m_peers;
    QList<QString> m_targets;
    QList<JsonValue> m_received;
    QList<int> m_closeCodes;
    int m_pings = 0;
};
