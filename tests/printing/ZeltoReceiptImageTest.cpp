/*
 * Checks which texts are accepted as a receipt logo and what thumbnails come out of them. from
 * judges the Base64 form and the size given in the picture's header, while thumbnail needs the
 * pixels; a picture may therefore be accepted and still give no thumbnail. The helpers make
 * pictures in memory and encode them, and the last test sends the program's own logos through the
 * same check.
 */
#include <QBuffer>
#include <QImage>

#include "PrintingTestSupport.h"
#include "printing/ZeltoReceiptImage.h"
#include "support/TestPictures.h"

namespace {

// One flat colour compresses very well, which keeps even the largest pictures made here within the
// limit on the length of the text.
QByteArray encoded(int width, int height, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

}  // namespace

TEST(ZeltoReceiptImage, AdmitsOnlyStrictBase64PicturesOfBoundedSize)
{
    const QString png = base64(encoded(40, 20));
    struct Case {
        const char* name;
        QString text;
        std::optional<QSize> size;
    };
    QString lines = base64(encoded(200, 200));
    // Qt's Base64 decoder skips such a line break by default, so a refusal shows that the text
    // itself is held to the strict form.
    lines.insert(64, u'\n');
    QString unpadded = base64(QByteArray("\x89PNG\r\n\x1a\nx"));
    unpadded.remove(u'=');
    // The limits depend on the format and are tried on both sides. A JPEG passes with 4096 × 1024
    // pixels and fails with one row more. A PNG passes with 8192 × 2048, which is 16,777,216
    // pixels, and fails with 4097 × 4096, which is 16,781,312, or with a side of 8193.
    const std::vector<Case> cases{
        {"plain Base64 of a PNG", png, QSize(40, 20)},
        {"a data URL", QStringLiteral("data:image/png;base64,") + png, QSize(40, 20)},
        {"plain Base64 of a JPEG", base64(encoded(30, 10, "JPEG")), QSize(30, 10)},
        {"4096 × 1024 pixels", base64(encoded(4096, 1024)), QSize(4096, 1024)},
        {"a JPEG of 4096 × 1025 pixels", base64(encoded(4096, 1025, "JPEG")), std::nullopt},
        {"a JPEG of 5000 × 10 pixels", base64(encoded(5000, 10, "JPEG")), std::nullopt},
        // A PNG as large as the receipt branding admits a logo.
        {"a PNG of 4096 × 1025 pixels", base64(encoded(4096, 1025)), QSize(4096, 1025)},
        {"a PNG of 5000 × 10 pixels", base64(encoded(5000, 10)), QSize(5000, 10)},
        {"a PNG of 8192 × 2048 pixels", base64(TestPictures::shapedPng({8192, 2048, 6, 8, false})), QSize(8192, 2048)},
        {"a PNG of 8193 × 1 pixels", base64(TestPictures::pngHeaders(8193, 1)), std::nullopt},
        {"a PNG of 4097 × 4096 pixels", base64(TestPictures::pngHeaders(4097, 4096)), std::nullopt},
        // Whatever its samples: a large PNG is brought down by rows.
        {"2048 × 2048 RGBA", base64(TestPictures::shapedPng({2048, 2048, 6, 8, false})), QSize(2048, 2048)},
        {"2048 × 2048 RGBA of 16-bit samples", base64(TestPictures::shapedPng({2048, 2048, 6, 16, false})),
         QSize(2048, 2048)},
        {"4096 × 1024 RGBA interlaced", base64(TestPictures::shapedPng({4096, 1024, 6, 8, true})), QSize(4096, 1024)},
        {"a data URL in capitals", QStringLiteral("DATA:IMAGE/PNG;BASE64,") + png, std::nullopt},
        {"a data URL that is not Base64", QStringLiteral("data:image/svg+xml,") + png, std::nullopt},
        {"Base64 broken into lines", lines, std::nullopt},
        {"Base64 without its padding", unpadded, std::nullopt},
        {"Base64 of no picture", base64(QByteArray("zelto")), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"over 4,000,000 bytes", QString(4'000'001, u'A'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ZeltoReceiptImage> image = ZeltoReceiptImage::from(c.text);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (image) {
            EXPECT_EQ(QSize(image->pixelWidth(), image->pixelHeight()), *c.size);
            const QImage thumbnail = image->thumbnail(384);
            ASSERT_FALSE(thumbnail.isNull());
            // The longer side is brought down to 384 and never enlarged: 4096 × 1024 gives 384,
            // while 40 × 20 keeps its 40.
            EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), std::min(384, std::max(c.size->width(), c.size->height())));
        }
    }
}

TEST(ZeltoReceiptImage, ReadsTheSizeFromTheHeaderBeforeDecoding)
{
    // Headers alone: the size decides, and no pixel is decoded to learn it.
    const QByteArray huge = encoded(5000, 5000).left(64);
    // A PNG's signature and header chunk take 33 bytes, so 64 bytes still hold the size but not
    // the whole picture.
    const QByteArray small = encoded(100, 50).left(64);
    EXPECT_FALSE(ZeltoReceiptImage::from(base64(huge)));
    const std::optional<ZeltoReceiptImage> truncated = ZeltoReceiptImage::from(base64(small));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->pixelWidth(), 100);
    // Acceptance does not promise a thumbnail: with the pixels cut off the result is a null image,
    // which a caller has to expect.
    EXPECT_TRUE(truncated->thumbnail(50).isNull());

    const std::optional<ZeltoReceiptImage> whole = ZeltoReceiptImage::from(base64(encoded(100, 50)));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->thumbnail(40).size(), QSize(40, 20));
    EXPECT_EQ(whole->thumbnail(400).size(), QSize(100, 50));
}

TEST(ZeltoReceiptImage, CarriesTheProgramsOwnLogos)
{
    ASSERT_TRUE(ZeltoReceiptImage::localThermalRaster384());
    EXPECT_EQ(ZeltoReceiptImage::localThermalRaster384()->size(), 4512);
    // Taking these addresses needs both functions to return references to strings that outlive the
    // call.
    for (const std::optional<QString>* logo :
         {&ZeltoReceiptImage::localLogoData(), &ZeltoReceiptImage::localThermalLogoData()}) {
        ASSERT_TRUE(*logo);
        EXPECT_TRUE(ZeltoReceiptImage::from(**logo));
    }
}
