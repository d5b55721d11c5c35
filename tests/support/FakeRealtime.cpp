#include "support/FakeRealtime.h"

#include <stdexcept>

// The support library does not link Qt WebSockets itself: only suites that
// already link it (the connected ones) use this file.
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

namespace {

QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isString() ? QString::fromStdString(value->string()) : QString();
}

}  // namespace

FakeRealtime::FakeRealtime()
{
    for (int attempt = 0; attempt < 20 && !m_server; ++attempt) {
        const QHostAddress address = FakeServiceCertificate::randomLoopback();
        auto certificate = FakeServiceCertificate::generate(address);
        auto* server = new QWebSocketServer(QStringLiteral("zelto-test-realtime"), QWebSocketServer::SecureMode, this);
        server->setSslConfiguration(certificate.serverConfiguration());
        if (!server->listen(address, 0)) {
            delete server;
            continue;
        }
        m_address = address;
        m_certificate = std::move(certificate);
        m_server = server;
    }
    if (!m_server)
        throw std::runtime_error("no loopback address for the realtime test server");
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

FakeRealtime::~FakeRealtime()
{
    for (const auto& socket : m_sockets)
        if (socket)
            socket->disconnect(this);
}

QString FakeRealtime::hostAndPort() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(m_server->serverPort());
}

int FakeRealtime::openConnections() const
{
    int open = 0;
    for (const auto& socket : m_sockets)
        open += socket && socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

QList<JsonValue> FakeRealtime::received(const QString& event) const
{
    QList<JsonValue> matching;
    for (const JsonValue& message : m_received)
        if (text(message, "event") == event)
            matching.append(message);
    return matching;
}

void FakeRealtime::accept(QWebSocket* socket)
{
    ++m_opened;
    socket->setParent(this);
    m_sockets.append(socket);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& message) { receive(socket, message); });
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    JsonValue greeting(JsonValue::Object{{"socket_id", socketID}});
    if (activityTimeout)
        greeting.set("activity_timeout", JsonValue(*activityTimeout));
    const JsonValue message(JsonValue::Object{{"event", "pusher:connection_established"},
                                              {"data", JsonValue(writeJson(greeting))}});
    socket->sendTextMessage(QString::fromStdString(writeJson(message)));
}

void FakeRealtime::receive(QWebSocket* socket, const QString& message)
{
    JsonValue parsed;
    try {
        parsed = parseJson(message.toUtf8());
    } catch (const JsonError&) {
        return;
    }
    m_received.append(parsed);
    const QString event = text(parsed, "event");
    const JsonValue* data = parsed.find("data");
    if (event == QLatin1String("pusher:ping")) {
        socket->sendTextMessage(QStringLiteral("{\"event\":\"pusher:pong\",\"data\":\"{}\"}"));
        return;
    }
    if (event != QLatin1String("pusher:subscribe") || !data || !answerSubscriptions)
        return;
    const QString channel = text(*data, "channel");
    const bool accepted = !authorise || authorise(channel, text(*data, "auth"));
    const JsonValue answer(JsonValue::Object{
        {"event", accepted ? "pusher_internal:subscription_succeeded" : "pusher_internal:subscription_error"},
        {"channel", channel},
        {"data", accepted ? "{}" : "{\"type\":\"AuthError\",\"status\":401}"}});
    socket->sendTextMessage(QString::fromStdString(writeJson(answer)));
}

void FakeRealtime::send(const QString& event, const QString& channel, const JsonValue& data, bool dataAsText)
{
    const JsonValue message(JsonValue::Object{
        {"event", event}, {"channel", channel}, {"data", dataAsText ? JsonValue(writeJson(data)) : data}});
    sendText(QString::fromStdString(writeJson(message)));
}

void FakeRealtime::sendText(const QString& message)
{
    for (const auto& socket : m_sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(message);
}

void FakeRealtime::dropConnections()
{
    for (const auto& socket : m_sockets)
        if (socket)
            socket->abort();
}
