#include "domain/ZeltoLocalRaster.h"

#include <cerrno>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoLocalRaster {

namespace {

constexpr std::array<std::string_view, 3> kLocalRasterRaw{"png", "jpeg", "webp"};

const QString kPhotoRefused = QStringLiteral("Elige una fotografía PNG, JPEG o WebP válida de hasta 2 MB.");

// What the headers of a picture say.
struct Header {
    Format format = Format::png;
    int64_t width = 0;
    int64_t height = 0;
    int64_t frames = 0;
    // PNG only.
    uint8_t colorType = 0;
    uint8_t depth = 8;
};

// Bounds-checked reads of a byte string.
class Bytes {
public:
    explicit Bytes(const QByteArray& data) : m_data(reinterpret_cast<const uint8_t*>(data.constData())), m_size(data.size()) {}

    qsizetype size() const { return m_size; }
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count >= 0 && at <= m_size - count; }
    uint8_t at(qsizetype at) const { return m_data[at]; }
    bool matches(qsizetype at, std::string_view text) const
    {
        return has(at, qsizetype(text.size())) && std::equal(text.begin(), text.end(), m_data + at,
                                                             [](char a, uint8_t b) { return uint8_t(a) == b; });
    }
    uint32_t bigEndian16(qsizetype at) const { return uint32_t(m_data[at]) << 8 | m_data[at + 1]; }
    uint32_t bigEndian32(qsizetype at) const { return bigEndian16(at) << 16 | bigEndian16(at + 2); }
    uint32_t littleEndian16(qsizetype at) const { return uint32_t(m_data[at + 1]) << 8 | m_data[at]; }
    uint32_t littleEndian24(qsizetype at) const { return uint32_t(m_data[at + 2]) << 16 | littleEndian16(at); }
    uint32_t littleEndian32(qsizetype at) const { return uint32_t(m_data[at + 3]) << 24 | littleEndian24(at); }
    const uint8_t* from(qsizetype at) const { return m_data + at; }

private:
    const uint8_t* m_data;
    qsizetype m_size;
};

