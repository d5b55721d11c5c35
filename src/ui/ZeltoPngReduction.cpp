#include "ui/ZeltoPngReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <libdeflate.h>

#include "platform/ZeltoMemory.h"

#include "domain/ZeltoLocalRaster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZeltoPngReduction {

namespace {

// Samples averaged along each side of the part of the picture one pixel of
// the result stands for: sixteen reads a pixel however large the picture.
constexpr uint32_t kSamplesASide = 4;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

uint32_t bigEndian16(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]);
}

struct Rgba {
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    uint32_t a = 255;
};

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colorType = 0;
    bool interlaced = false;

    int channels() const
    {
        switch (colorType) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
        }
    }
    size_t bitsPerPixel() const { return size_t(channels()) * size_t(depth); }
    // What the row filters count as one pixel: at least a byte.
    size_t filterUnit() const { return std::max<size_t>(1, bitsPerPixel() / 8); }
    size_t rowBytes(uint32_t pixels) const { return (size_t(pixels) * bitsPerPixel() + 7) / 8; }
};

struct Picture {
    Header header;
    QByteArray imageData;
    std::array<Rgba, 256> palette{};
    int paletteSize = 0;
    // The one colour of a grey or RGB picture that is transparent, as
    // stored (16 bits a sample).
    std::optional<std::array<uint32_t, 3>> transparent;
};

std::optional<Picture> parse(const QByteArray& png)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData());
    const size_t size = size_t(png.size());
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return std::nullopt;
    Picture picture;
    bool sawHeader = false;
    bool sawData = false;
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = bigEndian32(bytes + at);
        if (length > size - at - 12)
            return std::nullopt;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = bytes + at + 8;
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (!sawHeader) {
            if (!is("IHDR") || length != 13)
                return std::nullopt;
            Header& header = picture.header;
            header.width = bigEndian32(data);
            header.height = bigEndian32(data + 4);
            header.depth = data[8];
            header.colorType = data[9];
            if (header.width < 1 || header.height < 1 || header.width > uint32_t(kMaxSide)
                || header.height > uint32_t(kMaxSide) || int64_t(header.width) * header.height > kMaxPixels
                || !ZeltoLocalRaster::validPngDepth(uint8_t(header.colorType), uint8_t(header.depth)) || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return std::nullopt;
            header.interlaced = data[12] == 1;
            sawHeader = true;
        } else if (is("PLTE")) {
            if (length % 3 != 0 || length / 3 < 1 || length / 3 > 256)
                return std::nullopt;
            picture.paletteSize = int(length / 3);
            for (int i = 0; i < picture.paletteSize; ++i)
                picture.palette[size_t(i)] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
        } else if (is("tRNS")) {
            const int colorType = picture.header.colorType;
            if (colorType == 3) {
                for (uint32_t i = 0; i < std::min<uint32_t>(length, 256); ++i)
                    picture.palette[i].a = data[i];
            } else if (colorType == 0 && length == 2) {
                const uint32_t grey = bigEndian16(data);
                picture.transparent = std::array<uint32_t, 3>{grey, grey, grey};
            } else if (colorType == 2 && length == 6) {
                picture.transparent =
                    std::array<uint32_t, 3>{bigEndian16(data), bigEndian16(data + 2), bigEndian16(data + 4)};
            }
        } else if (is("IDAT")) {
            picture.imageData.append(reinterpret_cast<const char*>(data), qsizetype(length));
            sawData = true;
        } else if (is("IEND")) {
            break;
        }
        at += 12 + size_t(length);
    }
    if (!sawData || (picture.header.colorType == 3 && picture.paletteSize == 0))
        return std::nullopt;
    return picture;
}

// One of the seven Adam7 passes (or the whole picture): where its pixels
// start, their spacing, how many there are, and where its rows begin among
// the inflated bytes.
struct Pass {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t dx = 1;
    uint32_t dy = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t offset = 0;
    size_t rowBytes = 0;
};

std::vector<Pass> passes(const Header& header)
{
    static constexpr uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<Pass> list;
    if (!header.interlaced) {
        list.push_back({0, 0, 1, 1, header.width, header.height, 0, header.rowBytes(header.width)});
        return list;
    }
    size_t offset = 0;
    for (const auto& [x, y, dx, dy] : kAdam7) {
        Pass pass{x, y, dx, dy, 0, 0, offset, 0};
        pass.width = header.width > x ? (header.width - x + dx - 1) / dx : 0;
        pass.height = header.height > y ? (header.height - y + dy - 1) / dy : 0;
        pass.rowBytes = header.rowBytes(pass.width);
        if (pass.width > 0 && pass.height > 0)
            offset += size_t(pass.height) * (1 + pass.rowBytes);
        list.push_back(pass);
    }
    return list;
}

