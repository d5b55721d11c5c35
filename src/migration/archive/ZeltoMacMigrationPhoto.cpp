#include "migration/archive/ZeltoMacMigrationPhoto.h"

#include <algorithm>
#include <optional>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include "ui/ZeltoLocalRasterImage.h"

namespace ZeltoMacMigrationPhoto {

namespace {

using File = ZeltoLocalRaster::File;
using Format = ZeltoLocalRaster::Format;

bool anyTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) != 255; }))
            return true;
    }
    return false;
}

// `image` written by Qt's writer of `format`, checked as the archive's
// pictures are; nothing when the writer fails.
std::optional<File> written(const QImage& image, Format format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const std::string_view raw = rawValue(format);
    QImageWriter writer(&buffer, QByteArray(raw.data(), qsizetype(raw.size())));
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return ZeltoLocalRaster::raster(bytes, format);
}

// A JPEG has no transparency: what is see-through shows the white of the
// catalog's cards.
QImage onWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

}  // namespace

File carried(const File& photo)
{
    const QSize size = ZeltoLocalRaster::pixelSize(photo);
    const bool shownWhole = std::max(size.width(), size.height()) <= kLongestSide;
    if (shownWhole && photo.data.size() <= kKeptBytes)
        return photo;
    const QImage image = ZeltoLocalRaster::image(photo, QSize(kLongestSide, kLongestSide), {});
    if (image.isNull())
        return photo;
    std::optional<File> made;
    const bool transparent = anyTransparency(image);
    if (transparent)
        made = written(image, Format::png, -1);
    if (!made)
        made = written(transparent ? onWhite(image) : image.convertToFormat(QImage::Format_RGB32), Format::jpeg,
                       kJpegQuality);
    if (!made || (shownWhole && made->data.size() >= photo.data.size()))
        return photo;
    return *made;
}

}  // namespace ZeltoMacMigrationPhoto
