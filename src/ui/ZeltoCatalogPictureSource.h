#pragma once

#include <QImage>
#include <QObject>
#include <QString>

struct ZeltoCatalogItem;

// A picture a tile draws, with the identity of its content: a new identity
// (another data URL, a photo with another fingerprint) starts the tile's
// colour sampling afresh.
struct ZeltoCatalogPicture {
    QImage image;
    QString identity;

    bool isNull() const { return image.isNull(); }
};

// Where the catalog tiles take their pictures from. The grid asks only for
// the tiles on screen, each time one is painted, so a source that loads
// starts when asked, answers a null picture meanwhile (the placeholder) and
// announces the arrival with pictureChanged(). The local modes use
// ZeltoCatalogLocalPictures; the connected catalog feeds its photo cache in
// through its own source.
class ZeltoCatalogPictureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The picture for `item` as it stands (its `image` and its
    // `photoRefreshRevision`); a null picture draws the placeholder. Called
    // on every paint of a tile: it must be quick once the answer is known.
    virtual ZeltoCatalogPicture picture(const ZeltoCatalogItem& item) = 0;

    // No tile on screen shows `itemID` any more: a load for it may stop.
    virtual void released(const QString& itemID) { Q_UNUSED(itemID); }

Q_SIGNALS:
    // The picture of `itemID` arrived, changed or went away: a tile showing
    // it asks again.
    void pictureChanged(const QString& itemID);
};