size_t inflatedSize(const std::vector<Pass>& list)
{
    size_t total = 0;
    for (const Pass& pass : list)
        if (pass.width > 0 && pass.height > 0)
            total += size_t(pass.height) * (1 + pass.rowBytes);
    return total;
}

uint8_t paeth(int a, int b, int c)
{
    // Branch-free: a picture's rows can make the choice unpredictable.
    int pa = b - c;
    int pb = a - c;
    int pc = pa + pb;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    const int nearer = pb < pa ? b : a;
    const int least = pb < pa ? pb : pa;
    return uint8_t(pc < least ? c : nearer);
}

// Rows of one pass filtered with Paeth, each against the one before it
// (the first against `previous`): all `bytes` long, `unit` bytes a pixel.
struct PaethRows {
    uint8_t* rows[4] = {};
    int count = 0;
};

void paethRowsScalar(const PaethRows& group, const uint8_t* previous, size_t bytes, size_t unit)
{
    for (int k = 0; k < group.count; ++k) {
        uint8_t* row = group.rows[k];
        const uint8_t* above = k == 0 ? previous : group.rows[k - 1];
        for (size_t i = 0; i < std::min(unit, bytes); ++i)
            row[i] = uint8_t(row[i] + above[i]);
        for (size_t i = unit; i < bytes; ++i)
            row[i] = uint8_t(row[i] + paeth(row[i - unit], above[i], above[i - unit]));
    }
}

#if defined(__SSE2__)
__m128i absolute(__m128i value)
{
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

__m128i choose(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// A whole pixel of `unit` bytes in 16-bit lanes, gathered in a register:
// bytes put together in memory and read back as one word would wait for
// the narrower writes to land (RGB's three bytes, 16-bit RGB's six), a
// stall on every pixel.
template <size_t unit>
uint64_t pixelBytes(const uint8_t* at)
{
    if constexpr (unit == 3) {
        uint16_t low = 0;
        std::memcpy(&low, at, 2);
        return uint64_t(low) | uint64_t(at[2]) << 16;
    } else if constexpr (unit == 6) {
        uint32_t low = 0;
        uint16_t high = 0;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + 4, 2);
        return uint64_t(low) | uint64_t(high) << 32;
    } else {
        using Word = std::conditional_t<unit == 1, uint8_t, std::conditional_t<unit == 2, uint16_t,
                                        std::conditional_t<unit == 4, uint32_t, uint64_t>>>;
        static_assert(sizeof(Word) == unit);
        Word word = 0;
        std::memcpy(&word, at, unit);
        return word;
    }
}

template <size_t unit>
__m128i load(const uint8_t* at)
{
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(pixelBytes<unit>(at))), _mm_setzero_si128());
}

template <size_t unit>
void store(uint8_t* at, __m128i value)
{
    const auto bytes = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(value, _mm_setzero_si128())));
    if constexpr (unit == 3) {
        const auto low = uint16_t(bytes);
        std::memcpy(at, &low, 2);
        at[2] = uint8_t(bytes >> 16);
    } else if constexpr (unit == 6) {
        const auto low = uint32_t(bytes);
        const auto high = uint16_t(bytes >> 32);
        std::memcpy(at, &low, 4);
        std::memcpy(at + 4, &high, 2);
    } else {
        std::memcpy(at, &bytes, unit);
    }
}

// One pixel: the filtered `x` plus the Paeth prediction from the pixel to
// its left `a`, above `b` and above-left `c`; ties go to a, then b, then c.
// Always inlined: called once a pixel, a call would cost more than it does.
[[gnu::always_inline]] inline __m128i paethPixel(__m128i a, __m128i b, __m128i c, __m128i x)
{
    __m128i pa = _mm_sub_epi16(b, c);
    __m128i pb = _mm_sub_epi16(a, c);
    const __m128i pc = absolute(_mm_add_epi16(pa, pb));
    pa = absolute(pa);
    pb = absolute(pb);
    const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i predicted = choose(_mm_cmpeq_epi16(least, pa), a, choose(_mm_cmpeq_epi16(least, pb), b, c));
    return _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xff));
}

// A pixel waits for the one to its left, a chain a dozen operations long,
// so one row alone leaves the processor idle most of the time. Consecutive
// rows run as a wavefront instead, each a pixel behind the row above it
// (whose pixel above and above-left are then done): their chains overlap.
// The rows go from the last to the first within a step, so that the pixel
// above a row's is still in the register its own row left it in; the
// number of rows a constant, so that all of them stay in registers.
template <size_t unit, int count>
void paethWave(const PaethRows& group, const uint8_t* previous, size_t pixels)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i left[count];
    __m128i aboveLeft[count];
    for (int k = 0; k < count; ++k)
        left[k] = aboveLeft[k] = zero;
    for (size_t step = 0; step < pixels + size_t(count) - 1; ++step) {
#pragma GCC unroll 4
        for (int k = count - 1; k >= 0; --k) {
            const size_t i = step - size_t(k);
            if (step < size_t(k) || i >= pixels)
                continue;
            uint8_t* at = group.rows[k] + i * unit;
            const __m128i above = k == 0 ? load<unit>(previous + i * unit) : left[k - 1];
            const __m128i value = paethPixel(left[k], above, aboveLeft[k], load<unit>(at));
            store<unit>(at, value);
            left[k] = value;
            aboveLeft[k] = above;
        }
    }
}

