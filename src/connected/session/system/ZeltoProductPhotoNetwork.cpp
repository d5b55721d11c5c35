// The network side of product photos: the client of their downloads
// (ZeltoProductPhotoTransport) and the response cache they are kept in on
// disk (ZeltoProductPhotoStore), through Qt Network.

#include <memory>

#include <QAuthenticator>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <qcoro/qcorosignal.h>

#include "connected/session/system/ZeltoLinkedNetwork.h"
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
    // none means the transfer was not cut short by us; the reply may still have failed by itself.
    enum class Stop { none, oversized, timedOut };

    // Becomes null when the reply is destroyed, which stop() and take() check before touching it.
    QPointer<QNetworkReply> reply;
    QByteArray body;
    Stop stopped = Stop::none;
    bool done = false;
    int64_t largestBody = 0;
    std::chrono::nanoseconds started{};
    std::chrono::nanoseconds lastProgress{};

    // The first reason wins, and nothing can stop a transfer that is done. The reason is set
    // before abort(), because abort() can emit finished() before it returns and so resume
    // downloadPhoto(), which reads `stopped`.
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
        // Checked before reading, so body never grows past the limit. With a limit of 100, 90
        // bytes held and 20 waiting make 110 and stop the transfer with 90 held; 10 waiting make
        // exactly 100 and are accepted.
        if (body.size() + reply->bytesAvailable() > largestBody) {
            stop(Stop::oversized);
            return;
        }
        body.append(reply->readAll());
    }
};

// Ends the transfer when it has been silent or running too long; holds it
// weakly, so a finished transfer leaves it nothing to do.
QCoro::Task<> watchTransfer(std::weak_ptr<Transfer> weak, ZeltoClock& clock, ZeltoNetworkSystem::PhotoLimits limits)
{
    for (;;) {
        std::chrono::nanoseconds wait{};
        {
            // The strong reference lives only in this block. Held across the sleep, it would keep
            // a finished transfer and its body in memory until the next wake.
            auto transfer = weak.lock();
            if (!transfer || transfer->done || transfer->stopped != Transfer::Stop::none)
                co_return;
            const auto now = clock.monotonic();
            // Both deadlines are worked out afresh each round, since lastProgress may have moved
            // during the sleep. With limits of 10 s idle and 60 s total, a start at 0, progress at
            // 55 and now at 57, idleLeft is 8 s and totalLeft 3 s, so the wait is 3 s.
            const auto idleLeft = transfer->lastProgress + limits.idle - now;
            const auto totalLeft = transfer->started + limits.total - now;
            if (idleLeft.count() <= 0 || totalLeft.count() <= 0) {
                transfer->stop(Transfer::Stop::timedOut);
                co_return;
            }
            wait = std::min(idleLeft, totalLeft);
        }
        // Rounded up, so the sleep does not end short of the deadline: 0.4 ms left becomes 1 ms,
        // where rounding down would give 0 and spin through the loop.
        auto sleeping = clock.sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
        co_await sleeping;
    }
}

// Plain GETs: no cookies, no cache, no redirects followed, no credentials.
class PhotoClient final : public QNetworkAccessManager {
public:
    PhotoClient(QSslConfiguration trust, QObject* parent) : QNetworkAccessManager(parent), trust(std::move(trust))
    {
        // The manager takes ownership of the jar.
        setCookieJar(new NoCookies(this));
        setCache(nullptr);
        setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Otherwise Qt could turn an http address into https by itself for a host it remembers.
        setStrictTransportSecurityEnabled(false);
        // Nothing answers a server's request for credentials.
        connect(this, &QNetworkAccessManager::authenticationRequired, this, [](QNetworkReply*, QAuthenticator*) {});
    }

    // Kept here because downloadPhoto() has to set it on each request.
    const QSslConfiguration trust;
};

// The one form in which downloadPhoto() reports that there is no usable answer: only failure is
// filled in.
ZeltoNetworkSystem::PhotoDownload failed(const char* why)
{
    ZeltoNetworkSystem::PhotoDownload download;
    download.failure = why;
    return download;
}

// Where an entry keeps what a response cache has no field for.
constexpr auto kResponseURL = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
// These numbers are written to disk with each entry. Changing either one makes the values of
// existing entries unreadable under the new key.
constexpr auto kMetadata = QNetworkRequest::Attribute(QNetworkRequest::User + 2);

}  // namespace

QObject* ZeltoLinkedNetwork::makePhotoClient(const QSslConfiguration* trust, QObject* parent)
{
    // The configuration is copied, so trust need only live for this call; null selects Qt's
    // default.
    return new PhotoClient(trust ? *trust : QSslConfiguration::defaultConfiguration(), parent);
}

