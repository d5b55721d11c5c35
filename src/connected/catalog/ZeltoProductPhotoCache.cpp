/*
 * Serves product photos from memory, from the store and from the network, in that order. photo()
 * starts one lookUp() per source or joins the one running; lookUp() decodes the stored entry and
 * calls load() when there is none to show or it has expired, and load() ends in store(), remove()
 * or the photo held before. cachedPhoto() stops at the store and sends nothing. Decoding runs on
 * the cache's own thread pool, and a coroutine that needs members after a wait checks a QPointer
 * first, since the cache may be gone. m_writes counts the changes per key, which tells a late
 * decode that its bytes were replaced.
 */
#include "connected/catalog/ZeltoProductPhotoCache.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "connected/session/ZeltoCancelToken.h"
#include "platform/ZeltoClock.h"

// One running lookup of a source, which every later caller joins.
struct ZeltoProductPhotoCache::Pending {
    // Opened once, as the last act of lookUp(); it wakes all callers that wait.
    ZeltoCancelGate finished;
    ZeltoProductPhoto result;
    // Tells a caller that the gate has already opened, as when a lookup ends without a pause:
    // waiting for the signal then would not end.
    bool done = false;
};

namespace {

using Entry = ZeltoProductPhotoStore::Entry;

// Decoders never run more than this many at once: each may hold a canvas of
// up to 40 megapixels while it scales it down.
constexpr int kDecoderThreads = 2;
// What one decoded canvas may take (megabytes), 40 megapixels at four bytes
// each with room to spare; Qt refuses larger allocations outright.
constexpr int kAllocationLimitMB = 160;

QString memoryKey(const QUrl& key)
{
    return key.toString(QUrl::FullyEncoded);
}

// The format a file's first bytes declare, among those a photo may have.
const char* photoFormat(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    // RIFF also opens WAV and AVI files, so the type at bytes 8 to 11 has to say WEBP.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return "webp";
    return nullptr;
}

// A plain decimal number (sign, fraction and exponent allowed), never an
// infinity or "not a number".
std::optional<double> decimalNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "1e999" fits the pattern but no double can hold it, so it is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

ZeltoProductPhotoCache& ZeltoProductPhotoCache::shared()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    // Built at the first call and handed to the application object, which deletes it with its
    // other children; the reference must not be used after that.
    static ZeltoProductPhotoCache* cache =
        assemble(defaultFolder(), nullptr, ZeltoClock::system(), QCoreApplication::instance()).release();
    return *cache;
}

std::unique_ptr<ZeltoProductPhotoCache> ZeltoProductPhotoCache::create(const QString& folder,
                                                                       const QSslConfiguration& trust,
                                                                       ZeltoClock& clock, QObject* parent)
{
    return assemble(folder, &trust, clock, parent);
}

std::unique_ptr<ZeltoProductPhotoCache> ZeltoProductPhotoCache::assemble(const QString& folder,
                                                                         const QSslConfiguration* trust,
                                                                         ZeltoClock& clock, QObject* parent)
{
    auto storage = std::make_unique<ZeltoProductPhotoStore>(folder, kMemoryBudget, kDiskBudget);
    auto* transport = new ZeltoProductPhotoTransport(trust, clock);
    // The transport is made before the cache, whose constructor needs the sender, and becomes its
    // child afterwards. The sender holds only this guarded pointer, so it keeps nothing alive.
    QPointer<ZeltoProductPhotoTransport> guard(transport);
    auto cache = std::make_unique<ZeltoProductPhotoCache>(
        std::move(storage), kRevalidationInterval,
        [guard](QUrl url, Headers headers) -> QCoro::Task<ZeltoProductPhotoReply> {
            // Thrown while load() calls the sender inside its try block, so it counts there as a
            // failed request.
            if (!guard)
                throw ZeltoProductPhotoTransportError("the cache is gone");
            return guard->get(std::move(url), std::move(headers));
        },
        clock, parent);
    transport->setParent(cache.get());
    return cache;
}

