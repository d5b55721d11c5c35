#pragma once

#include <cstdint>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoProductPhotoCache.h"
#include "support/FakeClock.h"
#include "support/FakePhotoHost.h"

// Picture files for the photo tests, made here rather than kept as binaries.
namespace PhotoFiles {

inline QByteArray encoded(const QImage& image, const char* format, int transformation = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (transformation)
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

inline QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QByteArray png(int width, int height, QColor colour = Qt::red)
{
    return encoded(filled(width, height, colour), "png");
}

inline uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray bigEndian(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

inline QByteArray chunk(const QByteArray& type, const QByteArray& body)
{
    return bigEndian(uint32_t(body.size())) + type + body + bigEndian(crc32(type + body));
}

// A PNG of a few dozen bytes whose header declares a `width` × `height`
// canvas of 8-bit RGBA: a decoder that trusts it allocates four bytes per
// declared pixel.
inline QByteArray declaredCanvasPNG(uint32_t width, uint32_t height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8))
           + chunk("IEND", {});
}

// A GIF whose one pixel sits on a canvas of `width` × `height`: Qt reads it
// (it cannot write GIF) and makes the whole canvas, whatever its size.
inline QByteArray gif(uint16_t width = 1, uint16_t height = 1)
{
    QByteArray bytes = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    bytes[6] = char(width & 0xFF);
    bytes[7] = char(width >> 8);
    bytes[8] = char(height & 0xFF);
    bytes[9] = char(height >> 8);
    return bytes;
}

// An uncompressed 2 × 2 true-colour TGA 2.0 file, a format the installed
// image plugins read but a photo never has.
inline QByteArray tga()
{
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    bytes.append(QByteArray(12, '\x7F'));
    bytes.append(QByteArray(8, '\0'));
    bytes.append(QByteArray("TRUEVISION-XFILE.", 18));
    return bytes;
}

}  // namespace PhotoFiles

// A photo cache in a folder of its own, on a fake clock, trusting the photo
// host's certificate.
class PhotoCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<ZeltoProductPhotoCache> open()
    {
        return ZeltoProductPhotoCache::create(folder.path(), host.server.clientConfiguration(), clock);
    }
    ZeltoProductPhotoSource source(const QString& path, std::optional<int64_t> media = std::nullopt) const
    {
        return {host.url(path), media};
    }
    void serve(const QString& path, QByteArray bytes, QList<std::pair<QByteArray, QByteArray>> headers = {},
               std::optional<QByteArray> etag = std::nullopt)
    {
        host.put(path, {std::move(bytes), std::move(headers), std::move(etag), std::nullopt});
    }

    FakePhotoHost host;
    FakeClock clock;
    QTemporaryDir folder;
    std::unique_ptr<ZeltoProductPhotoCache> cache = open();
};
