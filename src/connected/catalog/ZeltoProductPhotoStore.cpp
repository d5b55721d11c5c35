#include "connected/catalog/ZeltoProductPhotoStore.h"

#include "connected/session/ZeltoNetworkSystem.h"

namespace {

QString memoryKeyStore(const QUrl& key)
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
    if (const ZeltoNetworkSystem* network = ZeltoNetworkSystem::find())
        m_disk.reset(network->openPhotoDisk(folder, diskBudget));
}

QString ZeltoProductPhotoStore::folder() const
{
    return m_disk ? ZeltoNetworkSystem::get().photoDiskFolder(*m_disk) : QString();
}

std::optional<ZeltoProductPhotoStore::Entry> ZeltoProductPhotoStore::entry(const QUrl& key)
{
    if (const Entry* held = m_memory.object(memoryKeyStore(key)))
        return *held;
    if (!m_disk)
        return std::nullopt;
    std::optional<ZeltoNetworkSystem::CachedReply> stored = ZeltoNetworkSystem::get().readPhoto(*m_disk, key);
    if (!stored)
        return std::nullopt;
    Entry found;
    found.response.url = std::move(stored->url);
    found.response.status = stored->status;
    found.response.headers = std::move(stored->headers);
    found.metadata = std::move(stored->notes);
    found.data = std::move(stored->data);
    m_memory.insert(memoryKeyStore(key), new Entry(found), cost(found));
    return found;
}

void ZeltoProductPhotoStore::write(const QUrl& key, const Entry& entry)
{
    m_memory.remove(memoryKeyStore(key));
    if (m_disk)
        ZeltoNetworkSystem::get().writePhoto(
            *m_disk, key, {entry.response.url, entry.response.status, entry.response.headers, entry.metadata, entry.data});
    m_memory.insert(memoryKeyStore(key), new Entry(entry), cost(entry));
}

void ZeltoProductPhotoStore::remove(const QUrl& key)
{
    m_memory.remove(memoryKeyStore(key));
    if (m_disk)
        ZeltoNetworkSystem::get().removePhoto(*m_disk, key);
}
