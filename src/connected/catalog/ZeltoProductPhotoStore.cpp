/*
 * Keeps photo entries in two layers, a memory cache in front of a disk cache reached through the
 * network module. Reads try memory first and copy a disk hit into it; writes and removals go to
 * both. A disk object exists only when the module was found, so testing m_disk also covers
 * m_network.
 */
#include "connected/catalog/ZeltoProductPhotoStore.h"

#include "connected/session/ZeltoNetworkSystem.h"

namespace {

QString memoryKeyStore(const QUrl& key)
{
    return key.toString(QUrl::FullyEncoded);
}

// Bytes charged to the memory budget: 1,000 bytes of data with one header of 4 + 10 bytes cost
// 1,015. The extra 1 keeps an empty entry from being free.
qsizetype cost(const ZeltoProductPhotoStore::Entry& entry)
{
    qsizetype headers = 0;
    for (const auto& [name, value] : entry.response.headers)
        headers += name.size() + value.size();
    return entry.data.size() + headers + 1;
}

}  // namespace

ZeltoProductPhotoStore::ZeltoProductPhotoStore(const QString& folder, int64_t memoryBudget, int64_t diskBudget)
    : m_network(ZeltoNetworkSystem::find()), m_memory(qsizetype(memoryBudget))
{
    if (m_network)
        m_disk.reset(m_network->openPhotoDisk(folder, diskBudget));
}

QString ZeltoProductPhotoStore::folder() const
{
    return m_disk ? m_network->photoDiskFolder(*m_disk) : QString();
}

std::optional<ZeltoProductPhotoStore::Entry> ZeltoProductPhotoStore::entry(const QUrl& key)
{
    if (const Entry* held = m_memory.object(memoryKeyStore(key)))
        return *held;
    if (!m_disk)
        return std::nullopt;
    std::optional<ZeltoNetworkSystem::CachedReply> stored = m_network->readPhoto(*m_disk, key);
    if (!stored)
        return std::nullopt;
    Entry found;
    found.response.url = std::move(stored->url);
    found.response.status = stored->status;
    found.response.headers = std::move(stored->headers);
    found.metadata = std::move(stored->notes);
    found.data = std::move(stored->data);
    // QCache owns the new copy and deletes it at once if its cost exceeds the whole budget, so the
    // local value is returned, not the cached pointer.
    m_memory.insert(memoryKeyStore(key), new Entry(found), cost(found));
    return found;
}

void ZeltoProductPhotoStore::write(const QUrl& key, const Entry& entry)
{
    m_memory.remove(memoryKeyStore(key));
    if (m_disk)
        m_network->writePhoto(
            *m_disk, key, {entry.response.url, entry.response.status, entry.response.headers, entry.metadata, entry.data});
    m_memory.insert(memoryKeyStore(key), new Entry(entry), cost(entry));
}

void ZeltoProductPhotoStore::remove(const QUrl& key)
{
    m_memory.remove(memoryKeyStore(key));
    if (m_disk)
        m_network->removePhoto(*m_disk, key);
}
