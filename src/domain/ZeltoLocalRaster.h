#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The one gate of the product photos of the local modes. A photo lives in
// the local business document as a data URL ("data:image/png;base64,…");
// only a single PNG, JPEG or WebP picture of 1 byte to 2 MiB, at most 8 192
// pixels a side and 24 000 000 pixels in all, ever passes. The format comes
// from the bytes (never a file name), and size and frame count from the
// picture's headers, read here without a decoder: no image plugin sees
// bytes that have not passed (the one decoder of them is in
// ui/ZeltoLocalRasterImage.h). Stateless; any thread.
namespace ZeltoLocalRaster {

constexpr qsizetype kMaxBytes = 2'097'152;
// The Base64 length of kMaxBytes.
constexpr qsizetype kMaxBase64 = 2'796'204;
constexpr int kMaxSide = 8'192;
constexpr int64_t kMaxPixels = 24'000'000;

enum class Format { png, jpeg, webp };

// Whether a PNG of colour type `colorType` may have samples of `depth` bits.
bool validPngDepth(uint8_t colorType, uint8_t depth);

// "image/png", "image/jpeg" or "image/webp".
QString mime(Format format);

// A picture that passed the check: its detected format and its bytes exactly
// as received.
struct File {
    Format format = Format::png;
    QByteArray data;

    // "data:" + mime + ";base64," + standard Base64 of the bytes.
    QString inlineText() const;

    bool operator==(const File&) const = default;
};

// What a caller lets through: the photos' bounds by default; other callers
// (the receipt logos) narrow them.
struct Limits {
    qsizetype maxBytes = kMaxBytes;
    int maxSide = kMaxSide;
    int64_t maxPixels = kMaxPixels;
    // PNG only: every chunk is walked, lengths inside the data, to an IEND
    // that ends the bytes, and an animation control chunk anywhere counts as
    // more than one picture. Without it the headers up to the first image
    // data decide, which leaves a file cut after them for the decoder.
    bool complete = false;
};

// The check every other function ends in: the bytes hold exactly one
// picture of an accepted format (of `expected` when given) within the
// limits.
std::optional<File> raster(const QByteArray& data, std::optional<Format> expected = std::nullopt,
                           const Limits& limits = {});

// A picture file the operator chose. Throws ZeltoError::invalid("Elige una
// fotografía PNG, JPEG o WebP válida de hasta 2 MB.") for anything but a
// regular file of 1 byte to 2 MiB holding an accepted picture, and the
// file's own ZeltoFileError when it cannot be read. Read with one open that
// does not follow a final link, never memory-mapped: a file cut short or
// swapped meanwhile is read as it is, never checked as one and read as
// another.
File importFile(const QString& path);

// Canonical Base64 of a picture of `format`: at most kMaxBase64
// characters, nothing ignored, re-encoding to the same text.
std::optional<File> decode(Format format, const QString& base64);

// "data:image/" + "png" | "jpeg" | "webp" (exactly) + ";base64," + a payload
// decode() accepts for that format.
std::optional<File> dataURL(const QString& text);

// The width and height the headers of a checked picture give.
QSize pixelSize(const File& file, const Limits& limits = {});

}  // namespace ZeltoLocalRaster

// "png", "jpeg", "webp".
std::string_view rawValue(ZeltoLocalRaster::Format format);
// Exactly one of the raw values, case-sensitive.
template <> std::optional<ZeltoLocalRaster::Format> fromRaw<ZeltoLocalRaster::Format>(std::string_view raw);
