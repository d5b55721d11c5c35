/*
 * Checks the code that turns logos and colours into a save body and reads back the stored logo,
 * the settings reply and the save receipt. Expected bodies are spelled out character by character,
 * so a change in key order, spacing or colour case fails a test. Logos are tried as raw PNG bytes
 * at the gate and again as Base64 text, with cases on both sides of the size and pixel limits. The
 * largest accepted logo is built once and shared by the gate and the stored-logo tests.
 */
#include <gtest/gtest.h>

#include "admin/branding/ZeltoBrandingAdminReceipt.h"
#include "admin/branding/ZeltoBrandingAdminSnapshot.h"
#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "support/TestPictures.h"

namespace {

using Variant = ZeltoBrandingAdminVariant;
namespace Wire = ZeltoBrandingAdminWire;

// Header-only PNGs of 1 × 1, 2 × 1 and 1 × 2 pixels (IHDR, four bytes of
// IDAT, IEND), written out so the save body below is a golden text.
const char* const kOneByOne =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAABElEQVQAAAAA6iPnBwAAAABJRU5ErkJggg==";
const char* const kTwoByOne =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAABElEQVQAAAAA6iPnBwAAAABJRU5ErkJggg==";
const char* const kOneByTwo =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAACCAIAAAAW4yFwAAAABElEQVQAAAAA6iPnBwAAAABJRU5ErkJggg==";

QByteArray bytesOf(const char* base64)
{
    return QByteArray::fromBase64(base64);
}

// The accepted extreme: 2 048 × 2 048 RGBA pixels, about as much decoding
// as the gate takes, in exactly 2 MiB.
const QByteArray& largestLogo()
{
    // Built on the first call and kept, since two tests use it. A caller that alters it takes a
    // copy first: chopping the copy detaches it and leaves this one whole.
    static const QByteArray png = TestPictures::flatPng(2048, 2048, 2'097'152);
    return png;
}

// The colour type comes before the depth, in the PNG numbering: 0 grey, 2 RGB, 3 palette, 6 RGBA.
// So shaped(8192, 2048, 3, 1) is a palette picture with one bit per pixel.
QByteArray shaped(uint32_t width, uint32_t height, uint8_t colorType, uint8_t depth, bool interlaced = false)
{
    return TestPictures::shapedPng({width, height, colorType, depth, interlaced});
}

TEST(BrandingAdminWire, HexTakesThreeOrSixDigitsAfterTheHash)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The last text holds a full-width letter. Decoded from UTF-8 it is four characters long like
    // #ABC, so a length check alone would pass it and the digits have to be compared with the
    // ASCII ones.
    for (const Case& c : {Case{"#ABC", true}, Case{"#abc", true}, Case{"#A1b2C3", true}, Case{"ABC", false},
                          Case{"#abcd", false}, Case{"#12345g", false}, Case{"#1234567", false}, Case{"", false},
                          Case{"#", false}, Case{" #abc", false}, Case{"#ａbc", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wire::hex(QString::fromUtf8(c.text)), c.valid);
    }
}

TEST(BrandingAdminWire, PayloadIsCompactSortedAndKeepsColoursAsTyped)
{
    struct Case {
        const char* name;
        std::map<Variant, QByteArray> images;
        const char* primary;
        const char* secondary;
        std::string body;
    };
    const std::string prefix = "data:image/png;base64,";
    // Keys come out in byte order, which puts darkDataUri before dataUri because r sorts before t.
    // A variant with no image has no key at all, neither null nor an empty text, and the light
    // logo is the one sent as dataUri.
    const Case cases[] = {
        {"every logo",
         {{Variant::light, bytesOf(kOneByOne)}, {Variant::dark, bytesOf(kTwoByOne)}, {Variant::thermal, bytesOf(kOneByTwo)}},
         "#ABC",
         "#a1B2c3",
         R"({"darkDataUri":")" + prefix + kTwoByOne + R"(","dataUri":")" + prefix + kOneByOne +
             R"(","primary_color":"#ABC","secondary_color":"#a1B2c3","thermalDataUri":")" + prefix + kOneByTwo +
             R"("})"},
        {"no logo, the default colours", {}, "#22262a", "#757d8a",
         R"({"primary_color":"#22262a","secondary_color":"#757d8a"})"},
        {"the thermal logo alone", {{Variant::thermal, bytesOf(kOneByOne)}}, "#fff", "#000",
         R"({"primary_color":"#fff","secondary_color":"#000","thermalDataUri":")" + prefix + kOneByOne + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::payload(QString::fromLatin1(c.primary), QString::fromLatin1(c.secondary), c.images).toStdString(),
                  c.body);
    }
}