uint32_t crc32(const uint8_t* bytes, qsizetype count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The IHDR that must follow the signature: its length, fields and checksum
// right.
bool readPngHeader(const Bytes& bytes, Header& header)
{
    constexpr qsizetype at = 8;
    constexpr qsizetype data = at + 8;
    if (!bytes.has(at, 25) || bytes.bigEndian32(at) != 13 || !bytes.matches(at + 4, "IHDR")
        || crc32(bytes.from(at + 4), 17) != bytes.bigEndian32(data + 13))
        return false;
    header.width = bytes.bigEndian32(data);
    header.height = bytes.bigEndian32(data + 4);
    header.depth = bytes.at(data + 8);
    header.colorType = bytes.at(data + 9);
    return ZeltoLocalRaster::validPngDepth(header.colorType, header.depth) && bytes.at(data + 10) == 0 && bytes.at(data + 11) == 0
           && bytes.at(data + 12) <= 1;
}

// The signature, then IHDR first (its fields and checksum right), then the
// chunks up to the first image data; an animation control chunk on the way
// gives the frame count. `complete` walks on to the IEND that must end the
// bytes, with image data before it; any animation control chunk then makes
// it more than one picture, wherever it stands.
std::optional<Header> readPng(const Bytes& bytes, bool complete)
{
    if (!bytes.matches(0, "\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    Header header{Format::png, 0, 0, 1};
    bool sawHeader = false;
    bool sawData = false;
    for (qsizetype at = 8;;) {
        if (!bytes.has(at, 8))
            return std::nullopt;
        const uint32_t length = bytes.bigEndian32(at);
        if (length > 0x7FFFFFFFu || !bytes.has(at + 8, qsizetype(length) + 4))
            return std::nullopt;
        const qsizetype data = at + 8;
        if (!sawHeader) {
            if (!readPngHeader(bytes, header))
                return std::nullopt;
            sawHeader = true;
        } else if (bytes.matches(at + 4, "acTL")) {
            if (length != 8)
                return std::nullopt;
            header.frames = complete ? 2 : bytes.bigEndian32(data);
        } else if (bytes.matches(at + 4, "IDAT")) {
            if (!complete)
                return header;
            sawData = true;
        } else if (bytes.matches(at + 4, "IEND")) {
            if (!complete || !sawData || length != 0 || data + 4 != bytes.size())
                return std::nullopt;
            return header;
        } else if (bytes.matches(at + 4, "IHDR")) {
            return std::nullopt;
        }
        at = data + qsizetype(length) + 4;
    }
}

bool isStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The start of image, then the segments up to the first frame header, which
// gives the size. A scan before any frame, or a frame whose height is left
// to a later marker, is no picture this gate reads.
std::optional<Header> readJpeg(const Bytes& bytes)
{
    if (!bytes.matches(0, "\xFF\xD8"))
        return std::nullopt;
    for (qsizetype at = 2;;) {
        if (!bytes.has(at, 2) || bytes.at(at) != 0xFF)
            return std::nullopt;
        while (bytes.has(at + 1, 1) && bytes.at(at + 1) == 0xFF)
            ++at;
        if (!bytes.has(at, 2))
            return std::nullopt;
        const uint8_t marker = bytes.at(at + 1);
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00 || !bytes.has(at, 2))
            return std::nullopt;
        const uint32_t length = bytes.bigEndian16(at);
        if (length < 2 || !bytes.has(at, length))
            return std::nullopt;
        if (isStartOfFrame(marker)) {
            if (length < 8 || bytes.at(at + 7) == 0)
                return std::nullopt;
            return Header{Format::jpeg, bytes.bigEndian16(at + 5), bytes.bigEndian16(at + 3), 1};
        }
        at += length;
    }
}

// The RIFF container, then its first chunk: a lossy ("VP8 ") or lossless
// ("VP8L") picture, or the extended header ("VP8X"), whose animation flag
// makes every frame chunk ("ANMF") count and which otherwise must hold a
// picture chunk.
std::optional<Header> readWebp(const Bytes& bytes)
{
    if (!bytes.matches(0, "RIFF") || !bytes.matches(8, "WEBP"))
        return std::nullopt;
    const uint32_t riffSize = bytes.littleEndian32(4);
    if (riffSize < 4 || !bytes.has(8, riffSize))
        return std::nullopt;
    const qsizetype end = 8 + qsizetype(riffSize);
    const auto chunkFits = [&](qsizetype at, uint32_t length) {
        return at + 8 <= end && qsizetype(length) <= end - at - 8;
    };
    qsizetype at = 12;
    if (!bytes.has(at, 8))
        return std::nullopt;
    const uint32_t length = bytes.littleEndian32(at + 4);
    if (!chunkFits(at, length))
        return std::nullopt;
    const qsizetype data = at + 8;
    if (bytes.matches(at, "VP8 ")) {
        // A key frame: the tag's lowest bit clear, then the start code.
        if (length < 10 || (bytes.at(data) & 1) != 0 || !bytes.matches(data + 3, "\x9D\x01\x2A"))
            return std::nullopt;
        return Header{Format::webp, bytes.littleEndian16(data + 6) & 0x3FFF, bytes.littleEndian16(data + 8) & 0x3FFF,
                      1};
    }
    if (bytes.matches(at, "VP8L")) {
        if (length < 5 || bytes.at(data) != 0x2F)
            return std::nullopt;
        const uint32_t bits = bytes.littleEndian32(data + 1);
        if ((bits >> 29) != 0)
            return std::nullopt;
        return Header{Format::webp, int64_t(bits & 0x3FFF) + 1, int64_t((bits >> 14) & 0x3FFF) + 1, 1};
    }
    if (!bytes.matches(at, "VP8X") || length < 10)
        return std::nullopt;
    const bool animated = (bytes.at(data) & 0x02) != 0;
    Header header{Format::webp, int64_t(bytes.littleEndian24(data + 4)) + 1,
                  int64_t(bytes.littleEndian24(data + 7)) + 1, 0};
    bool picture = false;
    for (at = data + qsizetype(length) + (length & 1); at < end;) {
        if (!bytes.has(at, 8))
            return std::nullopt;
        const uint32_t chunkLength = bytes.littleEndian32(at + 4);
        if (!chunkFits(at, chunkLength))
            return std::nullopt;
        if (bytes.matches(at, "ANMF"))
            ++header.frames;
        else if (bytes.matches(at, "VP8 ") || bytes.matches(at, "VP8L"))
            picture = true;
        at += 8 + qsizetype(chunkLength) + (chunkLength & 1);
    }
    if (!animated)
        header.frames = picture ? 1 : 0;
    return header;
}

// The headers of the first format, in the order PNG, JPEG, WebP, whose
// signature the bytes carry.
std::optional<Header> readHeader(const QByteArray& data, bool complete)
{
    const Bytes bytes(data);
    if (bytes.matches(0, "\x89PNG"))
        return readPng(bytes, complete);
    if (complete)
        return std::nullopt;
    if (bytes.matches(0, "\xFF\xD8"))
        return readJpeg(bytes);
    if (bytes.matches(0, "RIFF"))
        return readWebp(bytes);
    return std::nullopt;
}

// The header of bytes that pass the check.
std::optional<Header> checkedHeader(const QByteArray& data, std::optional<Format> expected, const Limits& limits)
{
    if (data.isEmpty() || data.size() > limits.maxBytes)
        return std::nullopt;
    const std::optional<Header> header = readHeader(data, limits.complete);
    if (!header || (expected && header->format != *expected) || header->frames != 1)
        return std::nullopt;
    if (header->width < 1 || header->width > limits.maxSide || header->height < 1 || header->height > limits.maxSide
        || header->width * header->height > limits.maxPixels)
        return std::nullopt;
    return header;
}

}  // namespace

QString mime(Format format)
{
    const std::string_view raw = rawValue(format);
    return QStringLiteral("image/") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QString File::inlineText() const
{
    return QStringLiteral("data:") + mime(format) + QStringLiteral(";base64,") + QString::fromLatin1(data.toBase64());
}

std::optional<File> raster(const QByteArray& data, std::optional<Format> expected, const Limits& limits)
{
    const std::optional<Header> header = checkedHeader(data, expected, limits);
    if (!header)
        return std::nullopt;
    return File{header->format, data};
}

File importFile(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(path, kMaxBytes);
    } catch (const ZeltoFileError& error) {
        // Not a regular file, or larger than a photo may be.
        if (error.errorNumber() == EINVAL || error.errorNumber() == EFBIG)
            throw ZeltoError::invalid(kPhotoRefused);
        throw;
    }
    if (!bytes)
        throw ZeltoFileError(ENOENT, "open", path);
    const std::optional<File> file = raster(*bytes);
    if (!file)
        throw ZeltoError::invalid(kPhotoRefused);
    return *file;
}

std::optional<File> decode(Format format, const QString& base64)
{
    // Measured before anything is decoded; any character outside ASCII is
    // refused below, so code units count as bytes here.
    if (base64.size() > kMaxBase64)
        return std::nullopt;
    const QByteArray text = base64.toLatin1();
    if (QString::fromLatin1(text) != base64)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxBytes)
        return std::nullopt;
    // Only the canonical text: no missing padding, no stray bits.
    if (decoded.decoded.toBase64() != text)
        return std::nullopt;
    return raster(decoded.decoded, format);
}

