#include "connected/catalog/ZeltoProductPhotoStore.h"

#include <memory>

#include <QIODevice>
#include <QNetworkCacheMetaData>
#include <QNetworkRequest>

namespace {

// Where an entry keeps what a response cache has no field for.
constexpr auto kResponseURL = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
constexpr auto kMetadata = QNetworkRequest::Attribute(QNetworkRequest::User + 2);

QString memoryKey(const QUrl& key)
{
    return key.toString(QUrl::FullyEncoded);
}

qsizetype cost(const ZeltoProductPhotoStore::Entry& entry)
{
    qsizetype headers = 0;
    for (const auto& [name, value] : entry.response.headers)
        headers += name.size() + value.size();
    return entry.data.size() + headers + 1;
}

}  // namespace

ZeltoProductPhotoStore::ZeltoProductPhotoStore(const QString& folder, int64_t memoryBudget, int64_t diskBudget)
    : m_memory(qsizetype(memoryBudget))
{
    m_disk.setCacheDirectory(folder);
    m_disk.setMaximumCacheSize(diskBudget);
}

std::optional<ZeltoProductPhotoStore::Entry> ZeltoProductPhotoStore::entry(const QUrl& key)
{
    if (const Entry* held = m_memory.object(memoryKey(key)))
        return *held;
    const QNetworkCacheMetaData meta = m_disk.metaData(key);
    if (!meta.isValid())
        return std::nullopt;
    std::unique_ptr<QIODevice> device(m_disk.data(key));
    if (!device)
        return std::nullopt;
    Entry found;
    const auto attributes = meta.attributes();
    found.response.url = attributes.value(kResponseURL).toUrl();
    found.response.status = attributes.value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : meta.rawHeaders())
        found.response.headers.append({name, value});
    found.metadata = attributes.value(kMetadata).toMap();
    found.data = device->readAll();
    m_memory.insert(memoryKey(key), new Entry(found), cost(found));
    return found;
}

void ZeltoProductPhotoStore::write(const QUrl& key, const Entry& entry)
{
    m_memory.remove(memoryKey(key));
    QNetworkCacheMetaData meta;
    meta.setUrl(key);
    meta.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto& [name, value] : entry.response.headers)
        headers.append({name, value});
    meta.setRawHeaders(headers);
    QNetworkCacheMetaData::AttributesMap attributes;
    attributes.insert(QNetworkRequest::HttpStatusCodeAttribute, entry.response.status);
    attributes.insert(kResponseURL, entry.response.url);
    attributes.insert(kMetadata, entry.metadata);
    meta.setAttributes(attributes);
    // The response cache writes a new file beside the old one and renames it
    // into place when insert() is called.
    if (QIODevice* device = m_disk.prepare(meta)) {
        device->write(entry.data);
        m_disk.insert(device);
    } else {
        m_disk.remove(key);
    }
    m_memory.insert(memoryKey(key), new Entry(entry), cost(entry));
}

void ZeltoProductPhotoStore::remove(const QUrl& key)
{
    m_memory.remove(memoryKey(key));
    m_disk.remove(key);
}
