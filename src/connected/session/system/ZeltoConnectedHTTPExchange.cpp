// The transport under ZeltoConnectedHTTP: one TLS connection per request.

#include "connected/session/system/ZeltoLinkedNetwork.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QPointer>
#include <QSslSocket>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTPReply.h"
#include "connected/session/ZeltoConnectedHTTPState.h"
#include "connected/session/ZeltoConnectedService.h"
#include "platform/ZeltoClock.h"

namespace {

// Made on the first request rather than with the service: the program asks
// whether the service can be used while it starts, and any TLS object loads
// the TLS plugins and the system's crypto library, which only a request needs.
const QSslConfiguration& programSsl()
{
    static const QSslConfiguration value = [] {
        const std::optional<ZeltoConnectedService>& service = ZeltoConnectedHTTPState::programService();
        return service ? service->sslConfiguration() : QSslConfiguration();
    }();
    return value;
}

// The certificate a test trusts its loopback service with.
std::optional<QSslConfiguration>& testingSsl()
{
    static std::optional<QSslConfiguration> value;
    return value;
}

QSslConfiguration sslConfiguration()
{
    if (ZeltoConnectedHTTPState::active())
        return testingSsl().value_or(QSslConfiguration());
    return programSsl();
}

// The address as the caller wrote it. Scheme and host are compared letter
// for letter with the origin, before any parser gets to lower-case them, and
// nothing may stand between them but the origin's own port (no user, no
// other port, none the origin lacks): the text must begin with exactly
// "https://<host>[:<port>]" and `root` ("/api/"). The parsed form must then
// agree.
std::optional<QUrl> acceptedURL(const QString& text, const QUrl& origin, QLatin1String root)
{
    const QString prefix = QStringLiteral("https://") + origin.authority(QUrl::FullyEncoded) + root;
    if (origin.authority().isEmpty() || !text.startsWith(prefix))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != origin.host()
        || url.port() != origin.port() || !url.userInfo().isEmpty() || url.hasFragment())
        return std::nullopt;
    // Dot segments could walk the request out of its root on the server.
    if (!url.adjusted(QUrl::NormalizePathSegments).path().startsWith(root))
        return std::nullopt;
    return url;
}

std::optional<QUrl> acceptedURL(const QString& text)
{
    return acceptedURL(text, ZeltoConnectedHTTP::origin(), QLatin1String("/api/"));
}

int64_t responseLimit(const QByteArray& method, const QUrl& url)
{
    if (method == "POST" && url.path().startsWith(QLatin1String("/api/zelto/migration/")))
        return ZeltoConnectedHTTP::kMigrationStatusReplyLimit;
    if (method != "GET")
        return ZeltoConnectedHTTP::kDefaultReplyLimit;
    const QString path = url.path();
    const QString archives = QStringLiteral("/api/mobile/zelto/imported-records/");
    if (path.startsWith(archives)) {
        const QStringList pieces = path.mid(archives.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.size() == 2 && pieces.at(1) == QLatin1String("archive"))
            return ZeltoConnectedHTTP::kImportedArchiveReplyLimit;
    }
    const QString invoices = QStringLiteral("/api/accounting/invoicing/");
    if (path.startsWith(invoices)) {
        const QString rest = path.mid(invoices.size());
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('/'))) {
            for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
                if (item.first != QLatin1String("format"))
                    continue;
                if (item.second == QLatin1String("pdf") || item.second == QLatin1String("xml"))
                    return ZeltoConnectedHTTP::kInvoiceDocumentReplyLimit;
                break;
            }
        }
    }
    return ZeltoConnectedHTTP::kDefaultReplyLimit;
}

bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    });
}

// The request as it goes on the wire, or nothing when a method or header
// field could not be sent as it stands (a line break in a value would start
// a header field the caller never wrote). The framing fields are the
// transport's own: one connection per request, the body's exact length, the
// codings the reply reader can decode.
std::optional<QByteArray> requestBytes(const ZeltoConnectedRequest& request, const QUrl& url)
{
    if (!isToken(request.method))
        return std::nullopt;
    QByteArray head = request.method + ' '
                      + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment)
                      + " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            return std::nullopt;
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "transfer-encoding"
            || lower == "accept-encoding")
            continue;
        head += name + ": " + value + "\r\n";
    }
    head += "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n";
    if (request.body)
        head += "Content-Length: " + QByteArray::number(request.body->size()) + "\r\n";
    head += "\r\n";
    if (request.body)
        head += *request.body;
    return head;
}

// One request on a connection of its own. The request is written once,
// after the TLS handshake, and nothing here ever writes it again: when the
// connection ends early the exchange ends with it. Whether any byte of an
// answer had arrived decides between "no answer" and "an answer that
// cannot be trusted"; whether the request had been handed to the socket
// decides whether the failure proves that nothing of it left.
struct Exchange {
    enum class End { open, answered, noAnswer, untrusted, timedOut, cancelled };

    Exchange(int64_t limit, bool bodiless) : reply(limit, bodiless) {}

