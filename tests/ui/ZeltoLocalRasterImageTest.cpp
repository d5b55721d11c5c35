/*
 * Checks that pictures given as data URLs are decoded to fit within a requested size, keeping
 * their proportions, and that refused input gives a null image. The built-in sample pictures are
 * looked up by name, and other text must not load anything.
 */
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
    // The width decides the scale: 8192 to 256 is a 32nd, which brings 2929 down to about 92.
    const QImage tile = ZeltoLocalRaster::image(dataURL("png", huge), QSize(256, 256));
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.width(), 256);
    EXPECT_LE(tile.height(), 256);
    // A small picture is never enlarged.
    EXPECT_EQ(ZeltoLocalRaster::image(dataURL("jpeg", encoded(picture(40, 30), "jpeg")), QSize(256, 256)).size(),
              QSize(40, 30));
    // WebP support comes from an optional Qt plugin, so the check runs only where it can be
    // written.
    if (QImageWriter::supportedImageFormats().contains("webp")) {
        EXPECT_EQ(ZeltoLocalRaster::image(dataURL("webp", encoded(picture(40, 30), "webp")), QSize(20, 20)).size(),
                  QSize(20, 15));
    }
    // Refused texts and undecodable bytes give no picture.
    EXPECT_TRUE(ZeltoLocalRaster::image(dataURL("jpg", encoded(picture(4, 3), "jpeg")), QSize(64, 64)).isNull());
    EXPECT_TRUE(ZeltoLocalRaster::image(dataURL("png", pngHeaders(4, 4)), QSize(64, 64)).isNull());
}

TEST(ZeltoLocalRasterImageTest, EverySampleNameDecodesAndNoOtherTextDoes)
{
    for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll)
        EXPECT_FALSE(ZeltoSamplePictures::image(QLatin1String(sample.name)).isNull()) << sample.name;
    // A resource path is not a sample name.
    EXPECT_TRUE(ZeltoSamplePictures::image(QStringLiteral(":/samples/agua.png")).isNull());
}

}  // namespace
