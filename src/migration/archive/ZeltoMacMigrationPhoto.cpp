#include "migration/archive/ZeltoMacMigrationPhoto.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "ui/ZeltoLocalRasterImage.h"

namespace ZeltoMacMigrationPhoto {

namespace {

using File = ZeltoLocalRaster::File;
using Format = ZeltoLocalRaster::Format;

// Below this a photo is a thumbnail whatever it weighs; no side is made
// smaller than it.
constexpr int kSmallestSide = 64;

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
// pictures are; nothing when the writer fails (a WebP without its plugin).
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

// The first of the encodings, best first, that weighs at most kLightBytes,
// at the picture's side or a smaller one; the lightest of the smallest
// side tried when none does. Nothing when no writer writes it.
std::optional<File> lightened(const QImage& source, bool transparent)
{
    // Each smaller side is made from the picture itself, not from the
    // last one tried, whose smoothing would blur it again.
    QImage image = source;
    const std::vector<std::pair<Format, int>> encodings =
        transparent ? std::vector<std::pair<Format, int>>{{Format::png, -1},
                                                          {Format::webp, kQuality},
                                                          {Format::webp, kLowerQuality}}
                    : std::vector<std::pair<Format, int>>{{Format::jpeg, kQuality}, {Format::jpeg, kLowerQuality}};
    for (;;) {
        std::optional<File> lightest;
        for (const auto& [format, quality] : encodings) {
            std::optional<File> made = written(image, format, quality);
            if (made && made->data.size() <= kLightBytes)
                return made;
            if (made && (!lightest || made->data.size() < lightest->data.size()))
                lightest = std::move(made);
        }
        const int longest = std::max(image.width(), image.height());
        if (!lightest || longest <= kSmallestSide)
            return lightest;
        // The weight goes with the number of pixels: the side is made
        // smaller by the root of how much too heavy the lightest was, a
        // little more so as not to fall just short.
        const double scale =
            std::clamp(0.9 * std::sqrt(double(kLightBytes) / double(lightest->data.size())), 0.5, 0.9);
        const int side = std::max(kSmallestSide, int(longest * scale));
        image = source.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

}  // namespace

File carried(const File& photo)
{
    const QSize size = ZeltoLocalRaster::pixelSize(photo);
    const bool shownWhole = std::max(size.width(), size.height()) <= kLongestSide;
    if (shownWhole && photo.data.size() <= kLightBytes)
        return photo;
    const QImage image = ZeltoLocalRaster::image(photo, QSize(kLongestSide, kLongestSide), {});
    if (image.isNull())
        return photo;
    const bool transparent = anyTransparency(image);
    const std::optional<File> made = lightened(
        image.convertToFormat(transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32), transparent);
    if (!made || (shownWhole && made->data.size() >= photo.data.size()))
        return photo;
    return *made;
}

}  // namespace ZeltoMacMigrationPhoto