QCoro::Task<ZeltoNetworkSystem::PhotoDownload> ZeltoLinkedNetwork::downloadPhoto(
    QObject& client, ZeltoClock& clock, ZeltoNetworkSystem::PhotoLimits limits, QUrl url,
    QList<std::pair<QByteArray, QByteArray>> headers)
{
    // An unchecked cast: any other kind of QObject here is undefined behaviour.
    auto& manager = static_cast<PhotoClient&>(client);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Manual keeps the manager from attaching credentials it has cached.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(manager.trust);
    // setRawHeader() replaces, so of a name listed twice only the last value is sent.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    // This coroutine holds the lasting strong reference. The signal handlers and the watcher hold
    // weak ones, so the transfer ends with the download.
    auto transfer = std::make_shared<Transfer>();
    transfer->largestBody = limits.largestBody;
    transfer->started = clock.monotonic();
    transfer->lastProgress = transfer->started;
    QNetworkReply* reply = manager.get(request);
    // Bounds what Qt buffers ahead of our reads.
    reply->setReadBufferSize(64 * 1024);
    transfer->reply = reply;
    // Runs on every way out, including destruction of the coroutine while it waits. Disconnecting
    // first keeps late signals from the handlers; deleteLater() is needed because we may be
    // running inside the reply's own finished() signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    const auto progressed = [weak = std::weak_ptr(transfer), &clock] {
        if (auto t = weak.lock())
            t->lastProgress = clock.monotonic();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak = std::weak_ptr(transfer), progressed] {
        progressed();
        if (auto t = weak.lock())
            t->take();
    });
    // Refuses a declared length above the limit before the body arrives. A missing or understated
    // length is still caught by take().
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak = std::weak_ptr(transfer), largest = limits.largestBody] {
        auto t = weak.lock();
        if (!t || !t->reply)
            return;
        const QVariant length = t->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > largest)
            t->stop(Transfer::Stop::oversized);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
    // Not awaited on purpose: a QCoro task starts at once, runs to its first sleep and carries on
    // after the returned Task is dropped.
    watchTransfer(transfer, clock, limits);

    // A reply that has already finished does not emit finished() again, so waiting for it would
    // never end.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
    // Collects what arrived since the last readyRead. It must come before done is set, because
    // stop() ignores a finished transfer and an oversized remainder would then be lost without
    // being reported.
    transfer->take();
    transfer->done = true;

    // Our own reasons are tested before the reply's error: abort() leaves OperationCanceledError,
    // which would otherwise be reported as "no answer".
    if (transfer->stopped == Transfer::Stop::oversized)
        co_return failed("body larger than a photo may be");
    if (transfer->stopped == Transfer::Stop::timedOut)
        co_return failed("timed out");
    const QNetworkReply::NetworkError error = reply->error();
    // Connection, TLS, time-out, proxy and protocol failures: no answer to
    // trust, even when a status line arrived.
    if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::UnknownProxyError)
        co_return failed("no answer");
    // HTTP errors such as 404 pass the test above and are returned as answers with their status
    // and body.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return failed("not an HTTP answer");
    // Whether the answer came from `url` is the caller's question.
    ZeltoNetworkSystem::PhotoDownload answer;
    answer.url = reply->url();
    answer.status = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.headers.append({name, value});
    answer.body = std::move(transfer->body);
    co_return answer;
}

QObject* ZeltoLinkedNetwork::openPhotoDisk(const QString& folder, int64_t budget)
{
    // No parent is set, so the caller owns the cache. budget is in bytes.
    auto* disk = new QNetworkDiskCache;
    disk->setCacheDirectory(folder);
    disk->setMaximumCacheSize(budget);
    return disk;
}

QString ZeltoLinkedNetwork::photoDiskFolder(QObject& disk)
{
    return static_cast<QNetworkDiskCache&>(disk).cacheDirectory();
}

std::optional<ZeltoNetworkSystem::CachedReply> ZeltoLinkedNetwork::readPhoto(QObject& object, const QUrl& key)
{
    auto& disk = static_cast<QNetworkDiskCache&>(object);
    const QNetworkCacheMetaData meta = disk.metaData(key);
    if (!meta.isValid())
        return std::nullopt;
    // data() hands over a new device that we must delete. It can be null even after valid
    // metadata, when the entry's file is gone by now.
    std::unique_ptr<QIODevice> device(disk.data(key));
    if (!device)
        return std::nullopt;
    ZeltoNetworkSystem::CachedReply found;
    const auto attributes = meta.attributes();
    // An attribute the entry lacks reads as an empty URL, status 0 or an empty map, not as a miss.
    found.url = attributes.value(kResponseURL).toUrl();
    found.status = attributes.value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : meta.rawHeaders())
        found.headers.append({name, value});
    found.notes = attributes.value(kMetadata).toMap();
    found.data = device->readAll();
    return found;
}

void ZeltoLinkedNetwork::writePhoto(QObject& object, const QUrl& key, const ZeltoNetworkSystem::CachedReply& reply)
{
    auto& disk = static_cast<QNetworkDiskCache&>(object);
    QNetworkCacheMetaData meta;
    meta.setUrl(key);
    // prepare() returns null for metadata that is not marked for saving.
    meta.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto& [name, value] : reply.headers)
        headers.append({name, value});
    meta.setRawHeaders(headers);
    QNetworkCacheMetaData::AttributesMap attributes;
    attributes.insert(QNetworkRequest::HttpStatusCodeAttribute, reply.status);
    attributes.insert(kResponseURL, reply.url);
    attributes.insert(kMetadata, reply.notes);
    meta.setAttributes(attributes);
    // The response cache writes a new file beside the old one and renames it
    // into place when insert() is called.
    if (QIODevice* device = disk.prepare(meta)) {
        device->write(reply.data);
        // insert() commits the entry and takes the device back, so it must not be deleted or used
        // afterwards.
        disk.insert(device);
    } else {
        // The cache would not take the new reply, so the old one is dropped rather than served as
        // if it were current.
        disk.remove(key);
    }
}

void ZeltoLinkedNetwork::removePhoto(QObject& disk, const QUrl& key)
{
    static_cast<QNetworkDiskCache&>(disk).remove(key);
}
