#pragma once

#include <memory>
#include <unordered_map>

#include <QHash>
#include <QPointer>

#include "ui/ZeltoCatalogPictureSource.h"

class ZeltoCatalogLocalPictures;
class ZeltoProductPhotoCache;
class ZeltoProductPhotoSlot;

// The pictures of the connected catalog's tiles: a remote photo comes from
// the product photo cache, looked up only while its tile is on screen (from
// the first time the tile asks for it until the grid releases it), first
// whatever the cache holds, then the confirmed result. A tile whose source
// or refresh revision changed drops the running lookup and looks again; a
// photo of another source is never answered. The photo's fingerprint is the
// picture's identity, so a photo from an identical file keeps its sampled
// colour. Other pictures are answered as in the local modes.
class ZeltoConnectedCatalogPictures final : public ZeltoCatalogPictureSource {
    Q_OBJECT

public:
    // `cache` is the program's shared cache unless given; it is opened only
    // when a remote photo is first asked for.
    explicit ZeltoConnectedCatalogPictures(QObject* parent = nullptr, ZeltoProductPhotoCache* cache = nullptr);
    ~ZeltoConnectedCatalogPictures() override;

    ZeltoCatalogPicture picture(const ZeltoCatalogItem& item) override;
    void released(const QString& itemID) override;

    // How many tiles have a photo lookup attached now.
    qsizetype attachedCount() const { return qsizetype(m_slots.size()); }

private:
    ZeltoProductPhotoCache& cache();

    QPointer<ZeltoProductPhotoCache> m_cache;
    ZeltoCatalogLocalPictures* m_local = nullptr;
    std::unordered_map<QString, std::unique_ptr<ZeltoProductPhotoSlot>> m_slots;
};
