#include "ui/ZeltoLocalRasterImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QScopeGuard>

#include "domain/ZeltoLocalRaster.h"

namespace ZeltoLocalRaster {

namespace {

// What decoding the largest picture `pixels` allows takes as 32-bit pixels,
// in whole MiB rounded up.
constexpr int decodeLimitMiB(int64_t pixels)
{
    return int((pixels * 4 + (1 << 20) - 1) >> 20);
}
// 24 000 000 × 4 bytes, just under 92 MiB; nothing may ask for more.
static_assert(decodeLimitMiB(kMaxPixels) == 92);

// How a picture is brought down to the size shown: by the reader, or (for
// logos far larger than their thumbnail) decoded whole and reduced in two
// steps, a quick one to a few times the size and a smooth one to it, which
// costs a fraction of smoothing every pixel of the original.
enum class Reduction { reader, twoSteps };

QImage decoded(const File& file, const QSize& bound, const Limits& limits, Reduction reduction = Reduction::reader)
{
    QBuffer buffer;
    buffer.setData(file.data);
    buffer.open(QIODevice::ReadOnly);
    const std::string_view raw = rawValue(file.format);
    QImageReader reader(&buffer, QByteArray(raw.data(), qsizetype(raw.size())));
    // Only the reader of the checked format ever sees the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // The limit is Qt's, for the whole process: it holds for this read only.
    // A picture whose decoding work is bounded has its allocation bounded
    // with it, well below Qt's own limit, and leaves the process's limit
    // alone: it may be decoded on a worker while the window decodes others.
    const bool bounded = limits.maxDecodeWork < std::numeric_limits<int64_t>::max();
    const int previousLimit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([previousLimit, bounded] {
        if (!bounded)
            QImageReader::setAllocationLimit(previousLimit);
    });
    if (!bounded)
        QImageReader::setAllocationLimit(decodeLimitMiB(limits.maxPixels));
    reader.setAutoTransform(true);
    const QSize full = pixelSize(file, limits);
    if (!bound.isValid() || (full.width() <= bound.width() && full.height() <= bound.height()))
        return reader.read();
    const QSize target = full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (reduction == Reduction::reader) {
        reader.setScaledSize(target);
        return reader.read();
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    constexpr int kQuickFactor = 2;
    if (image.width() > target.width() * kQuickFactor && image.height() > target.height() * kQuickFactor)
        image = image.scaled(target * kQuickFactor, Qt::KeepAspectRatio, Qt::FastTransformation);
    return image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage image(const QString& text, const QSize& bound)
{
    const std::optional<File> file = dataURL(text);
    if (!file)
        return {};
    return decoded(*file, bound, {});
}

QImage image(const File& file, const QSize& bound, const Limits& limits)
{
    if (!raster(file.data, file.format, limits))
        return {};
    return decoded(file, bound, limits, Reduction::twoSteps);
}

}  // namespace ZeltoLocalRaster
