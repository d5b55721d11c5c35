/*
 * Serves HTTPS from the test's own event loop, with answers from handlers the test registers.
 * Bytes from an accepted socket gather in a Connection until readFrom() can cut out a whole
 * request; handle() then logs it, finds its handler, and either writes the Reply, writes it after
 * answerDelay, or keeps the request in m_held for answerHeld() or routeHeld(). Connection faults
 * act earlier, on the bare descriptor or through the certificate the server offers. Sockets are
 * read on Qt signals, so a test that blocks without spinning the event loop gets no answers.
 */
#include "support/FakeService.h"

#include <cctype>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <QRandomGenerator>
#include <QSet>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

// One accepted client. The socket pointer turns null once Qt has deleted the socket, but the entry
// itself stays in m_connections, so users of it check the pointer first. The buffer holds bytes
// not yet cut into requests.
struct FakeService::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
};

// The listening side, which lets the current connection fault take a new
// connection before its TLS handshake starts.
class FakeService::Server final : public QSslServer {
public:
    explicit Server(FakeService* service) : QSslServer(service), m_service(service) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // When the fault takes the descriptor, the base class must not see it, or two sockets
        // would own the same connection.
        if (!m_service->takenByFault(descriptor))
            QSslServer::incomingConnection(descriptor);
    }

private:
    FakeService* m_service;
};