    QPointer<QSslSocket> socket;
    ZeltoConnectedHTTPReply reply;
    QByteArray outgoing;
    // Set the moment the request goes to the socket: from then on the
    // service may have it, whatever the socket reports afterwards.
    bool handedOver = false;
    // The TLS handshake failed on the peer's identity (a certificate
    // refused) or was refused by the peer, before the request was handed
    // over: not a connection that trying again could make.
    bool identityRefused = false;
    End end = End::open;
    std::shared_ptr<ZeltoCancelGate> finished = std::make_shared<ZeltoCancelGate>();
    std::chrono::nanoseconds started{};
    std::chrono::nanoseconds lastProgress{};
    // Streamed answers only: where the body goes instead of `reply`.
    std::optional<ZeltoConnectedHTTP::Sink> sink;
    bool headPassed = false;
    bool stopped = false;

    void finish(End reason)
    {
        if (end != End::open)
            return;
        end = reason;
        if (socket) {
            socket->disconnect();
            socket->abort();
        }
        finished->open();
    }

    // Hands what has been decoded so far to the sink; a sink that wants no
    // more ends the exchange there.
    void pass(ZeltoConnectedHTTPReply::Progress progress)
    {
        using Progress = ZeltoConnectedHTTPReply::Progress;
        if (!sink || end != End::open || (progress != Progress::reading && progress != Progress::complete)
            || !reply.headRead())
            return;
        if (!headPassed) {
            headPassed = true;
            if (sink->head && !sink->head(reply.status(), reply.contentLength())) {
                stopped = true;
                finish(End::answered);
                return;
            }
        }
        const QByteArray piece = reply.takeDecoded();
        if (!piece.isEmpty() && sink->body && !sink->body(piece)) {
            stopped = true;
            finish(End::answered);
        }
    }

    void judge(ZeltoConnectedHTTPReply::Progress progress)
    {
        using Progress = ZeltoConnectedHTTPReply::Progress;
        pass(progress);
        if (progress == Progress::complete)
            finish(End::answered);
        else if (progress != Progress::reading)
            finish(End::untrusted);
    }

    void read()
    {
        if (end != End::open || !socket)
            return;
        const QByteArray bytes = socket->readAll();
        if (!bytes.isEmpty())
            judge(reply.take(bytes));
    }

    // The peer closed the connection, which ends a body read to the close.
    void closed()
    {
        read();
        if (end != End::open)
            return;
        if (!reply.started())
            finish(End::noAnswer);
        else
            judge(reply.end());
    }

    void failed()
    {
        read();
        finish(reply.started() ? End::untrusted : End::noAnswer);
    }
};

// Sleeps on the injectable clock and ends the exchange when it has been
// silent for `idle` or has run for `total`. It only holds the exchange
// weakly, so once the request is over it finds nothing left to do.
QCoro::Task<> watch(std::weak_ptr<Exchange> weak, ZeltoClock& clock, std::chrono::milliseconds idle,
                    std::chrono::milliseconds total)
{
    for (;;) {
        std::chrono::nanoseconds wait{};
        {
            auto exchange = weak.lock();
            if (!exchange || exchange->end != Exchange::End::open)
                co_return;
            const auto now = clock.monotonic();
            const auto idleLeft = exchange->lastProgress + idle - now;
            const auto totalLeft = exchange->started + total - now;
            if (idleLeft.count() <= 0 || totalLeft.count() <= 0) {
                exchange->finish(Exchange::End::timedOut);
                co_return;
            }
            wait = std::min(idleLeft, totalLeft);
        }
        auto sleeping = clock.sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
        co_await sleeping;
    }
}

}  // namespace


