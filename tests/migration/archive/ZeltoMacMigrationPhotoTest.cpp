#include <random>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "migration/archive/ZeltoMacMigrationPhoto.h"
#include "support/TestPictures.h"

namespace {

using File = ZeltoLocalRaster::File;
using Format = ZeltoLocalRaster::Format;

// Grain that no encoder shrinks much.
QImage grain(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    std::mt19937 random(uint32_t(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(int(random() & 0xff), int(random() & 0xff), int(random() & 0xff));
    }
    return image;
}

// A camera's photo of 1,400 × 1,050 taken with the camera turned: its
// pixels lie on their side and its header says to turn them upright.
QByteArray turnedPhoto()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    EXPECT_TRUE(writer.write(grain(1'400, 1'050)));
    return bytes;
}

// A logo-like picture: an opaque red square on a transparent field.
QImage cutOut(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            image.setPixel(x, y, qRgb(220, 30, 30));
    return image;
}

}  // namespace

// A photo travels as the connected catalog shows it: at most 1,024 pixels
// a side, upright, transparency kept where it has some, and light whatever
// its size in pixels; as it is where it is light already or no decoder
// reads it.
TEST(ZeltoMacMigrationPhotoTest, APhotoTravelsAsTheCatalogShowsIt)
{
    const QByteArray light = TestPictures::encoded(grain(320, 240), "jpeg", 80);
    const QByteArray heavyPng = TestPictures::encoded(grain(800, 600), "png");
    const QByteArray unreadable = TestPictures::pngHeaders(1, 41) + QByteArray(1'000'000, char(7));
    struct Case {
        const char* name;
        File photo;
        // Nothing when it travels as it is.
        std::optional<Format> format;
        // The photo's size, upright.
        QSize upright;
        // Its size as it travels, when known; otherwise no larger than
        // shown, in the photo's proportions.
        std::optional<QSize> size = std::nullopt;
    };
    const Case cases[] = {
        {"light and shown whole", {Format::jpeg, light}, std::nullopt, QSize(320, 240), QSize(320, 240)},
        {"as a phone takes it, 2,000 × 1,500", {Format::jpeg, TestPictures::cameraPhoto(3)}, Format::jpeg,
         QSize(2'000, 1'500)},
        {"taken with the camera turned", {Format::jpeg, turnedPhoto()}, Format::jpeg, QSize(1'050, 1'400)},
        {"shown whole but heavy", {Format::png, heavyPng}, Format::jpeg, QSize(800, 600)},
        {"a JPEG shown whole but heavy", {Format::jpeg, TestPictures::encoded(grain(1'024, 768), "jpeg", 95)},
         Format::jpeg, QSize(1'024, 768)},
        {"a WebP larger than shown", {Format::webp, TestPictures::encoded(grain(1'200, 900), "webp", 95)},
         Format::jpeg, QSize(1'200, 900)},
        {"transparent around it", {Format::png, TestPictures::encoded(cutOut(3'000, 1'000), "png")}, Format::png,
         QSize(3'000, 1'000), QSize(1'024, 341)},
        {"transparent, shown whole but heavy", {Format::png, TestPictures::cutOutPhoto(1)}, Format::webp,
         QSize(717, 717)},
        {"flat, larger than shown", {Format::png, TestPictures::encoded(TestPictures::picture(3'000, 2'000), "png")},
         Format::jpeg, QSize(3'000, 2'000), QSize(1'024, 682)},
        {"no picture a decoder reads", {Format::png, unreadable}, std::nullopt, QSize(1, 41), QSize(1, 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ZeltoLocalRaster::raster(c.photo.data, c.photo.format));
        const File carried = ZeltoMacMigrationPhoto::carried(c.photo);
        ASSERT_TRUE(ZeltoLocalRaster::raster(carried.data, carried.format));
        const QSize size = ZeltoLocalRaster::pixelSize(carried);
        if (c.size) {
            EXPECT_EQ(size, *c.size);
        } else {
            EXPECT_LE(std::max(size.width(), size.height()), ZeltoMacMigrationPhoto::kLongestSide);
            EXPECT_NEAR(double(size.width()) / size.height(), double(c.upright.width()) / c.upright.height(), 0.02);
        }
        if (!c.format) {
            EXPECT_EQ(carried, c.photo);
            continue;
        }
        EXPECT_EQ(carried.format, *c.format);
        EXPECT_LE(carried.data.size(), ZeltoMacMigrationPhoto::kLightBytes);
        const QImage shown = QImage::fromData(carried.data);
        ASSERT_EQ(shown.size(), size);
        if (carried.format != Format::jpeg) {
            EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
        }
        if (std::string_view(c.name) == "transparent around it") {
            EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(220, 30, 30));
        }
    }
}