std::optional<File> dataURL(const QString& text)
{
    static const QString prefix = QStringLiteral("data:image/");
    static const QString marker = QStringLiteral(";base64");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const qsizetype comma = text.indexOf(u',', prefix.size());
    if (comma < 0)
        return std::nullopt;
    const QStringView type = QStringView(text).mid(prefix.size(), comma - prefix.size());
    if (!type.endsWith(marker))
        return std::nullopt;
    const std::optional<Format> format = fromRaw<Format>(type.chopped(marker.size()).toString().toStdString());
    if (!format)
        return std::nullopt;
    return decode(*format, text.mid(comma + 1));
}

QSize pixelSize(const File& file, const Limits& limits)
{
    const std::optional<Header> header = checkedHeader(file.data, file.format, limits);
    return header ? QSize(int(header->width), int(header->height)) : QSize();
}

}  // namespace ZeltoLocalRaster

std::string_view rawValue(ZeltoLocalRaster::Format format)
{
    return ZeltoLocalRaster::kLocalRasterRaw[size_t(format)];
}

template <> std::optional<ZeltoLocalRaster::Format> fromRaw<ZeltoLocalRaster::Format>(std::string_view raw)
{
    return rawLookup<ZeltoLocalRaster::Format>(ZeltoLocalRaster::kLocalRasterRaw, raw);
}

bool ZeltoLocalRaster::validPngDepth(uint8_t colorType, uint8_t depth)
{
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}
