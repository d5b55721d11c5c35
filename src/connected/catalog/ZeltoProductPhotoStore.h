#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCache>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

struct ZeltoNetworkSystem;

// The persistent store of downloaded product photos: one entry per photo
// under its storage key, holding the reply that created it, the file's bytes
// and the cache's own notes (expiry and validators). Entries live on disk in
// a response cache of their own folder within a disk budget, and the most
// recently used ones also in memory within a memory budget. An entry is
// written whole and put in place at once: a program killed while writing
// leaves the previous entry or none, never a torn one. The disk's cache
// lives in the network module (ZeltoNetworkSystem); without it entries live
// in memory alone. Main thread only.
class ZeltoProductPhotoStore {
public:
    // The reply that created an entry; a later revalidation does not change it.
    struct Response {
        QUrl url;
        int status = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;

        bool operator==(const Response&) const = default;
    };

    struct Entry {
        Response response;
        QByteArray data;
        // "expires" (seconds since 1970, a number) and the texts "ETag",
        // "Last-Modified", "Cache-Control" and "Vary" when known.
        QVariantMap metadata;

        bool operator==(const Entry&) const = default;
    };

    ZeltoProductPhotoStore(const QString& folder, int64_t memoryBudget, int64_t diskBudget);

    std::optional<Entry> entry(const QUrl& key);
    void write(const QUrl& key, const Entry& entry);
    void remove(const QUrl& key);

    // Empty without the network module.
    QString folder() const;

private:
    const ZeltoNetworkSystem* m_network;
    // Made by m_network; none without it.
    std::unique_ptr<QObject> m_disk;
    QCache<QString, Entry> m_memory;
};
