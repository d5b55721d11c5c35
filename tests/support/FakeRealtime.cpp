/*
 * Runs a TLS WebSocket server that keeps a Peer for each connection. Bytes flow from readFrom,
 * which cuts out the HTTP request for upgrade and then the frames, through frame to receive, which
 * logs and answers the messages. Frames going out pass through write, where silent suppresses
 * them. The socket handlers hold raw Peer pointers, so a peer stays in m_peers after its
 * connection ends, with a null socket that the other methods check for.
 */
#include "support/FakeRealtime.h"

#include <stdexcept>

#include <QCryptographicHash>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

namespace {

// Opcodes from closing upwards are control frames; readFrom relies on this order to tell them from
// message frames.
enum Opcode { continuation = 0x0, text = 0x1, binary = 0x2, closing = 0x8, ping = 0x9, pong = 0xA };

// Gives an empty string for a missing key, a value that is not a string or a parent that is not an
// object, so callers can compare the result directly.
QString textOf(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isString() ? QString::fromStdString(value->string()) : QString();
}

// The data is embedded as given: a string that holds JSON stays a quoted string on the wire, while
// an object is nested. Without a channel the member is left out, not sent as null.
QByteArray message(const char* event, JsonValue data, std::optional<QString> channel = std::nullopt)
{
    JsonValue::Object members{{"event", event}};
    if (channel)
        members.emplace_back("channel", *channel);
    members.emplace_back("data", std::move(data));
    return writeJsonBytes(JsonValue(std::move(members)));
}

}  // namespace

struct FakeRealtime::Peer {
    QSslSocket* socket = nullptr;
    // Bytes received but not yet parsed, since a request or frame can be spread over several
    // reads.
    QByteArray buffer;
    bool upgraded = false;
    // Set once the server has sent its own closing frame, so that the client's is taken as the
    // answer and not answered again.
    bool closing = false;
    // The kind of the message being assembled, remembered because continuation frames carry opcode
    // 0 instead of it.
    int messageOpcode = 0;
    QByteArray message;
};

FakeRealtime::FakeRealtime()
{
    // The certificate is made for one address, so each attempt draws a new address and certificate
    // together. Port 0 lets the system choose a free port. After 20 failed attempts m_server is
    // still null and the constructor throws.
    for (int attempt = 0; attempt < 20 && !m_server; ++attempt) {
        const QHostAddress address = FakeServiceCertificate::randomLoopback();
        auto certificate = FakeServiceCertificate::generate(address);
        auto* server = new QSslServer(this);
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
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection()))
            accept(socket);
    });
}

FakeRealtime::~FakeRealtime()
{
    // The sockets are children of this object and are deleted after m_peers is gone. Cutting the
    // connections first keeps their handlers from reaching a destroyed Peer.
    for (auto& peer : m_peers)
        if (peer->socket)
            peer->socket->disconnect(this);
}

QString FakeRealtime::hostAndPort() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(port());
}

quint16 FakeRealtime::port() const
{
    return m_server->serverPort();
}

