#include "connected/catalog/ZeltoProductPhotoTransport.h"

#include <memory>

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcorosignal.h>

#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "platform/ZeltoClock.h"

namespace {

// Neither gives nor keeps cookies, whatever a reply asks for.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The reading side of one download; `stopped` says why it was cut short.
struct Transfer {
    enum class Stop { none, oversized, timedOut };

    QPointer<QNetworkReply> reply;
    QByteArray body;
    Stop stopped = Stop::none;
    bool done = false;
    std::chrono::nanoseconds started{};
    std::chrono::nanoseconds lastProgress{};

    void stop(Stop reason)
    {
        if (done || stopped != Stop::none)
            return;
        stopped = reason;
        if (reply)
            reply->abort();
    }

    void take()
    {
        if (!reply || stopped != Stop::none)
            return;
        if (body.size() + reply->bytesAvailable() > ZeltoProductPhotoTransport::kLargestBody) {
            stop(Stop::oversized);
            return;
        }
        body.append(reply->readAll());
    }
};

// Ends the transfer when it has been silent or running too long; holds it
// weakly, so a finished transfer leaves it nothing to do.
QCoro::Task<> watch(std::weak_ptr<Transfer> weak, ZeltoClock& clock)
{
    for (;;) {
        std::chrono::nanoseconds wait{};
        {
            auto transfer = weak.lock();
            if (!transfer || transfer->done || transfer->stopped != Transfer::Stop::none)
                co_return;
            const auto now = clock.monotonic();
            const auto idleLeft = transfer->lastProgress + ZeltoProductPhotoTransport::kIdleTimeout - now;
            const auto totalLeft = transfer->started + ZeltoProductPhotoTransport::kTotalTimeout - now;
            if (idleLeft.count() <= 0 || totalLeft.count() <= 0) {
                transfer->stop(Transfer::Stop::timedOut);
                co_return;
            }
            wait = std::min(idleLeft, totalLeft);
        }
        auto sleeping = clock.sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
        co_await sleeping;
    }
}

}  // namespace

std::optional<QByteArray> ZeltoProductPhotoReply::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

ZeltoProductPhotoTransport::ZeltoProductPhotoTransport(QSslConfiguration trust, ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_trust(std::move(trust)), m_clock(clock), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new NoCookies(m_manager));
    m_manager->setCache(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
    // Nothing answers a server's request for credentials.
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, m_manager, [](QNetworkReply*, QAuthenticator*) {});
}

QCoro::Task<ZeltoProductPhotoReply> ZeltoProductPhotoTransport::get(QUrl url,
                                                                    QList<std::pair<QByteArray, QByteArray>> headers)
{
    if (!ZeltoProductPhotoSource::isHTTPS(url))
        throw ZeltoProductPhotoTransportError("not an https address");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(m_trust);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    ZeltoClock& clock = m_clock;
    auto transfer = std::make_shared<Transfer>();
    transfer->started = clock.monotonic();
    transfer->lastProgress = transfer->started;
    QNetworkReply* reply = m_manager->get(request);
    // Bounds what Qt buffers ahead of our reads.
    reply->setReadBufferSize(64 * 1024);
    transfer->reply = reply;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    const auto progressed = [weak = std::weak_ptr(transfer), &clock] {
        if (auto t = weak.lock())
            t->lastProgress = clock.monotonic();
    };
    connect(reply, &QNetworkReply::readyRead, reply, [weak = std::weak_ptr(transfer), progressed] {
        progressed();
        if (auto t = weak.lock())
            t->take();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [weak = std::weak_ptr(transfer)] {
        auto t = weak.lock();
        if (!t || !t->reply)
            return;
        const QVariant length = t->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kLargestBody)
            t->stop(Transfer::Stop::oversized);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
    watch(transfer, clock);

    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
    transfer->take();
    transfer->done = true;

    if (transfer->stopped == Transfer::Stop::oversized)
        throw ZeltoProductPhotoTransportError("body larger than a photo may be");
    if (transfer->stopped == Transfer::Stop::timedOut)
        throw ZeltoProductPhotoTransportError("timed out");
    const QNetworkReply::NetworkError error = reply->error();
    // Connection, TLS, time-out, proxy and protocol failures: no answer to
    // trust, even when a status line arrived.
    if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::UnknownProxyError)
        throw ZeltoProductPhotoTransportError("no answer");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ZeltoProductPhotoTransportError("not an HTTP answer");
    if (!ZeltoProductPhotoSource::isHTTPS(reply->url()) || reply->url() != url)
        throw ZeltoProductPhotoTransportError("answer from another address");
    ZeltoProductPhotoReply answer;
    answer.url = reply->url();
    answer.status = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.headers.append({name, value});
    answer.body = std::move(transfer->body);
    co_return answer;
}