namespace {

// Reason phrase for the status line. A status not listed still goes out with its number, only with
// a generic phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// Header names match in any case, and the first of several equal names wins.
std::optional<QByteArray> FakeService::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// A bare name without "=" gives no value, just as an absent name does; look into `query` itself to
// tell the two apart.
std::optional<QString> FakeService::Request::queryValue(const QString& name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

JsonValue FakeService::Request::json() const
{
    return parseJson(body);
}

FakeService::Reply FakeService::Reply::json(int status, const JsonValue& value)
{
    return text(status, writeJsonBytes(value));
}

FakeService::Reply FakeService::Reply::text(int status, QByteArray body, QByteArray contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.append({"Content-Type", std::move(contentType)});
    return reply;
}

FakeService::Reply FakeService::Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

// The remaining factories set only the kind and, where there is one, the body; write() ignores
// status and headers for these kinds.
FakeService::Reply FakeService::Reply::hold()
{
    Reply reply;
    reply.kind = Kind::hold;
    return reply;
}

FakeService::Reply FakeService::Reply::drop()
{
    Reply reply;
    reply.kind = Kind::drop;
    return reply;
}

FakeService::Reply FakeService::Reply::raw(QByteArray bytes)
{
    Reply reply;
    reply.kind = Kind::raw;
    reply.body = std::move(bytes);
    return reply;
}

FakeService::Reply FakeService::Reply::stall(QByteArray bytes)
{
    Reply reply;
    reply.kind = Kind::stall;
    reply.body = std::move(bytes);
    return reply;
}

FakeService::FakeService()
{
    // An address may already be taken on this port, so up to 50 random ones are tried. listen()
    // sets m_server only on success, which ends the loop.
    for (int attempt = 0; attempt < 50 && !m_server; ++attempt)
        listen(FakeServiceCertificate::randomLoopback(), 443);
    if (!m_server)
        throw std::runtime_error("no loopback address with a free port 443 (tests need to bind port 443)");
}

FakeService::FakeService(const QHostAddress& address, quint16 port)
{
    if (!listen(address, port))
        throw std::runtime_error("the fake service could not listen on " + address.toString().toStdString() + ":"
                                 + std::to_string(port));
}

bool FakeService::listen(const QHostAddress& address, quint16 port)
{
    auto certificate = FakeServiceCertificate::generate(address);
    // Everything is built in locals first, so a failed bind leaves the members as they were and
    // the constructor can try another address.
    auto* server = new Server(this);
    server->setSslConfiguration(certificate.serverConfiguration());
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    m_address = address;
    // Read back from the server because a requested port of 0 is replaced by the one the system
    // chose; origin() and listening again after a fault need the real number.
    m_port = server->serverPort();
    m_certificate = std::move(certificate);
    m_server = server;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return true;
}

// The sockets are children of this object and are deleted by ~QObject, after m_connections is
// gone. Cutting their signals here keeps a late readyRead from reaching a Connection that no
// longer exists.
FakeService::~FakeService()
{
    for (auto& connection : m_connections)
        if (connection->socket)
            connection->socket->disconnect(this);
}

QUrl FakeService::origin() const
{
    QUrl url(QStringLiteral("https://") + m_address.toString());
    if (m_port != 443)
        url.setPort(m_port);
    return url;
}

void FakeService::on(const QByteArray& method, const QString& path, Handler handler)
{
    // Replacing in place keeps at most one entry for each method and path.
    for (auto& route : m_routes) {
        if (route.first == std::pair(method, path)) {
            route.second = std::move(handler);
            return;
        }
    }
    m_routes.append({{method, path}, std::move(handler)});
}

// Returns a copy, so a wrapper can still call the earlier handler after on() has replaced it.
FakeService::Handler FakeService::route(const QByteArray& method, const QString& path) const
{
    for (const auto& route : m_routes)
        if (route.first == std::pair(method, path))
            return route.second;
    return {};
}

// Unlike on(), this keeps earlier entries. routeOf() takes the last one that matches, whatever its
// length: "/api/" registered after "/api/x/" also gets "/api/x/1".
void FakeService::onPrefix(const QByteArray& method, const QString& prefix, Handler handler)
{
    m_prefixRoutes.append({{method, prefix}, std::move(handler)});
}

QList<FakeService::Request> FakeService::requests(const QString& path) const
{
    QList<Request> matching;
    for (const auto& request : m_log)
        if (request.path == path)
            matching.append(request);
    return matching;
}

// Counts what is in the log, so requests from before a clearLog() do not count towards `wanted`.
// False means the time ran out.
bool FakeService::waitForRequests(const QString& path, int wanted, int timeoutMilliseconds) const
{
    return QTest::qWaitFor([&] { return count(path) >= wanted; }, timeoutMilliseconds);
}

int FakeService::heldWaiting() const
{
    int waiting = 0;
    for (const Held& held : m_held)
        waiting += held.socket && held.socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return waiting;
}

int FakeService::heldIndex(const QString& path) const
{
    for (int i = 0; i < m_held.size(); ++i)
        if (m_held.at(i).request.path == path)
            return i;
    return -1;
}

// The index must be valid, and later held requests move down by one. When the client's socket is
// already deleted, the reply is discarded.
void FakeService::answerHeld(int index, const Reply& reply)
{
    Held held = m_held.takeAt(index);
    if (held.socket)
        write(held.socket, reply);
}

FakeService::Rewrite FakeService::freshKeyOnResend(const QString& key)
{
    // Shared, because copying a std::function copies its captures: all copies of this rewrite must
    // remember the same keys.
    auto seen = std::make_shared<QSet<QString>>();
    return [name = key.toStdString(), seen](Request& request) {
        QString value;
        try {
            const JsonValue body = request.json();
            const JsonValue* named = body.find(name);
            // A body that is not JSON, or that has no string under this name, passes unchanged.
            if (!named || !named->isString())
                return;
            value = named->toQString();
        } catch (const std::exception&) {
            return;
        }
        if (!seen->contains(value)) {
            seen->insert(value);
            return;
        }
        // The trailing digits of the key (a UUID's, a digest's) drawn anew.
        qsizetype start = value.size();
        // Walks back over hexadecimal digits and hyphens. For "order-12ab" it stops after the "r",
        // so the tail is "-12ab" and the result might be "order-7c03". A value with no such ending
        // keeps its text.
        while (start > 0 && (std::isxdigit(value[start - 1].toLatin1()) || value[start - 1] == u'-'))
            --start;
        const QString tail = value.mid(start);
        // A tail without lower-case letters, which includes one of digits alone, gets upper-case
        // digits.
        const char* digits = tail.toUpper() == tail ? "0123456789ABCDEF" : "0123456789abcdef";
        QString fresh = value;
        for (qsizetype i = start; i < fresh.size(); ++i)
            if (fresh[i] != u'-')
                fresh[i] = QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]);
        seen->insert(fresh);
        const auto quoted = [](const QString& text) { return QByteArray(1, '"').append(text.toUtf8()).append('"'); };
        // Replaced in the raw bytes rather than by writing the JSON again, so the rest of the body
        // keeps its exact form. The length does not change, so the Content-Length header still
        // holds.
        request.body.replace(quoted(value), quoted(fresh));
    };
}