int FakeRealtime::openConnections() const
{
    int open = 0;
    for (const auto& peer : m_peers)
        open += peer->socket && peer->upgraded && peer->socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

QList<JsonValue> FakeRealtime::received(const QString& event) const
{
    QList<JsonValue> matching;
    for (const JsonValue& message : m_received)
        if (textOf(message, "event") == event)
            matching.append(message);
    return matching;
}

void FakeRealtime::accept(QSslSocket* socket)
{
    socket->setParent(this);
    // Held by pointer, so the address captured by the handlers stays valid when the vector grows.
    auto peer = std::make_unique<Peer>();
    peer->socket = socket;
    Peer* raw = peer.get();
    m_peers.push_back(std::move(peer));
    connect(socket, &QSslSocket::readyRead, this, [this, raw] { readFrom(*raw); });
    connect(socket, &QSslSocket::disconnected, this, [raw] {
        raw->socket->deleteLater();
        raw->socket = nullptr;
    });
    // Data that arrived before readyRead was connected would otherwise wait until the client sends
    // more.
    if (socket->bytesAvailable() > 0)
        readFrom(*raw);
}

void FakeRealtime::readFrom(Peer& peer)
{
    if (!peer.socket)
        return;
    peer.buffer.append(peer.socket->readAll());
    if (!peer.upgraded) {
        const qsizetype end = peer.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = peer.buffer.left(end);
        // Removes the head and the four bytes of the blank line; anything behind them already
        // belongs to the first frame.
        peer.buffer.remove(0, end + 4);
        upgrade(peer, head);
    }
    // The socket is checked on each round because handling a closing frame can disconnect it and
    // set it to null.
    while (peer.socket && peer.upgraded && peer.buffer.size() >= 2) {
        const auto* bytes = reinterpret_cast<const uchar*>(peer.buffer.constData());
        const bool final = bytes[0] & 0x80;
        const int opcode = bytes[0] & 0x0f;
        const bool masked = bytes[1] & 0x80;
        qsizetype length = bytes[1] & 0x7f;
        qsizetype at = 2;
        // Lengths up to 125 stand in the second byte itself; 126 announces a two-byte length and
        // 127 an eight-byte one, both big-endian. If those bytes are not here yet, the buffer is
        // left untouched for the next read.
        if (length == 126) {
            if (peer.buffer.size() < 4)
                return;
            length = qFromBigEndian<quint16>(bytes + 2);
            at = 4;
        } else if (length == 127) {
            if (peer.buffer.size() < 10)
                return;
            length = qsizetype(qFromBigEndian<quint64>(bytes + 2));
            at = 10;
        }
        const qsizetype maskAt = at;
        if (masked)
            at += 4;
        // Waits for the whole frame. A masked payload of 5 bytes has its mask at 2 and its data at
        // 6, so 11 bytes are needed.
        if (peer.buffer.size() < at + length)
            return;
        QByteArray payload = peer.buffer.mid(at, length);
        if (masked)
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload.at(i) ^ peer.buffer.at(maskAt + i % 4));
        peer.buffer.remove(0, at + length);
        // Control frames may come between the fragments of a message, so they are handled without
        // touching the message so far. Fragment "ab", a ping and a final continuation "cd" give a
        // pong and then one message "abcd".
        if (opcode >= closing) {
            frame(peer, opcode, payload);
            continue;
        }
        if (opcode != continuation) {
            peer.messageOpcode = opcode;
            peer.message.clear();
        }
        peer.message.append(payload);
        if (final)
            frame(peer, peer.messageOpcode, std::exchange(peer.message, QByteArray()));
    }
}

void FakeRealtime::upgrade(Peer& peer, const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QString target = QString::fromUtf8(lines.value(0).trimmed().split(' ').value(1));
    // Logged before the silent check, so connectionsOpened also counts connections that get no
    // answer.
    m_targets.append(target);
    QByteArray challenge;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Sec-WebSocket-Key", Qt::CaseInsensitive) == 0)
            challenge = line.mid(colon + 1).trimmed();
    }
    if (silent)
        return;
    const QByteArray accept =
        QCryptographicHash::hash(QByteArray(challenge + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"), QCryptographicHash::Sha1)
            .toBase64();
    peer.socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: "
                       + accept + "\r\n\r\n");
    // Refused connections are upgraded too, because the error and the closing code travel as
    // WebSocket frames and the client's closing answer must still be parsed.
    peer.upgraded = true;

    // The target holds only path and query; the scheme and host are added to make it a full URL
    // for parsing.
    const QUrl url(QStringLiteral("wss://realtime") + target);
    const QUrlQuery query(url);
    const QString path = url.path();
    std::optional<std::pair<int, QString>> refusal;
    if (!path.startsWith(QLatin1String("/app/")))
        refusal = {4005, QStringLiteral("Path not found")};
    else if (path.mid(5) != key)
        refusal = {4001, QStringLiteral("App key %1 not in this cluster. Did you forget to specify the cluster?").arg(path.mid(5))};
    else if (!query.hasQueryItem(QStringLiteral("protocol")))
        refusal = {4008, QStringLiteral("No protocol version supplied")};
    else if (query.queryItemValue(QStringLiteral("protocol")) != QLatin1String("7"))
        refusal = {4007, QStringLiteral("Unsupported protocol version")};
    if (refusal) {
        writeText(peer, message("pusher:error", JsonValue(JsonValue::Object{{"message", refusal->second},
                                                                            {"code", JsonValue(int64_t(refusal->first))}})));
        closePeer(peer, refusal->first, refusal->second);
        return;
    }
    greet(peer);
}

