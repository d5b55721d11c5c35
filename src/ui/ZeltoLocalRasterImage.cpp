#include "ui/ZeltoLocalRasterImage.h"

#include <mutex>

#include <QBuffer>
#include <QImageReader>
#include <QScopeGuard>

#include "domain/ZeltoLocalRaster.h"
#include "ui/ZeltoPngReduction.h"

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

QImage decoded(const File& file, const QSize& bound, const Limits& limits)
{
    QBuffer buffer;
    buffer.setData(file.data);
    buffer.open(QIODevice::ReadOnly);
    const std::string_view raw = rawValue(file.format);
    QImageReader reader(&buffer, QByteArray(raw.data(), qsizetype(raw.size())));
    // Only the reader of the checked format ever sees the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // The limit is Qt's, for the whole process: it holds for this read only,
    // and one read at a time sets it, whatever its thread.
    static std::mutex limited;
    const std::lock_guard lock(limited);
    const int previousLimit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([previousLimit] { QImageReader::setAllocationLimit(previousLimit); });
    QImageReader::setAllocationLimit(decodeLimitMiB(limits.maxPixels));
    reader.setAutoTransform(true);
    const QSize full = pixelSize(file, limits);
    if (!bound.isValid() || (full.width() <= bound.width() && full.height() <= bound.height()))
        return reader.read();
    reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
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
    if (file.format == Format::png)
        return ZeltoPngReduction::reduced(file.data, bound);
    return decoded(file, bound, limits);
}

}  // namespace ZeltoLocalRaster