void FakeService::routeHeld(int index)
{
    // Taken out before its handler runs. If it is held again it goes to the end of the list, so
    // its index changes.
    Held held = m_held.takeAt(index);
    if (arriving)
        arriving(held.request);
    const Handler handler = routeOf(held.request);
    const Reply reply = handler ? handler(held.request) : Reply::empty(404);
    if (reply.kind == Reply::Kind::hold)
        m_held.append(std::move(held));
    else
        write(held.socket, reply);
}

void FakeService::dropConnections()
{
    // abort() discards unsent data. The disconnected signal only schedules deletion of the socket,
    // so m_connections does not change during the loop.
    for (auto& connection : m_connections)
        if (connection->socket)
            connection->socket->abort();
}

void FakeService::setConnectionFault(ConnectionFault fault)
{
    m_fault = fault;
    if (fault == ConnectionFault::refused) {
        // Only the listening ends; accepted sockets were given to the service in accept() and stay
        // open.
        m_server->close();
        return;
    }
    // Leaving `refused` binds the same address and port again, so origin() stays valid for clients
    // that already have it.
    if (!m_server->isListening() && !m_server->listen(m_address, m_port))
        throw std::runtime_error("the fake service could not listen again on its address");
    using Validity = FakeServiceCertificate::Validity;
    // Faults that need no special certificate, and `none`, fall through with the service's own
    // one, which also undoes an earlier certificate fault.
    const FakeServiceCertificate* offered = &m_certificate;
    if (fault == ConnectionFault::untrustedCertificate) {
        if (!m_stranger)
            m_stranger = FakeServiceCertificate::generate(m_address);
        offered = &*m_stranger;
    } else if (fault == ConnectionFault::unknownIssuerCertificate) {
        // Shares the stranger with the untrusted case: there its own certificate is offered, here
        // one that it issued.
        if (!m_stranger)
            m_stranger = FakeServiceCertificate::generate(m_address);
        if (!m_strangersIssue)
            m_strangersIssue = m_stranger->issue(m_address, Validity::current);
        offered = &*m_strangersIssue;
    } else if (fault == ConnectionFault::expiredCertificate) {
        if (!m_expired)
            m_expired = m_certificate.issue(m_address, Validity::expired);
        offered = &*m_expired;
    } else if (fault == ConnectionFault::anotherHostCertificate) {
        // A documentation address, which no test listens on.
        if (!m_elsewhere)
            m_elsewhere = m_certificate.issue(QHostAddress(QStringLiteral("192.0.2.7")), Validity::current);
        offered = &*m_elsewhere;
    }
    // Takes effect for connections that arrive from now on.
    m_server->setSslConfiguration(offered->serverConfiguration());
}

// False lets the normal TLS server go on with the descriptor; true means a plain socket here has
// taken ownership of it.
bool FakeService::takenByFault(qintptr descriptor)
{
    switch (m_fault) {
    case ConnectionFault::none:
    case ConnectionFault::refused:
        return false;
    case ConnectionFault::untrustedCertificate:
    case ConnectionFault::unknownIssuerCertificate:
    case ConnectionFault::expiredCertificate:
    case ConnectionFault::anotherHostCertificate:
        // The server's own configuration offers the fault's certificate.
        ++m_faultedConnections;
        return false;
    case ConnectionFault::handshakeRefused: {
        ++m_faultedConnections;
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Waits for the client's first bytes so that the alert answers its hello. They are read
        // first because closing a socket with unread input can reset the connection and lose the
        // alert.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // A TLS 1.2 record of one fatal alert: handshake_failure (40).
            socket->write(QByteArray::fromHex("15030300020228"));
            // Closes only after the alert has been written out, which abort() would not do.
            socket->disconnectFromHost();
        });
        return true;
    }
    case ConnectionFault::closedInHandshake: {
        ++m_faultedConnections;
        QTcpSocket socket;
        socket.setSocketDescriptor(descriptor);
        socket.close();
        return true;
    }
    case ConnectionFault::silentHandshake: {
        ++m_faultedConnections;
        // The socket must outlive this call, or its destructor would close the connection. It
        // lives until the client disconnects or the service is destroyed.
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return true;
    }
    }
    return false;
}

void FakeService::accept(QTcpSocket* socket)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    // Pending sockets belong to the server at first; as a child of the service, the socket no
    // longer depends on it.
    socket->setParent(this);
    // The pointer stays good while m_connections grows, because the vector moves the unique_ptrs
    // and not the Connections.
    Connection* raw = connection.get();
    m_connections.push_back(std::move(connection));
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readFrom(*raw); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Data that came before the signal was connected brings no second readyRead, so it is read
    // now.
    if (socket->bytesAvailable() > 0)
        readFrom(*raw);
}