void FakeRealtime::frame(Peer& peer, int opcode, const QByteArray& payload)
{
    switch (opcode) {
    case text:
    case binary:
        receive(peer, payload);
        return;
    case closing:
        // A closing frame without a code is logged as 1005, the WebSocket code for no status
        // received.
        m_closeCodes.append(payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005);
        if (silent)
            return;
        if (!peer.closing)
            write(peer, closing, payload.left(2));
        peer.socket->disconnectFromHost();
        return;
    case ping:
        // Counted before write, which drops the pong while silent is set.
        ++m_pings;
        write(peer, pong, payload);
        return;
    default:
        return;
    }
}

void FakeRealtime::receive(Peer& peer, const QByteArray& bytes)
{
    JsonValue parsed;
    try {
        parsed = parseJson(bytes);
    } catch (const JsonError&) {
        return;
    }
    // Logged before any answer, so pings and unanswered subscriptions are in the log as well;
    // bytes that are not JSON are not.
    m_received.append(parsed);
    const QString event = textOf(parsed, "event");
    const JsonValue* data = parsed.find("data");
    if (event == QLatin1String("pusher:ping")) {
        writeText(peer, message("pusher:pong", JsonValue("{}")));
        return;
    }
    if (event != QLatin1String("pusher:subscribe") || !data || !answerSubscriptions)
        return;
    const QString channel = textOf(*data, "channel");
    // With no authorise function set, every signature is accepted.
    const bool accepted = !authorise || authorise(channel, textOf(*data, "auth"));
    writeText(peer, message(accepted ? "pusher_internal:subscription_succeeded" : "pusher_internal:subscription_error",
                            JsonValue(accepted ? "{}" : "{\"type\":\"AuthError\",\"status\":401}"), channel));
}

void FakeRealtime::write(Peer& peer, int opcode, const QByteArray& payload)
{
    if (silent || !peer.socket)
        return;
    // The top bit marks a final frame, as messages are never split here. Server frames carry no
    // mask. A text of 200 bytes starts with 0x81, 126, 0x00, 0xC8.
    QByteArray head(1, char(0x80 | opcode));
    if (payload.size() < 126) {
        head.append(char(payload.size()));
    } else if (payload.size() <= 0xffff) {
        head.append(char(126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        head.append(length, 2);
    } else {
        head.append(char(127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        head.append(length, 8);
    }
    peer.socket->write(head + payload);
}

void FakeRealtime::writeText(Peer& peer, const QByteArray& message)
{
    write(peer, text, message);
}

void FakeRealtime::closePeer(Peer& peer, int code, const QString& reason)
{
    char bytes[2];
    qToBigEndian<quint16>(quint16(code), bytes);
    write(peer, closing, QByteArray(bytes, 2) + reason.toUtf8());
    peer.closing = true;
}

void FakeRealtime::greet(Peer& peer)
{
    // The greeting is written to JSON text first, so its data reaches the client as a string to be
    // parsed again.
    JsonValue greeting(JsonValue::Object{{"socket_id", socketID}});
    if (activityTimeout)
        greeting.set("activity_timeout", JsonValue(*activityTimeout));
    writeText(peer, message("pusher:connection_established", JsonValue(writeJson(greeting))));
}

void FakeRealtime::send(const QString& event, const QString& channel, const JsonValue& data, bool dataAsText)
{
    sendText(message(event.toUtf8().constData(), dataAsText ? JsonValue(writeJson(data)) : data, channel));
}

void FakeRealtime::sendText(const QByteArray& bytes)
{
    for (auto& peer : m_peers)
        if (peer->socket && peer->upgraded)
            writeText(*peer, bytes);
}

void FakeRealtime::greet()
{
    for (auto& peer : m_peers)
        if (peer->socket && peer->upgraded)
            greet(*peer);
}

void FakeRealtime::sendError(const QString& text, std::optional<int> code)
{
    sendText(message("pusher:error", JsonValue(JsonValue::Object{
                                         {"message", text}, {"code", code ? JsonValue(int64_t(*code)) : JsonValue()}})));
}

void FakeRealtime::close(int code, const QString& reason)
{
    for (auto& peer : m_peers)
        if (peer->socket && peer->upgraded)
            closePeer(*peer, code, reason);
}

void FakeRealtime::dropConnections()
{
    // Aborting can run the disconnected handler at once, which clears the peer's socket but leaves
    // m_peers unchanged, so the loop stays valid.
    for (auto& peer : m_peers)
        if (peer->socket)
            peer->socket->abort();
}
