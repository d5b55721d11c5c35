#include "connected/session/ZeltoConnectedHTTP.h"

#include <algorithm>
#include <optional>

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include "connected/session/ZeltoConnectedError.h"
#include "platform/ZeltoClock.h"

#ifndef ZELTO_SERVICE_ORIGIN
#error "ZELTO_SERVICE_ORIGIN must name the web service's origin"
#endif

namespace {

struct Override {
    QUrl origin;
    QSslConfiguration ssl;
    ZeltoClock* clock = nullptr;
};

std::optional<Override>& testing()
{
    static std::optional<Override> value;
    return value;
}

// Neither gives nor keeps cookies, whatever a request asks for.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkAccessManager* session()
{
    static QPointer<QNetworkAccessManager> manager;
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new NoCookies(manager));
        manager->setCache(nullptr);
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setStrictTransportSecurityEnabled(false);
        // Nothing may answer a server's request for credentials.
        QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, manager,
                         [](QNetworkReply*, QAuthenticator*) {});
    }
    return manager;
}

ZeltoClock& serviceClock()
{
    if (testing() && testing()->clock)
        return *testing()->clock;
    return ZeltoClock::system();
}

QSslConfiguration sslConfiguration()
{
    if (testing())
        return testing()->ssl;
    return QSslConfiguration::defaultConfiguration();
}

bool acceptsURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty() || url.isRelative())
        return false;
    const QUrl service = ZeltoConnectedHTTP::origin();
    if (url.scheme() != QLatin1String("https"))
        return false;
    if (url.host(QUrl::FullyEncoded) != service.host(QUrl::FullyEncoded) || url.host().isEmpty())
        return false;
    if (url.port() != -1)
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(QLatin1Char('@')))
        return false;
    if (url.hasFragment())
        return false;
    const QString prefix = QStringLiteral("/api/");
    // Dot segments could walk the request out of "/api/" on the server.
    return url.path().startsWith(prefix) && url.adjusted(QUrl::NormalizePathSegments).path().startsWith(prefix);
}

int64_t responseLimit(const QByteArray& method, const QUrl& url)
{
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

// The reading side of one request: it takes the body as it arrives and stops
// the transfer the moment the route's cap would be passed, the idle or the
// total timeout runs out, or the caller cancels.
struct Exchange {
    enum class Stop { none, oversized, timedOut, cancelled };

    QPointer<QNetworkReply> reply;
    int64_t limit = 0;
    QByteArray body;
    Stop stop = Stop::none;
    bool done = false;
    std::chrono::nanoseconds started{};
    std::chrono::nanoseconds lastProgress{};

    void halt(Stop reason)
    {
        if (done || stop != Stop::none)
            return;
        stop = reason;
        if (reply)
            reply->abort();
    }

    void take()
    {
        if (!reply || stop != Stop::none)
            return;
        if (body.size() + reply->bytesAvailable() > limit) {
            halt(Stop::oversized);
            return;
        }
        body.append(reply->readAll());
    }

    void announced()
    {
        if (!reply)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            halt(Stop::oversized);
    }
};

// Sleeps on the injectable clock and stops the exchange when it has been
// silent for `idle` or has run for `total`. It only holds the exchange
// weakly, so once the request is over it finds nothing left to do.
QCoro::Task<> watch(std::weak_ptr<Exchange> weak, ZeltoClock& clock, std::chrono::milliseconds idle,
                    std::chrono::milliseconds total)
{
    for (;;) {
        std::chrono::nanoseconds wait{};
        {
            auto exchange = weak.lock();
            if (!exchange || exchange->done || exchange->stop != Exchange::Stop::none)
                co_return;
            const auto now = clock.monotonic();
            const auto idleLeft = exchange->lastProgress + idle - now;
            const auto totalLeft = exchange->started + total - now;
            if (idleLeft.count() <= 0 || totalLeft.count() <= 0) {
                exchange->halt(Exchange::Stop::timedOut);
                co_return;
            }
            wait = std::min(idleLeft, totalLeft);
        }
        auto sleeping = clock.sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
        co_await sleeping;
    }
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Connection, TLS, time-out and proxy failures: no trustworthy answer
    // arrived, even when a status line did.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
}

bool isProtocolFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

}  // namespace

namespace ZeltoConnectedHTTP {

QUrl origin()
{
    if (testing())
        return testing()->origin;
    static const QUrl value(QStringLiteral(ZELTO_SERVICE_ORIGIN));
    return value;
}

QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request)
{
    request.cancel.throwIfCancelled();
    if (!acceptsURL(request.url))
        throw ZeltoConnectedError::invalidResponse();

    QNetworkRequest outgoing(request.url);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setSslConfiguration(sslConfiguration());
    for (const auto& [name, value] : request.headers)
        outgoing.setRawHeader(name, value);

    ZeltoClock& timer = serviceClock();
    auto exchange = std::make_shared<Exchange>();
    exchange->limit = responseLimit(request.method, request.url);
    exchange->started = timer.monotonic();
    exchange->lastProgress = exchange->started;

    QNetworkReply* reply = request.body ? session()->sendCustomRequest(outgoing, request.method, *request.body)
                                        : session()->sendCustomRequest(outgoing, request.method);
    // Bounds what Qt itself buffers ahead of our reads.
    reply->setReadBufferSize(64 * 1024);
    exchange->reply = reply;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });

    const auto progressed = [weak = std::weak_ptr(exchange), &timer] {
        if (auto e = weak.lock())
            e->lastProgress = timer.monotonic();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak = std::weak_ptr(exchange), progressed] {
        progressed();
        if (auto e = weak.lock())
            e->take();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak = std::weak_ptr(exchange)] {
        if (auto e = weak.lock())
            e->announced();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
    QObject::connect(request.cancel.notifier(), &ZeltoCancelNotifier::cancelled, reply,
                     [weak = std::weak_ptr(exchange)] {
                         if (auto e = weak.lock())
                             e->halt(Exchange::Stop::cancelled);
                     });

    watch(exchange, timer, request.timeout, kResourceTimeout);

    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
    exchange->take();
    exchange->done = true;

    if (exchange->stop == Exchange::Stop::cancelled || request.cancel.isCancelled())
        throw ZeltoCancelled();
    if (exchange->stop == Exchange::Stop::oversized)
        throw ZeltoConnectedError::invalidResponse();
    if (exchange->stop == Exchange::Stop::timedOut)
        throw ZeltoConnectedError::unavailable();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isProtocolFailure(error))
        throw ZeltoConnectedError::invalidResponse();
    if (isTransportFailure(error) || error == QNetworkReply::UnknownProxyError)
        throw ZeltoConnectedError::unavailable();
    if (!status.isValid())
        throw ZeltoConnectedError::invalidResponse();
    if (reply->url() != request.url)
        throw ZeltoConnectedError::invalidResponse();
    co_return ZeltoConnectedResponse{exchange->body, status.toLongLong()};
}

void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock)
{
    testing() = Override{origin, ssl, clock};
}

void resetTesting()
{
    testing().reset();
}

}  // namespace ZeltoConnectedHTTP
