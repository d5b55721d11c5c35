#include "connected/catalog/ZeltoConnectedCatalogPictures.h"

#include "connected/catalog/ZeltoProductPhotoCache.h"
#include "connected/catalog/ZeltoProductPhotoSlot.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogLocalPictures.h"

ZeltoConnectedCatalogPictures::ZeltoConnectedCatalogPictures(QObject* parent, ZeltoProductPhotoCache* cache)
    : ZeltoCatalogPictureSource(parent), m_cache(cache), m_local(new ZeltoCatalogLocalPictures(this))
{
    connect(m_local, &ZeltoCatalogPictureSource::pictureChanged, this, &ZeltoCatalogPictureSource::pictureChanged);
}

ZeltoConnectedCatalogPictures::~ZeltoConnectedCatalogPictures() = default;

ZeltoProductPhotoCache& ZeltoConnectedCatalogPictures::cache()
{
    if (!m_cache)
        m_cache = &ZeltoProductPhotoCache::shared();
    return *m_cache;
}

ZeltoCatalogPicture ZeltoConnectedCatalogPictures::picture(const ZeltoCatalogItem& item)
{
    if (!item.image || item.image->kind != ZeltoCatalogImageSource::Kind::remote) {
        released(item.id);
        return m_local->picture(item);
    }
    ZeltoProductPhotoSource source{QUrl(item.image->value), item.image->mediaID};
    auto found = m_slots.find(item.id);
    if (found == m_slots.end()) {
        // The grid asks while it paints, and a photo held in memory may come
        // back before the paint ends: the arrival is announced from the event
        // loop so a tile never repaints from inside its own paint.
        auto changed = [this, id = item.id] {
            QMetaObject::invokeMethod(this, [this, id] { Q_EMIT pictureChanged(id); }, Qt::QueuedConnection);
        };
        found = m_slots
                    .emplace(item.id, std::make_unique<ZeltoProductPhotoSlot>(std::move(source),
                                                                               item.photoRefreshRevision, cache(),
                                                                               std::move(changed)))
                    .first;
    } else {
        found->second->setSource(std::move(source), item.photoRefreshRevision);
    }
    ZeltoProductPhotoSlot& slot = *found->second;
    slot.start();
    const ZeltoProductPhoto photo = slot.shownPhoto();
    if (!photo)
        return {};
    return {photo->raster, photo->fingerprint};
}

void ZeltoConnectedCatalogPictures::released(const QString& itemID)
{
    // The slot's lookup notices it is gone after its next wait and writes
    // nothing; the cache's download, if any, still runs to its end.
    m_slots.erase(itemID);
}
