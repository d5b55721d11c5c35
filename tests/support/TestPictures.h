#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures made to measure for the photo gates' suites: real encodings of a
// flat picture, and bare PNG headers that claim any size for a few bytes.
namespace TestPictures {

QByteArray bigEndian32(uint32_t value);
// The PNG and zlib CRC-32.
uint32_t crc32(const QByteArray& bytes);
// Length, type, data and the CRC over type and data.
QByteArray pngChunk(const char* type, const QByteArray& data);

extern const QByteArray kPngSignature;

// The headers of an 8-bit RGB PNG without real pixel data (an `acTL` chunk
// when `frames` is given): the gates read headers only, so a huge canvas
// costs a few bytes.
QByteArray pngHeaders(uint32_t width, uint32_t height, std::optional<uint32_t> frames = std::nullopt);

// A real 8-bit RGBA PNG of one flat colour, its rows compressed with zlib
// here: IHDR, a private ancillary chunk ("zeLo") that pads the file to
// exactly `totalBytes` when given, IDAT and IEND.
QByteArray flatPng(uint32_t width, uint32_t height, std::optional<qsizetype> totalBytes = std::nullopt);

// The shape of a PNG: its colour type (0 grey, 2 RGB, 3 palette, 4 grey and
// alpha, 6 RGBA), bits a sample, and Adam7 interlacing.
struct PngShape {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t colorType = 6;
    uint8_t depth = 8;
    bool interlaced = false;
    // The filter byte of every row (0 none, 4 Paeth).
    uint8_t filter = 0;
};
// A real PNG of that shape, every filtered sample byte 0x5a (every sample
// 0x5a under filter 0; a full palette for colour type 3), its data
// deflated as tightly as zlib can: the least file that makes a decoder do
// all the work the shape asks for.
QByteArray shapedPng(const PngShape& shape);
// A real PNG of that shape whose samples vary (a fixed pseudo-random run
// from `seed`), its rows filtered with each of the five filters in turn, a
// palette of 2^depth colours for colour type 3, and with `transparent` a
// tRNS chunk: the colour of the first pixel for grey and RGB, a ramp of
// alphas for a palette. `filter` forces one filter byte on every row.
QByteArray texturedPng(const PngShape& shape, uint32_t seed, bool transparent = false,
                       std::optional<uint8_t> filter = std::nullopt);
// The parts of a PNG: its IHDR for that shape, and its chunks from the
// image data on, the data deflated from `rows` as given.
QByteArray pngHeader(const PngShape& shape);
QByteArray pngImage(const QByteArray& rows);

// `image` written by Qt's writer of `format` ("png", "jpeg", "webp").
QByteArray encoded(const QImage& image, const char* format, int quality = -1);
// A flat picture of that size.
QImage picture(int width, int height);
// A photo as a phone takes it, as heavy as a local photo may be: a real
// JPEG of 2,000 × 1,500 pixels, a gradient of its own for each seed under
// grain that JPEG cannot shrink much, of 1.5 to 2 MiB.
QByteArray cameraPhoto(uint32_t seed);
// A product photo cut out on a see-through field, as a shop exports one
// for its catalog: a real PNG with transparency, 620 to 840 pixels a side
// (no larger than the catalog shows) and 1.0 to 1.9 MB of grain.
QByteArray cutOutPhoto(uint32_t seed);
// "data:image/" + subtype + ";base64," + the bytes.
QString dataURL(const char* subtype, const QByteArray& bytes);

// The largest difference of one channel between two pictures of one size,
// compared pixel by pixel in their own format.
int largestDifference(const QImage& left, const QImage& right);

}  // namespace TestPictures
