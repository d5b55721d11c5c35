#include "ui/ZeltoLocalRasterImage.h"

#include <QBuffer>
#include <QImageReader>

#include "domain/ZeltoLocalRaster.h"

namespace ZeltoLocalRaster {

namespace {

// Decoding the largest accepted picture as 32-bit pixels takes
// 24 000 000 × 4 bytes, just under 92 MiB; nothing may ask for more.
constexpr int kDecodeLimitMiB = int((kMaxPixels * 4 + (1 << 20) - 1) >> 20);
static_assert(kDecodeLimitMiB == 92);

}  // namespace

QImage image(const QString& text, const QSize& bound)
{
    const std::optional<File> file = dataURL(text);
    if (!file)
        return {};
    QBuffer buffer;
    buffer.setData(file->data);
    buffer.open(QIODevice::ReadOnly);
    const std::string_view raw = rawValue(file->format);
    QImageReader reader(&buffer, QByteArray(raw.data(), qsizetype(raw.size())));
    // Only the reader of the checked format ever sees the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kDecodeLimitMiB);
    reader.setAutoTransform(true);
    const QSize full = pixelSize(*file);
    if (bound.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

}  // namespace ZeltoLocalRaster
