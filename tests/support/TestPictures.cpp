/*
 * Builds pictures in memory for tests: PNG files put together chunk by chunk, and photos painted
 * pixel by pixel and encoded by Qt. The PNG builders lay out filtered rows, compress them with
 * zlib and wrap them in chunks with valid checksums, which allows shapes and sizes an ordinary
 * encoder would not offer. Noise comes from small generators started from the seed, so the same
 * arguments paint the same pixels. Several functions check their own result with gtest
 * expectations, so they belong inside a running test.
 */
#include "support/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <zlib.h>

namespace TestPictures {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Most significant byte first, as PNG stores its integers: 258 becomes 00 00 01 02.
QByteArray bigEndian32(uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

uint32_t crc32(const QByteArray& bytes)
{
    // The leading colons pick zlib's function; without them this one would be found instead.
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    // The length counts the data alone, while the checksum covers the type and the data. An empty
    // chunk is therefore still 12 bytes long.
    return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(crc32(typed));
}

namespace {

// `raw` as a zlib stream at `level`.
QByteArray deflated(const QByteArray& raw, int level)
{
    // Starts as the upper bound for the buffer; compress2 replaces it with the size really used,
    // to which the buffer is then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), level),
              Z_OK);
    packed.resize(qsizetype(packedSize));
    return packed;
}

}  // namespace

// A file for code that reads only headers: eight-bit RGB of the given size, whose pixel data is
// four zero bytes and no zlib stream, so it cannot be decoded. Huge sizes cost no memory here.
QByteArray pngHeaders(uint32_t width, uint32_t height, std::optional<uint32_t> frames)
{
    QByteArray ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray file = kPngSignature + pngChunk("IHDR", ihdr);
    // The animation chunk has to come before the image data. Its second number, the play count, is
    // 0 for endless.
    if (frames)
        file += pngChunk("acTL", bigEndian32(*frames) + bigEndian32(0));
    return file + pngChunk("IDAT", QByteArray(4, '\0')) + pngChunk("IEND", {});
}

QByteArray flatPng(uint32_t width, uint32_t height, std::optional<qsizetype> totalBytes)
{
    // One byte for the filter type, 0 for none, then four bytes a pixel.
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
    // The 12 bytes are the padding chunk's own length, type and checksum. With a head of 33 bytes,
    // a tail of 100 and a total of 1000, the padding is 855.
    const qsizetype padding = *totalBytes - head.size() - tail.size() - 12;
    EXPECT_GE(padding, 0);
    // The small first letter marks the chunk as ancillary, so decoders that do not know it skip
    // it. A total too small fails the expectation and leaves the chunk empty.
    return head + pngChunk("zeLo", QByteArray(std::max<qsizetype>(padding, 0), 'z')) + tail;
}

QByteArray shapedPng(const PngShape& shape)
{
    // Samples per pixel: three for RGB, two for grey with alpha, four for RGBA, one for grey or a
    // palette index.
    const int channels = shape.colorType == 2 ? 3 : shape.colorType == 4 ? 2 : shape.colorType == 6 ? 4 : 1;
    // Adam7's passes: first column and row, and the steps between them.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const uint32_t whole[1][4] = {{0, 0, 1, 1}};
    QByteArray raw;
    for (const auto& [x, y, dx, dy] : shape.interlaced ? std::span<const uint32_t[4]>(passes)
                                                       : std::span<const uint32_t[4]>(whole)) {
        // Rounded up, so a last partial step still counts: width 10 from column 4 in steps of 8
        // gives (10 - 4 + 7) / 8 = 1. The comparison comes first because the unsigned subtraction
        // would wrap.
        const uint32_t columns = shape.width > x ? (shape.width - x + dx - 1) / dx : 0;
        const uint32_t rows = shape.height > y ? (shape.height - y + dy - 1) / dy : 0;
        // A pass without pixels has no rows in the stream, not even their filter bytes.
        if (columns == 0 || rows == 0)
            continue;
        // Rows are padded to whole bytes: ten pixels of one bit take two bytes, three with the
        // filter byte.
        QByteArray row(1 + (qsizetype(columns) * channels * shape.depth + 7) / 8, '\x5a');
        row[0] = char(shape.filter);
        for (uint32_t i = 0; i < rows; ++i)
            raw.append(row);
    }
    const QByteArray packed = deflated(raw, 9);
    QByteArray file = pngHeader(shape);
    if (shape.colorType == 3) {
        QByteArray palette;
        // One grey entry for each index the depth can express, so no index in the rows falls
        // outside the palette.
        for (int i = 0; i < (1 << shape.depth); ++i)
            palette.append(QByteArray(3, char(i)));
        file += pngChunk("PLTE", palette);
    }
    return file + pngChunk("IDAT", packed) + pngChunk("IEND", {});
}

QByteArray pngHeader(const PngShape& shape)
{
    QByteArray ihdr = bigEndian32(shape.width) + bigEndian32(shape.height);
    ihdr.append(char(shape.depth)).append(char(shape.colorType)).append(char(0)).append(char(0));
    // Compression and filter method, both 0, come before the interlace flag; the order of the 13
    // bytes is fixed.
    ihdr.append(char(shape.interlaced ? 1 : 0));
    return kPngSignature + pngChunk("IHDR", ihdr);
}

// Finishes a file begun with pngHeader. The rows must already carry their filter bytes and match
// the shape in that header.
QByteArray pngImage(const QByteArray& rows)
{
    return pngChunk("IDAT", deflated(rows, 6)) + pngChunk("IEND", {});
}

// Fills the picture with noise and applies the PNG filters itself, so a decoder has to undo them.
// Without a given filter the rows take types 0 to 4 in turn; the filter in the shape is not read
// here. Transparency is added for grey, RGB and palette pictures only, as the other types carry
// alpha.
QByteArray texturedPng(const PngShape& shape, uint32_t seed, bool transparent, std::optional<uint8_t> filter)
{
    const int channels = shape.colorType == 2 ? 3 : shape.colorType == 4 ? 2 : shape.colorType == 6 ? 4 : 1;
    const size_t bits = size_t(channels) * shape.depth;
    // How far back the filters look for the left neighbour: a whole pixel, but at least one byte.
    // RGB at 16 bits gives 6, grey at 2 bits gives 1.
    const size_t unit = std::max<size_t>(1, bits / 8);
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const uint32_t whole[1][4] = {{0, 0, 1, 1}};
    uint32_t state = seed * 2654435761u + 1;
    // Few distinct values, so that the transparent colour comes back.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The mask keeps four bits, so a byte takes one of 16 values.
        return uint8_t((state >> 24) & 0xc3);
    };
    QByteArray firstPixel;
    QByteArray filtered;
    int row = 0;
    for (const auto& [x, y, dx, dy] : shape.interlaced ? std::span<const uint32_t[4]>(passes)
                                                       : std::span<const uint32_t[4]>(whole)) {
        const uint32_t columns = shape.width > x ? (shape.width - x + dx - 1) / dx : 0;
        const uint32_t rows = shape.height > y ? (shape.height - y + dy - 1) / dy : 0;
        if (columns == 0 || rows == 0)
            continue;
        const size_t bytes = (size_t(columns) * bits + 7) / 8;
        // Each pass is filtered as a picture of its own, with a row of zeros above its first.
        std::vector<uint8_t> previous(bytes, 0);
        // The row count runs on across passes, so even short passes take part in the cycle of
        // filter types.
        for (uint32_t r = 0; r < rows; ++r, ++row) {
            std::vector<uint8_t> raw(bytes);
            for (uint8_t& byte : raw)
                byte = next();
            if (firstPixel.isEmpty())
                firstPixel = QByteArray(reinterpret_cast<const char*>(raw.data()), qsizetype(unit));
            const uint8_t type = filter.value_or(uint8_t(row % 5));
            filtered.append(char(type));
            for (size_t i = 0; i < bytes; ++i) {
                // Left, above and above left, taken from the unfiltered bytes, since those are
                // what a decoder has restored by then. Neighbours outside the picture count as 0.
                const int a = i >= unit ? raw[i - unit] : 0;
                const int b = previous[i];
                const int c = i >= unit ? previous[i - unit] : 0;
                int predicted = 0;
                if (type == 1)
                    predicted = a;
                else if (type == 2)
                    predicted = b;
                else if (type == 3)
                    predicted = (a + b) / 2;
                else if (type == 4) {
                    // The Paeth filter picks the neighbour nearest to a + b - c, and ties go to a,
                    // then b. With a = 64, b = 3, c = 1 the sum is 66, the distances are 2, 63 and
                    // 65, and a is taken.
                    const int p = a + b - c;
                    const int pa = std::abs(p - a);
                    const int pb = std::abs(p - b);
                    const int pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                // The difference wraps at 256, and the decoder's addition wraps back: 1 predicted
                // as 3 is stored as 254.
                filtered.append(char(uint8_t(raw[i] - predicted)));
            }
            previous = raw;
        }
    }
    QByteArray file = pngHeader(shape);
    if (shape.colorType == 3) {
        QByteArray palette;
        QByteArray alphas;
        for (int i = 0; i < (1 << shape.depth); ++i) {
            // The products wrap at a byte, so entry 3 is 111, 17, 39. The odd factors keep the
            // entries distinct.
            palette.append(char(i * 37)).append(char(i * 91)).append(char(i * 13));
            alphas.append(char(i * 53));
        }
        file += pngChunk("PLTE", palette);
        if (transparent)
            file += pngChunk("tRNS", alphas);
    } else if (transparent && (shape.colorType == 0 || shape.colorType == 2)) {
        // A sample as 16 bits: the first pixel's bits, at their depth.
        QByteArray colour;
        const auto sample = [&](int index) -> uint32_t {
            if (shape.depth == 16)
                return uint32_t(uint8_t(firstPixel[2 * index])) << 8 | uint8_t(firstPixel[2 * index + 1]);
            if (shape.depth == 8)
                return uint8_t(firstPixel[index]);
            // Below eight bits the first pixel sits in the top bits of its byte: at depth 2, 0xc3
            // >> 6 gives 3.
            return uint32_t(uint8_t(firstPixel[0])) >> (8 - shape.depth);
        };
        // Two bytes for each sample whatever the depth, so an eight-bit 0x42 is written as 00 42.
        for (int i = 0; i < channels; ++i)
            colour.append(char(sample(i) >> 8)).append(char(sample(i) & 0xff));
        file += pngChunk("tRNS", colour);
    }
    return file + pngImage(filtered);
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write is noted as a test failure, and the bytes written so far are still returned.
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    return image;
}

QByteArray cameraPhoto(uint32_t seed)
{
    QImage photo(2'000, 1'500, QImage::Format_RGB32);
    uint32_t state = seed * 2654435761u + 7;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top six bits, so the grain runs from 0 to 63.
        return int(state >> 26);
    };
    const int hue = int(seed * 47 % 256);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grain = next();
            // A gradient in red and green plus the same grain in all three channels; sums above
            // 255 wrap round and make hard edges.
            line[x] = qRgb((hue + x * 255 / photo.width() + grain) & 0xff, (y * 255 / photo.height() + grain) & 0xff,
                           (255 - hue + grain) & 0xff);
        }
    }
    // The noise decides how well the photo packs, so the quality is lowered in steps of 2 until
    // the file fits in 2 MiB. The first that fits is returned, which keeps it close to the limit.
    for (int quality = 92;; quality -= 2) {
        const QByteArray bytes = encoded(photo, "jpeg", quality);
        if (bytes.size() <= 2'097'152) {
            EXPECT_GE(bytes.size(), 1'500'000) << "seed " << seed;
            return bytes;
        }
    }
}

