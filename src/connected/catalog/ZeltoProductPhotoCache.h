#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoCachedProductPhoto.h"
#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "connected/catalog/ZeltoProductPhotoStore.h"
#include "connected/catalog/ZeltoProductPhotoTransport.h"

class QSslConfiguration;
class ZeltoClock;

// The one cache of remote product photos of the process. A photo comes from
// memory, from the store on disk or from the network; a stored photo is used
// without asking the server for at most the revalidation interval (300 s),
// then revalidated with a conditional request while the stored one keeps
// being shown, also when the revalidation fails. At most one download per
// photo runs at a time, however many views ask, and it runs to its end (and
// fills the cache) even when every view that asked has gone.
//
// State lives on the main thread; files are decoded on worker threads.
// Nothing is reported: every failure ends in no photo or the best photo held.
class ZeltoProductPhotoCache final : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    // The network: GET an address with header fields; throws when no
    // trustworthy answer came.
    using Send = std::function<QCoro::Task<ZeltoProductPhotoReply>(QUrl url, Headers headers)>;

    static constexpr const char* kFolderName = "QuembinoZeltoProductPhotos";
    static constexpr int64_t kMemoryBudget = 25'165'824;
    static constexpr int64_t kDiskBudget = 201'326'592;
    static constexpr int64_t kDecodedBudget = 33'554'432;
    static constexpr double kRevalidationInterval = 300;
    static constexpr int64_t kLargestFile = 12'582'912;
    static constexpr int kLargestSide = 1'024;
    // A larger canvas is refused before anything is decoded.
    static constexpr int64_t kLargestPixels = 40'000'000;

    // The program's cache, made on first use (main thread) in the user's
    // caches folder, over the system's certificate authorities and clock.
    static ZeltoProductPhotoCache& shared();
    // A cache in `folder` with the budgets above and a transport of its own.
    static std::unique_ptr<ZeltoProductPhotoCache> create(const QString& folder, const QSslConfiguration& trust,
                                                          ZeltoClock& clock, QObject* parent = nullptr);
    ZeltoProductPhotoCache(std::unique_ptr<ZeltoProductPhotoStore> storage, double revalidationInterval, Send send,
                           ZeltoClock& clock, QObject* parent = nullptr);
    ~ZeltoProductPhotoCache() override;

    // The user's caches folder and kFolderName.
    static QString defaultFolder();

    // Whatever the cache holds for `source`, fresh or stale, without any
    // network traffic, so a screen can show a photo at once.
    QCoro::Task<ZeltoProductPhoto> cachedPhoto(ZeltoProductPhotoSource source);
    // The full lookup: a fresh stored photo, else the result of the one load
    // of this source (joined when one runs). Never fails.
    QCoro::Task<ZeltoProductPhoto> photo(ZeltoProductPhotoSource source);

    // A file's bytes as a photo, or nothing. Only JPEG, PNG, WebP and GIF
    // files (told by their content) of 1 byte to 12 MiB are read, and only
    // when their declared canvas is at most 40 megapixels; the result is at
    // most 1,024 pixels on its longer side with the file's orientation
    // applied. Any thread.
    static ZeltoProductPhoto decode(const QByteArray& data);

private:
    struct Pending;

    // create(), trusting the system's authorities when `trust` is nullptr.
    static std::unique_ptr<ZeltoProductPhotoCache> assemble(const QString& folder, const QSslConfiguration* trust,
                                                            ZeltoClock& clock, QObject* parent);

    QCoro::Task<> lookUp(ZeltoProductPhotoSource source, std::shared_ptr<Pending> pending);
    QCoro::Task<ZeltoProductPhoto> load(QUrl url, QUrl key, std::optional<ZeltoProductPhotoStore::Entry> cached,
                                        ZeltoProductPhoto previous);
    void store(const ZeltoProductPhoto& photo, const QByteArray& data, const ZeltoProductPhotoReply& response,
               const std::optional<ZeltoProductPhotoStore::Entry>& previous, const QUrl& key);
    void remove(const QUrl& key);
    QCoro::Task<ZeltoProductPhoto> decodedPhoto(ZeltoProductPhotoStore::Entry cached, QUrl key);
    QCoro::Task<ZeltoProductPhoto> decodeOnWorker(QByteArray data);
    void keepDecoded(const QUrl& key, const ZeltoProductPhoto& photo);
    double nowSeconds() const;

    std::unique_ptr<ZeltoProductPhotoStore> m_storage;
    double m_revalidationInterval;
    Send m_send;
    ZeltoClock& m_clock;
    QCache<QString, ZeltoProductPhoto> m_decoded;
    QHash<ZeltoProductPhotoSource, std::shared_ptr<Pending>> m_inFlight;
    // Raised at every write or removal of a key, so a decode that finishes
    // after its entry changed leaves both layers alone.
    QHash<QString, uint64_t> m_writes;
    QThreadPool m_decoders;
};
