#include <vector>

#include <QImageWriter>

#include <gtest/gtest.h>

#include "domain/ZeltoSamplePictures.h"
#include "support/TestPictures.h"
#include "ui/ZeltoLocalRasterImage.h"
#include "ui/ZeltoSamplePictureImage.h"

namespace {

using namespace TestPictures;

TEST(ZeltoLocalRasterImageTest, ImagesDecodeOnlyAtTheSizeShown)
{
    // The largest canvas the gate takes, decoded for a small tile.
    const QByteArray huge = encoded(picture(8'192, 2'929), "png");
    const QImage tile = ZeltoLocalRaster::image(dataURL("png", huge), QSize(256, 256));
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.width(), 256);
    EXPECT_LE(tile.height(), 256);
    // A small picture is never enlarged.
    EXPECT_EQ(ZeltoLocalRaster::image(dataURL("jpeg", encoded(picture(40, 30), "jpeg")), QSize(256, 256)).size(),
              QSize(40, 30));
    if (QImageWriter::supportedImageFormats().contains("webp")) {
        EXPECT_EQ(ZeltoLocalRaster::image(dataURL("webp", encoded(picture(40, 30), "webp")), QSize(20, 20)).size(),
                  QSize(20, 15));
    }
    // Refused texts and undecodable bytes give no picture.
    EXPECT_TRUE(ZeltoLocalRaster::image(dataURL("jpg", encoded(picture(4, 3), "jpeg")), QSize(64, 64)).isNull());
    EXPECT_TRUE(ZeltoLocalRaster::image(dataURL("png", pngHeaders(4, 4)), QSize(64, 64)).isNull());
}

// The bytes the one IDAT chunk of `png` inflates to.
qsizetype inflatedSize(const QByteArray& png)
{
    const qsizetype type = png.indexOf("IDAT");
    const QByteArray length = png.mid(type - 4, 4);
    const qsizetype size = qsizetype(uint32_t(uint8_t(length[0])) << 24 | uint32_t(uint8_t(length[1])) << 16
                                     | uint32_t(uint8_t(length[2])) << 8 | uint8_t(length[3]));
    // qUncompress takes the size expected first; a wrong guess only costs
    // it a larger buffer.
    return qUncompress(QByteArray(4, '\0') + png.mid(type + 4, size)).size();
}

// The gate bounds a decode by what it reads in the headers: it must never
// count fewer decoded bytes than Qt's reader really makes, whatever the
// colour type, depth and interlacing (an odd width tries the rows' padding).
TEST(ZeltoLocalRasterImageTest, DecodingWorkNeverCountsLessThanTheReaderMakes)
{
    struct Case {
        uint8_t colorType;
        std::vector<uint8_t> depths;
    };
    const Case cases[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const Case& c : cases)
        for (const uint8_t depth : c.depths)
            for (const bool interlaced : {false, true}) {
                const PngShape shape{37, 11, c.colorType, depth, interlaced};
                SCOPED_TRACE(testing::Message() << "colour type " << int(c.colorType) << ", " << int(depth)
                                                << " bits" << (interlaced ? ", interlaced" : ""));
                const ZeltoLocalRaster::File file{ZeltoLocalRaster::Format::png, shapedPng(shape)};
                const auto work = ZeltoLocalRaster::decodeWork(file);
                ASSERT_TRUE(work);
                const QImage image = QImage::fromData(file.data, "png");
                ASSERT_FALSE(image.isNull());
                EXPECT_GE(work->decoded, image.sizeInBytes());
                EXPECT_EQ(work->inflated, inflatedSize(file.data));
            }
}

TEST(ZeltoLocalRasterImageTest, EverySampleNameDecodesAndNoOtherTextDoes)
{
    for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll)
        EXPECT_FALSE(ZeltoSamplePictures::image(QLatin1String(sample.name)).isNull()) << sample.name;
    EXPECT_TRUE(ZeltoSamplePictures::image(QStringLiteral(":/samples/agua.png")).isNull());
}

}  // namespace
