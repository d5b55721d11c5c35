#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "support/TestPictures.h"
#include "ui/ZeltoPngReduction.h"

namespace {

using namespace TestPictures;

// Every colour type, depth, interlacing and kind of transparency, its rows
// under each filter, read at its own size as Qt's reader (libpng) reads it.
TEST(ZeltoPngReductionTest, EveryKindOfPngReadsAsQtsReaderReadsIt)
{
    struct Case {
        uint8_t colorType;
        std::vector<uint8_t> depths;
        bool transparency;
    };
    const Case cases[] = {{0, {1, 2, 4, 8, 16}, true}, {2, {8, 16}, true}, {3, {1, 2, 4, 8}, true},
                          {4, {8, 16}, false},         {6, {8, 16}, false}};
    struct Kind {
        PngShape shape;
        bool transparent;
        std::optional<uint8_t> filter;
    };
    // Odd sizes try the rows' last bits and every pass; rows all under
    // Paeth run as a wavefront, and the narrow picture has fewer pixels a
    // row than the wavefront has rows in flight.
    std::vector<Kind> kinds;
    for (const QSize size : {QSize(37, 19), QSize(3, 9)})
        for (const Case& c : cases)
            for (const uint8_t depth : c.depths)
                for (const bool interlaced : {false, true})
                    for (const bool transparent : {false, c.transparency})
                        for (const std::optional<uint8_t> filter : {std::optional<uint8_t>(), std::optional<uint8_t>(4)})
                            kinds.push_back({{uint32_t(size.width()), uint32_t(size.height()), c.colorType, depth, interlaced},
                                             transparent,
                                             filter});
    for (const auto& [shape, transparent, filter] : kinds) {
        SCOPED_TRACE(testing::Message() << shape.width << " × " << shape.height << ", colour type " << int(shape.colorType)
                                        << ", " << int(shape.depth) << " bits" << (shape.interlaced ? ", interlaced" : "")
                                        << (transparent ? ", tRNS" : "") << (filter ? ", Paeth" : ""));
        const uint32_t seed = shape.depth * 7 + shape.colorType;
        const QByteArray png = texturedPng(shape, seed, transparent, filter);
        // Qt's reader gives 16-bit RGB with a transparent colour alpha from
        // its samples: that one is held against the same picture without
        // it, its first pixel's colour transparent wherever it stands.
        const bool misread = shape.colorType == 2 && shape.depth == 16 && transparent;
        const QImage expected = QImage::fromData(misread ? texturedPng(shape, seed, false, filter) : png, "png")
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(expected.isNull());
        QImage read = ZeltoPngReduction::reduced(png, QSize(64, 64));
        ASSERT_EQ(read.size(), QSize(int(shape.width), int(shape.height)));
        if (misread) {
            EXPECT_EQ(read.pixel(0, 0), 0u);
            for (int y = 0; y < read.height(); ++y)
                for (int x = 0; x < read.width(); ++x)
                    if (read.pixel(x, y) == 0)
                        read.setPixel(x, y, expected.pixel(x, y));
        }
        // 16-bit samples: Qt rounds to 8 bits, the reduction keeps the high
        // byte (and premultiplies it).
        EXPECT_LE(largestDifference(read, expected), shape.depth == 16 ? 2 : 0);
    }
}

TEST(ZeltoPngReductionTest, ALargePictureComesDownToItsBoundAndTransparencyLendsNoColour)
{
    // Opaque red on the left, fully transparent blue on the right.
    QImage picture(4'000, 1'000, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 255, 0));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < 2'013; ++x)
            picture.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage reduced = ZeltoPngReduction::reduced(encoded(picture, "png"), QSize(116, 64));
    ASSERT_EQ(reduced.size(), QSize(116, 29));
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x) {
            const QRgb pixel = reduced.pixel(x, y);
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(qBlue(pixel), 0);
            if (x < 58) {
                EXPECT_EQ(pixel, qRgba(255, 0, 0, 255));
            }
            if (x > 58) {
                EXPECT_EQ(qAlpha(pixel), 0);
            }
        }
    // A small picture is never enlarged.
    EXPECT_EQ(ZeltoPngReduction::reduced(encoded(picture.scaled(40, 10), "png"), QSize(116, 64)).size(), QSize(40, 10));
}

TEST(ZeltoPngReductionTest, TheLargestLogosComeDown)
{
    // At the side and pixel limits (and an interlaced one of the same
    // shape), every sample 0x5a.
    struct Case {
        const char* name;
        PngShape shape;
        QRgb colour;
    };
    const Case cases[] = {
        {"RGBA", {8'192, 2'048, 6, 8, false}, qRgba(32, 32, 32, 0x5a)},
        {"RGB interlaced", {2'048, 512, 2, 8, true}, qRgb(0x5a, 0x5a, 0x5a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage reduced = ZeltoPngReduction::reduced(shapedPng(c.shape), QSize(116, 64));
        ASSERT_EQ(reduced.size(), QSize(116, 29));
        EXPECT_EQ(reduced.pixel(0, 0), c.colour);
        EXPECT_EQ(reduced.pixel(115, 28), c.colour);
    }
}

TEST(ZeltoPngReductionTest, BytesThatAreNotThePictureTheirHeaderPromisesGiveNone)
{
    const PngShape shape{16, 8, 6, 8, false};
    const QByteArray rows(8 * (1 + 16 * 4), '\0');
    QByteArray unknownFilter = rows;
    unknownFilter[1 + 16 * 4] = char(5);
    QByteArray cut = pngHeader(shape) + pngImage(rows);
    cut.chop(30);
    const PngShape palette{16, 8, 3, 8, false};
    struct Case {
        const char* name;
        QByteArray png;
        QSize bound;
    };
    const Case cases[] = {
        {"the picture itself, read", pngHeader(shape) + pngImage(rows), QSize(8, 8)},
        {"a row short", pngHeader(shape) + pngImage(rows.chopped(1)), QSize(8, 8)},
        {"a byte more than the rows", pngHeader(shape) + pngImage(rows + '\0'), QSize(8, 8)},
        {"an unknown filter", pngHeader(shape) + pngImage(unknownFilter), QSize(8, 8)},
        {"cut inside its image data", cut, QSize(8, 8)},
        {"a palette picture without its palette", pngHeader(palette) + pngImage(QByteArray(8 * 17, '\0')),
         QSize(8, 8)},
        {"over the largest side", pngHeader({8'193, 1, 0, 1, false}) + pngImage(QByteArray(1 + 1025, '\0')),
         QSize(8, 8)},
        {"no image data", pngHeader(shape) + pngChunk("IEND", {}), QSize(8, 8)},
        {"a JPEG", encoded(picture(16, 8), "jpeg"), QSize(8, 8)},
        {"an empty bound", pngHeader(shape) + pngImage(rows), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool readable = std::string_view(c.name) == "the picture itself, read";
        EXPECT_EQ(ZeltoPngReduction::reduced(c.png, c.bound).isNull(), !readable);
    }
}

}  // namespace