ZeltoProductPhotoCache::ZeltoProductPhotoCache(std::unique_ptr<ZeltoProductPhotoStore> storage,
                                               double revalidationInterval, Send send, ZeltoClock& clock,
                                               QObject* parent)
    : QObject(parent),
      m_storage(std::move(storage)),
      m_revalidationInterval(revalidationInterval),
      m_send(std::move(send)),
      m_clock(clock),
      m_decoded(qsizetype(kDecodedBudget))
{
    m_decoders.setMaxThreadCount(kDecoderThreads);
}

ZeltoProductPhotoCache::~ZeltoProductPhotoCache()
{
    // Waits for running and queued decodes, so destroying the cache can take as long as they do.
    m_decoders.waitForDone();
}

QString ZeltoProductPhotoCache::defaultFolder()
{
    QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return caches + QLatin1Char('/') + QString::fromLatin1(kFolderName);
}

// Answers from the store without looking at the expiry, so the photo may be out of date. Null
// means that nothing usable is held.
QCoro::Task<ZeltoProductPhoto> ZeltoProductPhotoCache::cachedPhoto(ZeltoProductPhotoSource source)
{
    if (!ZeltoProductPhotoSource::isHTTPS(source.url))
        co_return ZeltoProductPhoto();
    const QUrl key = source.storageKey();
    auto cached = m_storage->entry(key);
    if (!cached)
        co_return ZeltoProductPhoto();
    auto decoding = decodedPhoto(std::move(*cached), key);
    co_return co_await decoding;
}

QCoro::Task<ZeltoProductPhoto> ZeltoProductPhotoCache::photo(ZeltoProductPhotoSource source)
{
    if (!ZeltoProductPhotoSource::isHTTPS(source.url))
        co_return ZeltoProductPhoto();
    // Looking up, starting and recording happen without a pause, so two
    // callers for one source never start two lookups.
    std::shared_ptr<Pending> pending = m_inFlight.value(source);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Recorded before the lookup starts, because lookUp() runs at once up to its first wait
        // and may even finish. Recorded afterwards, a finished lookup would stay in m_inFlight and
        // answer every later call.
        m_inFlight.insert(source, pending);
        // The task is dropped on purpose: the coroutine runs on by itself and reports through
        // `pending`, which both sides share, so the gate outlives the cache if it must.
        lookUp(source, pending);
    }
    if (!pending->done) {
        auto finished = qCoro(&pending->finished, &ZeltoCancelGate::opened);
        co_await finished;
    }
    // A copy: QCoro moves from an lvalue handed to co_return, and every
    // caller that joined needs the result too.
    co_return ZeltoProductPhoto(pending->result);
}

QCoro::Task<> ZeltoProductPhotoCache::lookUp(ZeltoProductPhotoSource source, std::shared_ptr<Pending> pending)
{
    QPointer<ZeltoProductPhotoCache> self(this);
    const QUrl key = source.storageKey();
    ZeltoProductPhoto result;
    std::optional<Entry> stale;
    ZeltoProductPhoto stalePhoto;
    bool fresh = false;
    if (auto cached = m_storage->entry(key)) {
        auto decoding = decodedPhoto(*cached, key);
        ZeltoProductPhoto held = co_await decoding;
        // A stored entry that does not decode leaves `stale` empty, so load() asks without
        // validators and gets a whole file instead of a 304 with nothing to show for it.
        if (held && self) {
            const QVariant expires = cached->metadata.value(QStringLiteral("expires"));
            // An expiry of another type counts as passed. The comparison is strict, so an entry
            // stored with a lifetime of zero is out of date at once.
            if (expires.typeId() == QMetaType::Double && expires.toDouble() > nowSeconds()) {
                result = held;
                fresh = true;
            } else {
                stale = std::move(cached);
                stalePhoto = held;
            }
        }
    }
    if (!fresh && self) {
        auto loading = load(source.url, key, stale, stalePhoto);
        result = co_await loading;
    }
    // The lookup clears its own record, so a caller that went away while
    // waiting never leaves the source stuck.
    pending->result = result;
    // Set together with the result before the gate opens, because the callers it wakes read the
    // result straight away. The record also goes first, so a caller that asks again starts a new
    // lookup.
    pending->done = true;
    if (self && self->m_inFlight.value(source) == pending)
        self->m_inFlight.remove(source);
    pending->finished.open();
}