QByteArray cutOutPhoto(uint32_t seed)
{
    // 620 to 840 pixels a side, never more than the catalog shows, for 1.0
    // to 1.9 MB of grain.
    const int side = 620 + int(seed * 97 % 221);
    QImage photo(side, side, QImage::Format_ARGB32);
    photo.fill(Qt::transparent);
    uint32_t state = seed * 2654435761u + 11;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Eight bits of grain, 0 to 255. PNG has no loss to tune, so the file's size follows from
        // the side and this noise, and the expectations at the end hold it in range.
        return int(state >> 24);
    };
    const int hue = int(seed * 59 % 256);
    // The article on a see-through field: a disc as wide as the picture,
    // its edge soft, as a cut-out's is.
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The distance from the centre as a share of the radius: 0 in the middle, 1 on the
            // disc's rim.
            const double reach = std::hypot(x - centre, y - centre) / centre;
            // Drawn before the corners are skipped, so the generator moves once per pixel; drawing
            // it later would change the grain of the whole picture.
            const int grain = next();
            if (reach > 1.0)
                continue;
            // Alpha falls from 255 to 0 over the outer 3 percent of the radius; a reach of 0.985
            // gives about 127.
            const int alpha = reach > 0.97 ? int((1.0 - reach) / 0.03 * 255) : 255;
            line[x] = qRgba((hue + x * 255 / side + grain) & 0xff, (y * 255 / side + grain) & 0xff,
                            (255 - hue + grain) & 0xff, alpha);
        }
    }
    const QByteArray bytes = encoded(photo, "png");
    EXPECT_GE(bytes.size(), 1'000'000) << "seed " << seed;
    EXPECT_LE(bytes.size(), 1'900'000) << "seed " << seed;
    return bytes;
}

QString dataURL(const char* subtype, const QByteArray& bytes)
{
    // The subtype goes in as given, so "png" yields data:image/png;base64, followed by the bytes.
    return QStringLiteral("data:image/") + QString::fromLatin1(subtype) + QStringLiteral(";base64,")
           + QString::fromLatin1(bytes.toBase64());
}

// Compares channel by channel, alpha included, and returns the single widest gap: 10, 20, 30
// against 12, 20, 25 gives 5. The loops follow the left picture's size, so the right one must be
// at least as large. An empty left picture gives 0.
int largestDifference(const QImage& left, const QImage& right)
{
    int largest = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb a = left.pixel(x, y);
            const QRgb b = right.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    return largest;
}

}  // namespace TestPictures
