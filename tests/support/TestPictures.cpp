#include "support/TestPictures.h"

#include <span>

#include <QBuffer>
#include <QColor>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <zlib.h>

namespace TestPictures {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

QByteArray bigEndian32(uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

uint32_t crc32(const QByteArray& bytes)
{
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(crc32(typed));
}

namespace {

// `raw` as a zlib stream at `level`.
QByteArray deflated(const QByteArray& raw, int level)
{
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), level),
              Z_OK);
    packed.resize(qsizetype(packedSize));
    return packed;
}

}  // namespace

QByteArray pngHeaders(uint32_t width, uint32_t height, std::optional<uint32_t> frames)
{
    QByteArray ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray file = kPngSignature + pngChunk("IHDR", ihdr);
    if (frames)
        file += pngChunk("acTL", bigEndian32(*frames) + bigEndian32(0));
    return file + pngChunk("IDAT", QByteArray(4, '\0')) + pngChunk("IEND", {});
}

QByteArray flatPng(uint32_t width, uint32_t height, std::optional<qsizetype> totalBytes)
{
    QByteArray row(1 + qsizetype(width) * 4, '\0');
    for (qsizetype x = 0; x < qsizetype(width); ++x)
        row.replace(1 + x * 4, 4, "\x1e\x5a\xa0\xff", 4);
    QByteArray raw;
    raw.reserve(row.size() * qsizetype(height));
    for (uint32_t y = 0; y < height; ++y)
        raw.append(row);
    const QByteArray packed = deflated(raw, 1);
    QByteArray ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray head = kPngSignature + pngChunk("IHDR", ihdr);
    const QByteArray tail = pngChunk("IDAT", packed) + pngChunk("IEND", {});
    if (!totalBytes)
        return head + tail;
    const qsizetype padding = *totalBytes - head.size() - tail.size() - 12;
    EXPECT_GE(padding, 0);
    return head + pngChunk("zeLo", QByteArray(std::max<qsizetype>(padding, 0), 'z')) + tail;
}

QByteArray shapedPng(const PngShape& shape)
{
    const int channels = shape.colorType == 2 ? 3 : shape.colorType == 4 ? 2 : shape.colorType == 6 ? 4 : 1;
    // Adam7's passes: first column and row, and the steps between them.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const uint32_t whole[1][4] = {{0, 0, 1, 1}};
    QByteArray raw;
    for (const auto& [x, y, dx, dy] : shape.interlaced ? std::span<const uint32_t[4]>(passes)
                                                       : std::span<const uint32_t[4]>(whole)) {
        const uint32_t columns = shape.width > x ? (shape.width - x + dx - 1) / dx : 0;
        const uint32_t rows = shape.height > y ? (shape.height - y + dy - 1) / dy : 0;
        if (columns == 0 || rows == 0)
            continue;
        QByteArray row(1 + (qsizetype(columns) * channels * shape.depth + 7) / 8, '\x5a');
        row[0] = '\0';
        for (uint32_t i = 0; i < rows; ++i)
            raw.append(row);
    }
    const QByteArray packed = deflated(raw, 9);
    QByteArray ihdr = bigEndian32(shape.width) + bigEndian32(shape.height);
    ihdr.append(char(shape.depth)).append(char(shape.colorType)).append(char(0)).append(char(0));
    ihdr.append(char(shape.interlaced ? 1 : 0));
    QByteArray file = kPngSignature + pngChunk("IHDR", ihdr);
    if (shape.colorType == 3) {
        QByteArray palette;
        for (int i = 0; i < (1 << shape.depth); ++i)
            palette.append(QByteArray(3, char(i)));
        file += pngChunk("PLTE", palette);
    }
    return file + pngChunk("IDAT", packed) + pngChunk("IEND", {});
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    return image;
}

QString dataURL(const char* subtype, const QByteArray& bytes)
{
    return QStringLiteral("data:image/") + QString::fromLatin1(subtype) + QStringLiteral(";base64,")
           + QString::fromLatin1(bytes.toBase64());
}

}  // namespace TestPictures