// Asks the service for the photo, naming the held version when there is one. `previous` is the
// answer to whatever leaves the held photo standing: a failed request, an unlisted status or a
// body that does not decode. None of these writes to the store, so the entry stays expired and the
// next lookup asks again.
QCoro::Task<ZeltoProductPhoto> ZeltoProductPhotoCache::load(QUrl url, QUrl key, std::optional<Entry> cached,
                                                            ZeltoProductPhoto previous)
{
    QPointer<ZeltoProductPhotoCache> self(this);
    Headers headers{{"Cache-Control", "no-cache"}};
    // A stored validator goes back as it came, unless it could end the
    // header field it is sent in.
    const auto validator = [&](const char* stored, const QByteArray& field) {
        const QVariant value = cached->metadata.value(QString::fromLatin1(stored));
        if (value.typeId() != QMetaType::QString)
            return;
        // Latin-1 in both directions: store() read the header bytes that way, so the validator
        // goes back byte for byte.
        const QByteArray bytes = value.toString().toLatin1();
        if (!bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0'))
            headers.append({field, bytes});
    };
    if (cached) {
        validator("ETag", "If-None-Match");
        validator("Last-Modified", "If-Modified-Since");
    }
    ZeltoProductPhotoReply reply;
    try {
        auto sending = m_send(url, headers);
        reply = co_await sending;
    } catch (const std::exception&) {
        co_return previous;
    }
    if (!self)
        co_return previous;
    switch (reply.status) {
    case 401:
    case 403:
    case 404:
    case 410:
        // These answers withdraw the photo, so the held copy goes from store and memory and is not
        // shown as a fallback.
        remove(key);
        co_return ZeltoProductPhoto();
    case 200: {
        auto decoding = decodeOnWorker(reply.body);
        ZeltoProductPhoto fetched = co_await decoding;
        if (!fetched)
            co_return previous;
        // No previous entry is passed: a new file must not inherit the validators of the old one.
        // The photo is returned even if the cache is gone or store() declines to keep it.
        if (self)
            store(fetched, reply.body, reply, std::nullopt, key);
        co_return fetched;
    }
    case 304:
        // A 304 brings no body, so the held bytes are written again with a new expiry, and the old
        // entry fills in the headers the reply left out.
        if (cached && previous)
            store(previous, cached->data, reply, cached, key);
        co_return previous;
    default:
        co_return previous;
    }
}

// Writes an entry with its expiry, or removes the key when the headers forbid keeping it.
// `previous` is passed only for a 304, and must then be the entry that `data` came from.
void ZeltoProductPhotoCache::store(const ZeltoProductPhoto& photo, const QByteArray& data,
                                   const ZeltoProductPhotoReply& response, const std::optional<Entry>& previous,
                                   const QUrl& key)
{
    const auto header = [&](const char* name) -> std::optional<QString> {
        if (auto value = response.header(name))
            return QString::fromLatin1(*value);
        if (previous) {
            const QVariant stored = previous->metadata.value(QString::fromLatin1(name));
            if (stored.typeId() == QMetaType::QString)
                return stored.toString();
        }
        return std::nullopt;
    };

    QStringList directives;
    // "Public, Max-Age=600" becomes "public" and "max-age=600": lower case and trimmed, so that
    // the comparisons below can be exact.
    for (const QString& piece : header("Cache-Control").value_or(QString()).toLower().split(QLatin1Char(','))) {
        QString directive = piece;
        while (!directive.isEmpty() && (directive.front() == u' ' || directive.front() == u'\t'))
            directive.remove(0, 1);
        while (!directive.isEmpty() && (directive.back() == u' ' || directive.back() == u'\t'))
            directive.chop(1);
        if (!directive.isEmpty())
            directives.append(directive);
    }
    // An entry already held under the key goes too, also when a 304 brings the ban.
    if (directives.contains(QLatin1String("no-store")) || header("Vary") == QLatin1String("*")) {
        remove(key);
        return;
    }
    std::optional<double> maxAge;
    for (const QString& directive : directives) {
        if (!directive.startsWith(QLatin1String("max-age=")))
            continue;
        QString value = directive.mid(8);
        // max-age="600" is read as 600: the quotes are cut off both ends.
        while (value.startsWith(u'"'))
            value.remove(0, 1);
        while (value.endsWith(u'"'))
            value.chop(1);
        // Only the first one counts, even when it does not read as a number.
        maxAge = decimalNumber(value);
        break;
    }
    double age = 0;
    // Only this reply's own Age counts; an old one would describe an earlier answer.
    if (auto value = response.header("Age"))
        age = decimalNumber(QString::fromLatin1(*value)).value_or(0);
    // With max-age=600 and Age: 100 the photo is fresh for 500 seconds, or for the revalidation
    // interval if that is shorter. An Age past max-age gives 0, and without a readable max-age the
    // interval applies. "no-cache" keeps the file but gives it no lifetime, so each lookup asks
    // the service first.
    const double freshness = maxAge ? std::max(*maxAge - age, 0.0) : m_revalidationInterval;
    const double lifetime =
        directives.contains(QLatin1String("no-cache")) ? 0.0 : std::min(freshness, m_revalidationInterval);

    Entry entry;
    // Counted in milliseconds first, as nowSeconds() is, so that a whole
    // lifetime ends exactly when the clock has moved by it.
    const double expires = (double(m_clock.now().toMSecsSinceEpoch()) + lifetime * 1000.0) / 1000.0;
    entry.metadata.insert(QStringLiteral("expires"), expires);
    for (const char* name : {"ETag", "Last-Modified", "Cache-Control", "Vary"})
        if (auto value = header(name))
            entry.metadata.insert(QString::fromLatin1(name), *value);
    // After a 304 the entry goes on describing the reply that brought the bytes.
    if (previous)
        entry.response = previous->response;
    else
        entry.response = {response.url, response.status, response.headers};
    entry.data = data;
    m_storage->write(key, entry);
    // Raised in the same step as the write, so a decode of the former bytes, still running, will
    // not put its picture over this one.
    ++m_writes[memoryKey(key)];
    keepDecoded(key, photo);
}

void ZeltoProductPhotoCache::remove(const QUrl& key)
{
    m_storage->remove(key);
    m_decoded.remove(memoryKey(key));
    // The count goes up and is not erased: starting again from 0, it could match the number a
    // running decode remembers.
    ++m_writes[memoryKey(key)];
}

QCoro::Task<ZeltoProductPhoto> ZeltoProductPhotoCache::decodedPhoto(Entry cached, QUrl key)
{
    // A picture in memory is used without decoding `cached`. That holds because store() and
    // remove() change the memory copy along with the entry. The caller gets its own copy, since
    // the memory cache may evict its one at any insert.
    if (const ZeltoProductPhoto* held = m_decoded.object(memoryKey(key)))
        co_return ZeltoProductPhoto(*held);
    QPointer<ZeltoProductPhotoCache> self(this);
    // Taken before the wait and compared after it; without that, a broken old file could remove
    // the good one that replaced it.
    const uint64_t writes = m_writes.value(memoryKey(key));
    auto decoding = decodeOnWorker(cached.data);
    ZeltoProductPhoto photo = co_await decoding;
    // An entry written or removed meanwhile is not this one any more.
    if (!self || self->m_writes.value(memoryKey(key)) != writes)
        co_return photo;
    if (photo)
        keepDecoded(key, photo);
    else
        remove(key);
    co_return photo;
}

QCoro::Task<ZeltoProductPhoto> ZeltoProductPhotoCache::decodeOnWorker(QByteArray data)
{
    // decode() is static and works on its own handle to the bytes, so it shares no state with the
    // cache's thread. Calls beyond the thread limit wait in the pool's queue.
    auto decoding = QtConcurrent::run(&m_decoders, &ZeltoProductPhotoCache::decode, std::move(data));
    co_return co_await decoding;
}

void ZeltoProductPhotoCache::keepDecoded(const QUrl& key, const ZeltoProductPhoto& photo)
{
    // The cost is the bytes the pixels take, measured against the decoded budget, and at least 1
    // so that no entry is free. The photo must not be null. The memory cache owns the new object
    // and deletes it at once if it alone exceeds the budget.
    const qsizetype cost = qsizetype(photo->raster.bytesPerLine()) * photo->raster.height();
    m_decoded.insert(memoryKey(key), new ZeltoProductPhoto(photo), std::max<qsizetype>(cost, 1));
}

double ZeltoProductPhotoCache::nowSeconds() const
{
    // Wall-clock time, because the expiry is kept with the entry and must still mean the same in a
    // later run.
    return double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
}

ZeltoProductPhoto ZeltoProductPhotoCache::decode(const QByteArray& data)
{
    // The limit belongs to QImageReader as a whole, so it holds for every image the process reads;
    // once is enough, whichever worker comes first.
    static std::once_flag limited;
    std::call_once(limited, [] { QImageReader::setAllocationLimit(kAllocationLimitMB); });

    if (data.isEmpty() || data.size() > kLargestFile)
        return nullptr;
    // The format comes from the content and only its own decoder reads the
    // bytes: no other installed image plugin ever sees a downloaded file.
    const char* format = photoFormat(data);
    if (!format)
        return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return nullptr;
    // The size comes from the header, before any pixel is decoded, so that a canvas too large is
    // refused before memory is taken for it.
    QSize declared = reader.size();
    // A GIF's frames are drawn on the canvas its header names, which the
    // reader makes whole, however small the frames it reports.
    if (qstrcmp(format, "gif") == 0 && data.size() >= 10) {
        // Width and height are two bytes each, low byte first: 0x20 0x03 is 32 + 3 × 256 = 800.
        // The cast to uint8_t keeps bytes from 0x80 up from turning negative.
        const auto word = [&](int at) { return int(uint8_t(data[at])) | int(uint8_t(data[at + 1])) << 8; };
        declared = declared.expandedTo(QSize(word(6), word(8)));
    }
    // Multiplied in 64 bits, since two large sides would overflow an int. A size the reader cannot
    // tell is refused as well.
    if (!declared.isValid() || declared.isEmpty() || int64_t(declared.width()) * declared.height() > kLargestPixels)
        return nullptr;
    const int longer = std::max(declared.width(), declared.height());
    if (longer > kLargestSide) {
        const double scale = double(kLargestSide) / longer;
        // A very thin picture could round to nothing: with a limit of 1000, 4000 × 1 gives 1000 ×
        // 0.25, so each side is held to at least one pixel.
        reader.setScaledSize(QSize(std::max(1, int(std::lround(declared.width() * scale))),
                                   std::max(1, int(std::lround(declared.height() * scale)))));
    }
    // Applies the orientation stored in the file. A quarter turn swaps the sides, which leaves the
    // longer one within the limit.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    // Whatever the header said, the photo kept is never larger than this.
    if (std::max(image.width(), image.height()) > kLargestSide)
        image = image.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto photo = std::make_shared<ZeltoCachedProductPhoto>();
    photo->raster = std::move(image);
    // Taken from the file's bytes, not from the scaled picture, so the same file gives the same
    // fingerprint however it was scaled.
    photo->fingerprint = ZeltoProductPhotoSource::fingerprint(data);
    return photo;
}
