#pragma once

#include <QCache>

#include "ui/ZeltoCatalogPictureSource.h"

// The pictures of the local modes: a data URL kept with the product, decoded
// the first time a tile shows it and kept for the next paints, or one of the
// packaged sample pictures by name. Other names and remote photos (which
// belong to the connected catalog) draw the placeholder.
class ZeltoCatalogLocalPictures final : public ZeltoCatalogPictureSource {
    Q_OBJECT

public:
    using ZeltoCatalogPictureSource::ZeltoCatalogPictureSource;

    ZeltoCatalogPicture picture(const ZeltoCatalogItem& item) override;

    // The decoded picture of a data URL with its identity (the decimal text
    // of a hash of the whole URL); null when it does not decode.
    static ZeltoCatalogPicture decode(const QString& dataURL);

private:
    // Decoded pictures by data URL, costed in kilobytes of pixels.
    QCache<QString, ZeltoCatalogPicture> m_decoded{32 * 1024};
};