TEST(BrandingAdminWire, PayloadRefusesBadColoursAndLogosWithoutStatus)
{
    struct Case {
        const char* name;
        const char* primary;
        const char* secondary;
        std::map<Variant, QByteArray> images;
    };
    // The images are empty in the first two rows and the colours valid in the last, so one fault
    // at a time causes the refusal.
    const Case cases[] = {
        {"primary without hash", "22262a", "#757d8a", {}},
        {"secondary of four digits", "#22262a", "#757d", {}},
        {"a logo that is no PNG", "#22262a", "#757d8a", {{Variant::dark, QByteArray("GIF89a")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Wire::payload(QString::fromLatin1(c.primary), QString::fromLatin1(c.secondary), c.images);
            // Reached when nothing was thrown. An exception of another type would not match the
            // handler below and would fail the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const ZeltoTaxAdminFailure& refused) {
            EXPECT_EQ(refused, ZeltoTaxAdminFailure(QString::fromUtf8(Wire::kRefused)));
        }
    }
}

TEST(BrandingAdminWire, GateTakesOneCompletePngWithinTheLimits)
{
    // One byte over 2 MiB (2 x 1,024 x 1,024 = 2,097,152) with the same 2,048 x 2,048 pixels as
    // the accepted logo, so the size is what gets it refused.
    QByteArray oneMore = TestPictures::flatPng(2048, 2048, 2'097'153);
    QByteArray cut = largestLogo();
    // The closing chunk is 12 bytes: four of length, four of type, four of checksum and no data.
    // What is left still has its header and image data, so the gate has to look for the end of the
    // file.
    cut.chop(12);  // IEND
    QByteArray trailing = TestPictures::flatPng(4, 4);
    trailing.append('\0');
    // The gate is given bytes and no file name, so the content has to tell this apart from a PNG.
    QByteArray jpeg("\xFF\xD8\xFF\xE0", 4);
    jpeg += QByteArray(64, '\0');
    struct Case {
        const char* name;
        QByteArray data;
        bool accepted;
    };
    // The side limit is 8,192 and the pixel limit 4,096 x 4,096 = 16,777,216. 8,192 x 2,048 gives
    // the same product and passes on both counts, while 4,097 x 4,096 = 16,781,312 is refused with
    // sides far below 8,192. An APNG control chunk is enough for a refusal, even when it names a
    // single frame.
    const Case cases[] = {
        {"2048 x 2048 RGBA in exactly 2 MiB", largestLogo(), true},
        {"a small flat PNG", TestPictures::flatPng(58, 32), true},
        {"the same plus one byte", oneMore, false},
        {"8193 x 1", TestPictures::pngHeaders(8193, 1), false},
        {"4097 x 4096 of 1-bit grey, over the pixel limit", shaped(4097, 4096, 0, 1), false},
        {"4096 x 4096 of 1-bit grey, at the pixel limit", shaped(4096, 4096, 0, 1), true},
        {"8192 x 2048 of 1-bit palette, at the side and pixel limits", shaped(8192, 2048, 3, 1), true},
        {"8192 x 2048 of 8-bit grey", shaped(8192, 2048, 0, 8), true},
        // Whatever its samples: logos are brought down by rows, never
        // decoded whole.
        {"8192 x 2048 RGBA in 65 KB", shaped(8192, 2048, 6, 8), true},
        {"8192 x 2048 RGB", shaped(8192, 2048, 2, 8), true},
        {"8192 x 2048 RGBA of 16-bit samples", shaped(8192, 2048, 6, 16), true},
        {"8192 x 2048 RGBA interlaced", shaped(8192, 2048, 6, 8, true), true},
        {"4096 x 4097 RGBA, over the pixel limit", TestPictures::pngHeaders(4096, 4097), false},
        {"a two-frame APNG", TestPictures::pngHeaders(16, 16, 2), false},
        {"an APNG control chunk naming one frame", TestPictures::pngHeaders(16, 16, 1), false},
        {"cut after its image data", cut, false},
        {"a byte after IEND", trailing, false},
        {"a JPEG named .png", jpeg, false},
        {"a GIF", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13), false},
        {"an SVG", QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::validatePNG(c.data), c.accepted);
    }
    // Guards on the samples themselves: if the helper padded to another length, the cases above
    // would no longer sit on the limit.
    EXPECT_EQ(largestLogo().size(), 2'097'152);
    EXPECT_EQ(oneMore.size(), 2'097'153);
    // This sample unpacks to 64 MiB of pixels (16,777,216 x 4 bytes) from under 70,000 bytes, so
    // the size of a file says little about the decoding it asks for.
    EXPECT_LT(shaped(8192, 2048, 6, 8).size(), 70'000);
}

TEST(BrandingAdminWire, PhotoGateStillReadsHeadersOnly)
{
    // The local photos keep their gate: a PNG cut after its image data still
    // passes there and is left to the decoder.
    QByteArray cut = TestPictures::flatPng(8, 8);
    cut.chop(12);
    // The same bytes go through both gates, so the difference in outcome comes from the gates and
    // not from the sample.
    EXPECT_TRUE(ZeltoLocalRaster::raster(cut).has_value());
    EXPECT_FALSE(Wire::validatePNG(cut));
}

TEST(BrandingAdminWire, StoredLogoDropsThePrefixThenDecodesStrictly)
{
    // The prefix is 22 characters, and 2,097,152 bytes make 699,051 groups of four Base64
    // characters, 2,796,204 in all: together 2,796,226.
    const QString largest = QString::fromLatin1(Wire::kDataURIPrefix) + QString::fromLatin1(largestLogo().toBase64());
    // Asserted, not just expected, because the rows one character over the limit mean nothing if
    // this length is off.
    ASSERT_EQ(largest.size(), Wire::kMaxStoredBytes);
    struct Case {
        const char* name;
        QString text;
        std::optional<QByteArray> png;
    };
    // Qt's plain Base64 decoding skips characters outside the alphabet, so without strict decoding
    // the line-break row would come back as a whole PNG. The JPEG prefix is not stripped even
    // though a PNG follows it. The GIF row is well-formed Base64 and is refused for what it
    // decodes to.
    const Case cases[] = {
        {"with the prefix", QStringLiteral("data:image/png;base64,") + QLatin1String(kOneByOne), bytesOf(kOneByOne)},
        {"bare Base64", QLatin1String(kTwoByOne), bytesOf(kTwoByOne)},
        {"the largest logo with its prefix", largest, largestLogo()},
        {"one character more", largest + QLatin1Char('A'), std::nullopt},
        {"2,796,227 characters", QString(2'796'227, u'A'), std::nullopt},
        {"a character outside the alphabet", QStringLiteral("iVBORw0KGgo*"), std::nullopt},
        {"line breaks", QLatin1String(kOneByOne).left(20) + QLatin1Char('\n') + QLatin1String(kOneByOne).mid(20),
         std::nullopt},
        {"another picture type's prefix", QStringLiteral("data:image/jpeg;base64,") + QLatin1String(kOneByOne),
         std::nullopt},
        {"Base64 of a GIF", QStringLiteral("R0lGODlhAQABAAAAADs="), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::storedLogo(c.text), c.png);
    }
}

TEST(BrandingAdminWire, SnapshotNeedsBothFlagsAndTextsWhereTextsGo)
{
    struct Case {
        const char* name;
        const char* body;
        bool decodes;
    };
    const Case cases[] = {
        {"flags only", R"({"dark_logo_supported":true,"thermal_logo_supported":false})", true},
        {"nulls and unknown keys", R"({"logo_base64":null,"primary_color":null,"x":1,"dark_logo_supported":false,"thermal_logo_supported":true})", true},
        {"no thermal flag", R"({"dark_logo_supported":true})", false},
        {"a flag as text", R"({"dark_logo_supported":"true","thermal_logo_supported":true})", false},
        {"a colour as number", R"({"primary_color":5,"dark_logo_supported":true,"thermal_logo_supported":true})", false},
        {"a list", R"([])", false},
        {"no JSON", R"({"dark_logo_supported":tr)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto snapshot = ZeltoBrandingAdminSnapshot::decode(QByteArray(c.body));
            EXPECT_TRUE(c.decodes);
            // The accepted bodies leave the colours out or send null, and both give the defaults.
            // The light logo needs no flag in the reply.
            EXPECT_EQ(snapshot.primary(), "#22262a");
            EXPECT_EQ(snapshot.secondary(), "#757d8a");
            EXPECT_TRUE(snapshot.supports(Variant::light));
        } catch (const ZeltoTaxAdminFailure& error) {
            EXPECT_FALSE(c.decodes);
            EXPECT_EQ(error, ZeltoTaxAdminFailure(QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.")));
        }
    }
}

TEST(BrandingAdminWire, ReceiptNeedsOkAndReportsARefusedVariant)
{
    EXPECT_EQ(ZeltoBrandingAdminReceipt::decode(QByteArray(R"({"ok":true})")), (ZeltoBrandingAdminReceipt{true, {}, {}}));
    // One false flag makes the receipt incomplete while ok stays true; the null beside it is
    // accepted. In the next receipt the dark flag is absent, which does not count against
    // completeness.
    const auto partial = ZeltoBrandingAdminReceipt::decode(QByteArray(R"({"ok":true,"dark_logo_saved":false,"thermal_logo_saved":null})"));
    EXPECT_FALSE(partial.complete());
    EXPECT_TRUE(ZeltoBrandingAdminReceipt::decode(QByteArray(R"({"ok":true,"thermal_logo_saved":true})")).complete());
    // In order: ok missing, ok as text, a variant flag as number, and no JSON. Zero is not read as
    // false, so a flag of the wrong type does not pass for a refused variant.
    for (const char* body : {R"({})", R"({"ok":"true"})", R"({"ok":true,"dark_logo_saved":0})", "ok"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ZeltoBrandingAdminReceipt::decode(QByteArray(body)), ZeltoTaxAdminFailure);
    }
}

}  // namespace
