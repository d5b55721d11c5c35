/*
 * Answers a tile's request from the item's image: sample names go to ZeltoSamplePictures, data
 * URLs are decoded and then served from m_decoded, and other kinds give a null picture.
 */
#include "ui/ZeltoCatalogLocalPictures.h"

#include <QHash>

#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoSamplePictureImage.h"

ZeltoCatalogPicture ZeltoCatalogLocalPictures::picture(const ZeltoCatalogItem& item)
{
    if (!item.image)
        return {};
    if (item.image->kind == ZeltoCatalogImageSource::Kind::asset) {
        const QImage sample = ZeltoSamplePictures::image(item.image->value);
        if (sample.isNull())
            return {};
        return {sample, QStringLiteral("sample:") + item.image->value};
    }
    if (item.image->kind != ZeltoCatalogImageSource::Kind::localRaster)
        return {};
    const QString& dataURL = item.image->value;
    if (const ZeltoCatalogPicture* known = m_decoded.object(dataURL))
        return *known;
    ZeltoCatalogPicture decoded = decode(dataURL);
    // The cost is at least 1, so a failed decode is kept too, as a null picture, and not retried
    // at the next paint.
    const auto kilobytes = qsizetype(std::max<qint64>(1, decoded.image.sizeInBytes() / 1024));
    // A picture too large for the cache is decoded again on the next paint
    // rather than kept.
    const ZeltoCatalogPicture answer = decoded;
    // QCache owns the object and deletes it at once when it costs more than the limit, hence the
    // copy made beforehand.
    m_decoded.insert(dataURL, new ZeltoCatalogPicture(std::move(decoded)), kilobytes);
    return answer;
}

ZeltoCatalogPicture ZeltoCatalogLocalPictures::decode(const QString& dataURL)
{
    const QImage image = ZeltoCatalogImageSource::local(dataURL).image();
    if (image.isNull())
        return {};
    return {image, QString::number(qHash(dataURL))};
}
