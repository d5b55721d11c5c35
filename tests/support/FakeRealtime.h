#pragma once

#include <functional>
#include <optional>

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeServiceCertificate.h"

class QWebSocket;
class QWebSocketServer;

// The realtime service on loopback: a TLS WebSocket server speaking the
// frames of the Pusher channel protocol that the register uses. Each new
// connection is greeted with "pusher:connection_established"; a
// "pusher:subscribe" is checked with `authorise` and answered with
// "pusher_internal:subscription_succeeded" or a subscription error; a
// "pusher:ping" gets "pusher:pong". Everything clients send is logged.
class FakeRealtime final : public QObject {
public:
    FakeRealtime();
    ~FakeRealtime() override;

    // "127.x.y.z:port" of the server.
    QString hostAndPort() const;
    QSslConfiguration clientConfiguration() const { return m_certificate.clientConfiguration(); }

    // Sent in each greeting; no "activity_timeout" when absent.
    QString socketID = QStringLiteral("123.456");
    std::optional<int64_t> activityTimeout = 30;
    // Whether a subscription signature is accepted; all are by default.
    std::function<bool(const QString& channel, const QString& auth)> authorise;
    // Subscriptions are answered; false leaves them unanswered.
    bool answerSubscriptions = true;

    int connectionsOpened() const { return m_opened; }
    int openConnections() const;
    // Every message clients sent, parsed, oldest first.
    QList<JsonValue> received() const { return m_received; }
    QList<JsonValue> received(const QString& event) const;

    // Sends an event on a channel to every client, its data as JSON text
    // (as the real service does) or as an object.
    void send(const QString& event, const QString& channel, const JsonValue& data, bool dataAsText = true);
    void sendText(const QString& message);
    // Drops every connection without a closing handshake.
    void dropConnections();

private:
    void accept(QWebSocket* socket);
    void receive(QWebSocket* socket, const QString& message);

    QHostAddress m_address;
    FakeServiceCertificate m_certificate;
    QWebSocketServer* m_server = nullptr;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<JsonValue> m_received;
    int m_opened = 0;
};