template <size_t unit>
void paethRowsWide(const PaethRows& group, const uint8_t* previous, size_t bytes)
{
    const size_t pixels = bytes / unit;
    switch (group.count) {
    case 1:
        return paethWave<unit, 1>(group, previous, pixels);
    case 2:
        return paethWave<unit, 2>(group, previous, pixels);
    case 3:
        return paethWave<unit, 3>(group, previous, pixels);
    default:
        return paethWave<unit, 4>(group, previous, pixels);
    }
}
#endif

void paethRows(const PaethRows& group, const uint8_t* previous, size_t bytes, size_t unit)
{
#if defined(__SSE2__)
    if (bytes % unit == 0) {
        switch (unit) {
        case 1:
            return paethRowsWide<1>(group, previous, bytes);
        case 2:
            return paethRowsWide<2>(group, previous, bytes);
        case 3:
            return paethRowsWide<3>(group, previous, bytes);
        case 4:
            return paethRowsWide<4>(group, previous, bytes);
        case 6:
            return paethRowsWide<6>(group, previous, bytes);
        case 8:
            return paethRowsWide<8>(group, previous, bytes);
        default:
            break;
        }
    }
#endif
    paethRowsScalar(group, previous, bytes, unit);
}

// Undoes the row filters of one pass in place; false on an unknown filter.
bool unfilter(uint8_t* rows, const Pass& pass, size_t unit, const uint8_t* zeros)
{
    const size_t bytes = pass.rowBytes;
    const auto rowAt = [&](uint32_t y) { return rows + size_t(y) * (1 + bytes) + 1; };
    const uint8_t* previous = zeros;
    for (uint32_t y = 0; y < pass.height; ++y) {
        uint8_t* row = rowAt(y);
        switch (row[-1]) {
        case 0:
            break;
        case 1:
            for (size_t i = unit; i < bytes; ++i)
                row[i] = uint8_t(row[i] + row[i - unit]);
            break;
        case 2:
            for (size_t i = 0; i < bytes; ++i)
                row[i] = uint8_t(row[i] + previous[i]);
            break;
        case 3:
            for (size_t i = 0; i < std::min(unit, bytes); ++i)
                row[i] = uint8_t(row[i] + previous[i] / 2);
            for (size_t i = unit; i < bytes; ++i)
                row[i] = uint8_t(row[i] + (uint32_t(row[i - unit]) + previous[i]) / 2);
            break;
        case 4: {
            PaethRows group;
            group.rows[group.count++] = row;
            while (group.count < 4 && y + 1 < pass.height && rowAt(y + 1)[-1] == 4)
                group.rows[group.count++] = rowAt(++y);
            paethRows(group, previous, bytes, unit);
            row = group.rows[group.count - 1];
            break;
        }
        default:
            return false;
        }
        previous = row;
    }
    return true;
}

// The unfiltered rows of every pass, and how to read one pixel of them.
class Rows {
public:
    Rows(const Picture& picture, std::vector<Pass> passes, std::unique_ptr<uint8_t[]> bytes)
        : m_picture(picture), m_passes(std::move(passes)), m_bytes(std::move(bytes))
    {
    }

    Rgba pixel(uint32_t x, uint32_t y) const
    {
        const Pass& pass = m_passes[m_picture.header.interlaced ? passOf(x, y) : 0];
        const uint32_t column = (x - pass.x) / pass.dx;
        const uint8_t* row = m_bytes.get() + pass.offset + size_t((y - pass.y) / pass.dy) * (1 + pass.rowBytes) + 1;
        const Header& header = m_picture.header;
        const int depth = header.depth;
        if (depth < 8) {
            const size_t bit = size_t(column) * size_t(depth);
            const uint32_t value = (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1u << depth) - 1);
            if (header.colorType == 3)
                return m_picture.palette[value];
            const uint32_t grey = value * 255 / ((1u << depth) - 1);
            return {grey, grey, grey, transparent({value, value, value}) ? 0u : 255u};
        }
        const size_t sample = size_t(depth / 8);
        const uint8_t* at = row + size_t(column) * size_t(header.channels()) * sample;
        const auto raw = [&](int channel) {
            return sample == 1 ? uint32_t(at[channel]) : bigEndian16(at + 2 * channel);
        };
        // The high byte of a 16-bit sample is its nearest 8-bit value.
        const auto shown = [&](int channel) { return sample == 1 ? uint32_t(at[channel]) : uint32_t(at[2 * channel]); };
        switch (header.colorType) {
        case 0:
            return {shown(0), shown(0), shown(0), transparent({raw(0), raw(0), raw(0)}) ? 0u : 255u};
        case 2:
            return {shown(0), shown(1), shown(2), transparent({raw(0), raw(1), raw(2)}) ? 0u : 255u};
        case 3:
            return m_picture.palette[at[0]];
        case 4:
            return {shown(0), shown(0), shown(0), shown(1)};
        default:
            return {shown(0), shown(1), shown(2), shown(3)};
        }
    }