void FakeService::readFrom(Connection& connection)
{
    if (!connection.socket)
        return;
    connection.buffer.append(connection.socket->readAll());
    // One read may bring part of a request or several at once. The loop handles each complete one
    // and leaves the rest in the buffer for the next readyRead.
    for (;;) {
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes below.
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        qsizetype length = 0;
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With the blank line at offset 100 and a Content-Length of 20, 124 bytes are needed: 100,
        // 4 for the separator and 20. Until then nothing is consumed, and the headers are parsed
        // again on the next read.
        if (connection.buffer.size() < end + 4 + length)
            return;
        request.body = connection.buffer.mid(end + 4, length);
        // Removed before handling, so that the buffer already begins at the next request if a
        // handler spins the event loop and more data is read.
        connection.buffer.remove(0, end + 4 + length);

        // The target has only path and query; the made-up scheme and host let QUrl parse it as a
        // whole URL.
        const QUrl url = QUrl::fromEncoded(QByteArray("https://service") + request.target);
        request.path = url.path(QUrl::FullyDecoded);
        if (url.hasQuery()) {
            // Split while still encoded, so an escaped "&" or "=" stays inside its item:
            // "a=1%262&b" gives "a" with "1&2", and "b" without a value. A "+" is kept as a plus
            // sign.
            for (const QString& piece : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
                const qsizetype equals = piece.indexOf(QLatin1Char('='));
                const auto decode = [](const QString& text) {
                    return QUrl::fromPercentEncoding(text.toUtf8());
                };
                if (equals < 0)
                    request.query.append({decode(piece), std::nullopt});
                else
                    request.query.append({decode(piece.left(equals)), decode(piece.mid(equals + 1))});
            }
        }
        handle(connection, std::move(request));
        if (!connection.socket)
            return;
    }
}

// An exact route beats a prefix. The handler is returned as a copy, so one that replaces its own
// route is not destroyed while it runs.
FakeService::Handler FakeService::routeOf(const Request& request) const
{
    Handler handler;
    for (const auto& route : m_routes)
        if (route.first.first == request.method && route.first.second == request.path)
            handler = route.second;
    if (!handler)
        for (const auto& route : m_prefixRoutes)
            if (route.first.first == request.method && request.path.startsWith(route.first.second))
                handler = route.second;
    return handler;
}

void FakeService::handle(Connection& connection, Request request)
{
    if (rewrite)
        rewrite(request);
    // Logged before the handler runs, so a handler that counts requests finds its own among them.
    m_log.append(request);
    if (arriving)
        arriving(request);
    const Handler handler = routeOf(request);
    Reply reply = Reply::empty(404);
    try {
        if (handler)
            reply = handler(request);
    } catch (const std::exception& error) {
        // A fault of the fake itself: answered, and named for the test or
        // the person who hit it.
        handlerFaults.append(QStringLiteral("%1 %2: %3")
                                 .arg(QString::fromLatin1(request.method), request.path, QString::fromUtf8(error.what())));
        reply = Reply::text(500, QByteArray(R"({"error":"fake service fault"})"));
    }
    // Runs before the request is put on hold, so heldCount() does not include it yet.
    if (answered)
        answered(request, reply);
    if (reply.kind == Reply::Kind::hold) {
        m_held.append({connection.socket, std::move(request)});
        return;
    }
    if (answerDelay > std::chrono::milliseconds(0)) {
        // The captured QPointer turns null if the client's socket is deleted during the delay, and
        // write() then does nothing. With the service as context, the timer cannot fire after its
        // destruction.
        QTimer::singleShot(answerDelay, this, [this, socket = connection.socket, reply] { write(socket, reply); });
        return;
    }
    write(connection.socket, reply);
}

void FakeService::write(QTcpSocket* socket, const Reply& reply)
{
    if (!socket)
        return;
    switch (reply.kind) {
    case Reply::Kind::hold:
        return;
    case Reply::Kind::drop:
        socket->abort();
        return;
    case Reply::Kind::raw:
        socket->write(reply.body);
        // Sends the pending bytes before closing, so the client gets the whole body and then the
        // end of the stream.
        socket->disconnectFromHost();
        return;
    case Reply::Kind::stall:
        socket->write(reply.body);
        return;
    case Reply::Kind::answer:
        break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    // The length tells the client where the answer ends, as the connection stays open for its next
    // request.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(reply.body);
}