namespace {

// One request on its own connection, to its end: answered, failed or
// cancelled. Throws as send() describes; returns the finished exchange.
QCoro::Task<std::shared_ptr<Exchange>> run(ZeltoConnectedRequest request, QUrl url, QSslConfiguration ssl,
                                           int64_t limit, std::optional<ZeltoConnectedHTTP::Sink> sink,
                                           std::chrono::milliseconds total)
{
    const std::optional<QByteArray> outgoing = requestBytes(request, url);
    if (!outgoing)
        throw ZeltoConnectedError::invalidResponse().markedNothingSent();

    ZeltoClock& timer = ZeltoConnectedHTTPState::clock();
    auto exchange = std::make_shared<Exchange>(limit, request.method == "HEAD");
    exchange->outgoing = *outgoing;
    exchange->started = timer.monotonic();
    exchange->lastProgress = exchange->started;
    exchange->sink = std::move(sink);

    auto* socket = new QSslSocket;
    std::unique_ptr<QSslSocket, void (*)(QSslSocket*)> owned(socket, [](QSslSocket* s) {
        s->disconnect();
        s->abort();
        s->deleteLater();
    });
    exchange->socket = socket;
    socket->setSslConfiguration(ssl);

    const std::weak_ptr<Exchange> weak = exchange;
    const auto progressed = [weak, &timer] {
        if (auto e = weak.lock())
            e->lastProgress = timer.monotonic();
    };
    QObject::connect(socket, &QSslSocket::connected, socket, progressed);
    QObject::connect(socket, &QSslSocket::encrypted, socket, [weak, progressed] {
        progressed();
        if (auto e = weak.lock(); e && e->socket && e->end == Exchange::End::open) {
            e->handedOver = true;
            e->socket->write(std::exchange(e->outgoing, QByteArray()));
        }
    });
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, progressed);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [weak, progressed] {
        progressed();
        if (auto e = weak.lock())
            e->read();
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [weak] {
        if (auto e = weak.lock())
            e->closed();
    });
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [weak](const QList<QSslError>&) {
        if (auto e = weak.lock(); e && !e->handedOver)
            e->identityRefused = true;
    });
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [weak](QAbstractSocket::SocketError error) {
        auto e = weak.lock();
        if (!e)
            return;
        if (error == QAbstractSocket::SslHandshakeFailedError && !e->handedOver)
            e->identityRefused = true;
        if (error == QAbstractSocket::RemoteHostClosedError)
            e->closed();
        else
            e->failed();
    });
    QObject::connect(request.cancel.notifier(), &ZeltoCancelNotifier::cancelled, socket, [weak] {
        if (auto e = weak.lock())
            e->finish(Exchange::End::cancelled);
    });

    watch(exchange, timer, request.timeout, total);
    socket->connectToHostEncrypted(url.host(QUrl::FullyEncoded), quint16(url.port(443)));

    if (exchange->end == Exchange::End::open) {
        auto finished = qCoro(exchange->finished.get(), &ZeltoCancelGate::opened);
        co_await finished;
    }

    if (exchange->end == Exchange::End::cancelled || request.cancel.isCancelled())
        throw ZeltoCancelled();
    // Until the request was handed over (refused, unknown host, a handshake
    // that failed or never ended), it was still in this program.
    const auto failure = [&exchange](ZeltoConnectedError error) {
        return exchange->handedOver ? error : error.markedNothingSent();
    };
    switch (exchange->end) {
    case Exchange::End::answered:
        co_return exchange;
    case Exchange::End::timedOut:
        // Silence part-way through an answer leaves it as untrusted as a cut.
        if (exchange->reply.started())
            throw failure(ZeltoConnectedError::invalidResponse());
        throw failure(ZeltoConnectedError::unavailable());
    case Exchange::End::noAnswer:
        if (exchange->identityRefused)
            throw failure(ZeltoConnectedError::untrustedService());
        throw failure(ZeltoConnectedError::unavailable());
    case Exchange::End::untrusted:
    case Exchange::End::open:
    case Exchange::End::cancelled:
        break;
    }
    throw failure(ZeltoConnectedError::invalidResponse());
}

// A streamed body is capped by its sink; this only bounds a reader that
// forgot to.
constexpr int64_t kStreamedReplyLimit = int64_t(1) << 32;

}  // namespace

namespace ZeltoLinkedNetwork {

QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request)
{
    request.cancel.throwIfCancelled();
    const std::optional<QUrl> url = acceptedURL(request.url);
    if (!url)
        throw ZeltoConnectedError::invalidResponse().markedNothingSent();
    const int64_t limit = responseLimit(request.method, *url);
    auto running = run(std::move(request), *url, sslConfiguration(), limit, std::nullopt,
                       ZeltoConnectedHTTP::kResourceTimeout);
    const std::shared_ptr<Exchange> exchange = co_await running;
    co_return ZeltoConnectedResponse{exchange->reply.body(), exchange->reply.status()};
}

QCoro::Task<ZeltoConnectedHTTP::Streamed> stream(ZeltoConnectedRequest request,
                                                 ZeltoConnectedHTTP::Destination destination,
                                                 ZeltoConnectedHTTP::Sink sink, std::chrono::milliseconds total)
{
    request.cancel.throwIfCancelled();
    const std::optional<QUrl> url = destination == ZeltoConnectedHTTP::Destination::service
                                        ? acceptedURL(request.url)
                                        : acceptedURL(request.url, ZeltoConnectedHTTP::downloadOrigin(), QLatin1String("/desktop/"));
    if (!url)
        throw ZeltoConnectedError::invalidResponse().markedNothingSent();
    // The download area is reached through the system's authorities alone,
    // unless a test stands in for it.
    const QSslConfiguration ssl = destination == ZeltoConnectedHTTP::Destination::service || ZeltoConnectedHTTPState::active()
                                      ? sslConfiguration()
                                      : QSslConfiguration::defaultConfiguration();
    auto running = run(std::move(request), *url, ssl, kStreamedReplyLimit, std::move(sink), total);
    const std::shared_ptr<Exchange> exchange = co_await running;
    co_return ZeltoConnectedHTTP::Streamed{exchange->reply.status(), exchange->stopped};
}

void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock)
{
    ZeltoConnectedHTTPState::set(origin, clock);
    testingSsl() = ssl;
}

void resetTesting()
{
    ZeltoConnectedHTTPState::reset();
    testingSsl().reset();
}

void useDownloadForTesting(const QUrl& origin)
{
    ZeltoConnectedHTTPState::setDownload(origin);
}

}  // namespace ZeltoLinkedNetwork
