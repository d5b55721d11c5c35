/*
 * Admits logos given as text and scales them for printing, and loads the packaged logos from the
 * program's resources. from() checks the text's length, the Base64 and the size in the picture's
 * header, in that order, and keeps the still encoded bytes with that size. thumbnail() decodes
 * those bytes on each call and relies on the limits from() applied. The packaged logos are read
 * once and kept.
 */
#include "printing/ZeltoReceiptImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "platform/ZeltoBase64.h"
#include "ui/ZeltoPngReduction.h"

namespace {

// Pixels of a PNG still decoded whole: 4 MiB at 8-bit RGBA.
constexpr int64_t kLargestWholeDecode = 1'048'576;

const QByteArray kReceiptPngSignature("\x89PNG\r\n\x1a\n", 8);

std::optional<QByteArray> resource(const QString& name)
{
    QFile file(QStringLiteral(":/receipts/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> resourceBase64(const QString& name)
{
    const std::optional<QByteArray> bytes = resource(name);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64());
}

}  // namespace

// A static library's resources are registered by hand, from the global
// namespace, before the first read.
static void registerReceiptResources()
{
    // A function-local static runs its initializer once, even when several threads arrive
    // together, so each logo getter may call this.
    static const bool registered = [] {
        Q_INIT_RESOURCE(ZeltoReceiptResources);
        return true;
    }();
    (void)registered;
}

ZeltoReceiptImage::ZeltoReceiptImage(int width, int height, QByteArray data)
    : m_width(width), m_height(height), m_data(std::move(data))
{
}

std::optional<ZeltoReceiptImage> ZeltoReceiptImage::from(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not QString's characters.
    if (utf8.size() > kMaxTextBytes)
        return std::nullopt;
    QByteArray payload = utf8;
    const qsizetype comma = utf8.indexOf(',');
    // "data:image/png;base64,AAAA" leaves "AAAA". Any other text is decoded as it stands, and a
    // comma in it is not Base64.
    if (utf8.startsWith("data:image/") && comma >= 0 && utf8.first(comma).endsWith(";base64"))
        payload = utf8.mid(comma + 1);
    std::optional<QByteArray> data = ZeltoBase64::strictDecoded(payload);
    if (!data)
        return std::nullopt;
    QBuffer buffer(&*data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    // The header's size, before anything is decoded.
    const QSize size = reader.size();
    // The kind is taken from the data's first bytes, not from the type the URL declares, and
    // thumbnail() makes the same test.
    const bool png = data->startsWith(kReceiptPngSignature);
    const int maxSide = png ? kMaxPngSide : kMaxSide;
    // A size the reader cannot tell is negative and fails here too. A JPEG of 4096 × 4096 passes
    // the side limit but not the pixel limit, while 4096 × 1024 meets it exactly.
    if (size.width() < 1 || size.height() < 1 || size.width() > maxSide || size.height() > maxSide
        || int64_t(size.width()) * size.height() > (png ? kMaxPngPixels : kMaxPixels))
        return std::nullopt;
    // The buffer works on `data` itself, so it is closed before the bytes are moved away.
    buffer.close();
    return ZeltoReceiptImage(size.width(), size.height(), std::move(*data));
}

QImage ZeltoReceiptImage::thumbnail(int maximumPixels) const
{
    if (maximumPixels < 1)
        return {};
    // A large PNG (16-bit samples or interlacing make it cost several times
    // its pixels) is brought down by rows instead of decoded whole; smaller
    // ones are scaled smoothly as they always were.
    if (int64_t(m_width) * m_height > kLargestWholeDecode && m_data.startsWith(kReceiptPngSignature))
        return ZeltoPngReduction::reduced(m_data, QSize(maximumPixels, maximumPixels));
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the size admitted at decoding may be decoded.
    if (reader.size() != QSize(m_width, m_height))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // With a maximum of 400, a picture of 300 × 120 is returned as it is and one of 800 × 200
    // becomes 400 × 100.
    if (std::max(image.width(), image.height()) <= maximumPixels)
        return image;
    return image.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

const std::optional<QString>& ZeltoReceiptImage::localLogoData()
{
    // Read on the first call only. An absent logo is remembered too, and later calls return the
    // same reference.
    static const std::optional<QString> logo = [] {
        registerReceiptResources();
        return resourceBase64(QStringLiteral("QuembinoReceiptLogo.png"));
    }();
    return logo;
}

const std::optional<QString>& ZeltoReceiptImage::localThermalLogoData()
{
    static const std::optional<QString> logo = [] {
        registerReceiptResources();
        return resourceBase64(QStringLiteral("QuembinoThermalReceiptLogo.png"));
    }();
    return logo;
}

const std::optional<QByteArray>& ZeltoReceiptImage::localThermalRaster384()
{
    static const std::optional<QByteArray> raster = []() -> std::optional<QByteArray> {
        registerReceiptResources();
        std::optional<QByteArray> bytes = resource(QStringLiteral("QuembinoThermalReceiptLogo384.bin"));
        if (!bytes || bytes->size() != kRaster384Bytes)
            return std::nullopt;
        return bytes;
    }();
    return raster;
}