private:
    static size_t passOf(uint32_t x, uint32_t y)
    {
        static constexpr uint8_t kPass[8][8] = {
            {0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
            {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};
        return kPass[y % 8][x % 8];
    }

    bool transparent(std::array<uint32_t, 3> stored) const
    {
        return m_picture.transparent && *m_picture.transparent == stored;
    }

    const Picture& m_picture;
    std::vector<Pass> m_passes;
    std::unique_ptr<uint8_t[]> m_bytes;
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The offsets of the samples taken along one side of a part [from, to).
std::array<uint32_t, kSamplesASide> spread(uint32_t from, uint32_t to, uint32_t& count)
{
    count = std::min(kSamplesASide, to - from);
    std::array<uint32_t, kSamplesASide> at{};
    for (uint32_t k = 0; k < count; ++k)
        at[k] = from + uint32_t((uint64_t(2 * k + 1) * (to - from)) / (2 * count));
    return at;
}

}  // namespace

QImage reduced(const QByteArray& png, const QSize& bound)
{
    const std::optional<Picture> picture = parse(png);
    if (!picture || !bound.isValid())
        return {};
    const Header& header = picture->header;
    std::vector<Pass> list = passes(header);
    const size_t expected = inflatedSize(list);
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(expected);
    // Up to 134 MiB, which a program's first thumbnail takes fresh from the
    // system: in large pages, one fault for 2 MiB instead of 512.
    ZeltoMemory::preferLargePages(bytes.get(), expected);
    {
        const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
        if (!decompressor)
            return {};
        // Exactly the rows the header promises; bytes after the stream's
        // end are left alone, as other readers leave them.
        size_t read = 0;
        if (libdeflate_zlib_decompress_ex(decompressor.get(), picture->imageData.constData(),
                                          size_t(picture->imageData.size()), bytes.get(), expected, &read, nullptr)
            != LIBDEFLATE_SUCCESS)
            return {};
    }
    size_t widest = 0;
    for (const Pass& pass : list)
        widest = std::max(widest, pass.rowBytes);
    const std::vector<uint8_t> zeros(widest, 0);
    for (const Pass& pass : list)
        if (pass.width > 0 && pass.height > 0 && !unfilter(bytes.get() + pass.offset, pass, header.filterUnit(), zeros.data()))
            return {};
    const Rows rows(*picture, std::move(list), std::move(bytes));

    const QSize full(int(header.width), int(header.height));
    const QSize target = full.width() <= bound.width() && full.height() <= bound.height()
                             ? full
                             : full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const auto width = uint32_t(target.width());
    const auto height = uint32_t(target.height());
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    for (uint32_t ty = 0; ty < height; ++ty) {
        const auto top = uint32_t(uint64_t(ty) * header.height / height);
        const auto bottom = std::max(top + 1, uint32_t(uint64_t(ty + 1) * header.height / height));
        uint32_t down = 0;
        const auto ys = spread(top, bottom, down);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(ty)));
        for (uint32_t tx = 0; tx < width; ++tx) {
            const auto left = uint32_t(uint64_t(tx) * header.width / width);
            const auto right = std::max(left + 1, uint32_t(uint64_t(tx + 1) * header.width / width));
            uint32_t across = 0;
            const auto xs = spread(left, right, across);
            // Premultiplied sums, so a transparent sample lends no colour.
            uint64_t r = 0;
            uint64_t g = 0;
            uint64_t b = 0;
            uint64_t a = 0;
            for (uint32_t j = 0; j < down; ++j)
                for (uint32_t i = 0; i < across; ++i) {
                    const Rgba pixel = rows.pixel(xs[i], ys[j]);
                    r += pixel.r * pixel.a;
                    g += pixel.g * pixel.a;
                    b += pixel.b * pixel.a;
                    a += pixel.a;
                }
            const uint64_t samples = uint64_t(down) * across;
            const uint64_t scale = samples * 255;
            line[tx] = qRgba(int((r + scale / 2) / scale), int((g + scale / 2) / scale), int((b + scale / 2) / scale),
                             int((a + samples / 2) / samples));
        }
    }
    return image;
}

}  // namespace ZeltoPngReduction
