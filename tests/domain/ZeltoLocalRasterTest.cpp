/*
 * Feeds pictures, built byte by byte or encoded for real, to the gate that accepts local
 * photographs, through its three ways in: a file, raw bytes and a data URL. Most pictures are bare
 * headers, enough to state a format, a size and a frame count at the exact edge of a limit.
 * Refusals are told apart by message, so a bad picture and a failed read do not count as the same
 * outcome. One test imports a file while a child process keeps changing its length, and the last
 * passes the bundled sample pictures through the same gate.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "domain/ZeltoLocalRaster.h"
#include "domain/ZeltoSamplePictures.h"
#include "platform/ZeltoFiles.h"
#include "support/TestChild.h"
#include "support/TestPictures.h"

namespace {

using ZeltoLocalRaster::Format;
using namespace TestPictures;

// importOutcome returns the error's text, so comparing with this sentence separates a refused
// picture from a file error, which shows up as an errno name.
const QString kRefused = QStringLiteral("Elige una fotografía PNG, JPEG o WebP válida de hasta 2 MB.");

// Lowest byte first: 0x1234 with a count of 4 gives 34 12 00 00. A count of 3 writes the 24-bit
// fields of WebP. The count must not exceed 4, because shifting a 32-bit value by 32 or more is
// undefined.
QByteArray littleEndian(uint32_t value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(value >> (8 * i)));
    return bytes;
}

// A real PNG grown to exactly `size` bytes with a comment chunk before its
// pixels.
QByteArray pngOfSize(qsizetype size)
{
    const QByteArray small = encoded(picture(4, 3), "png");
    // The PNG signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, checksum
    // 4. IHDR has to stay first, so the comment goes right after it.
    const qsizetype afterHeader = 8 + 25;
    // The added chunk costs 12 bytes besides its data, for length, type and checksum.
    const qsizetype padding = size - small.size() - 12;
    // The 8 takes in the literal's closing NUL, which tEXt needs between keyword and text. The
    // size asked for must therefore exceed the small picture by at least 20 bytes.
    const QByteArray comment = QByteArray("Comment", 8) + QByteArray(padding - 8, 'x');
    QByteArray file = small.left(afterHeader) + pngChunk("tEXt", comment) + small.mid(afterHeader);
    EXPECT_EQ(file.size(), size);
    return file;
}

// Start marker, JFIF segment, baseline frame header and end marker, with no scan data: enough to
// read the sides, but there are no pixels to decode.
QByteArray jpegHeaders(uint32_t width, uint32_t height)
{
    QByteArray file("\xFF\xD8", 2);
    file += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    QByteArray frame("\xFF\xC0\x00\x11\x08", 5);
    // JPEG stores the height before the width, high byte first: 8'193 is 0x2001 and becomes 20 01.
    // Sides above 65'535 would lose their upper bits.
    frame.append(char(height >> 8)).append(char(height)).append(char(width >> 8)).append(char(width));
    frame += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return file + frame + QByteArray("\xFF\xD9", 2);
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size leaves out its own 8-byte header but counts the four letters "WEBP", hence the
    // 4.
    return QByteArray("RIFF") + littleEndian(uint32_t(chunks.size() + 4), 4) + QByteArray("WEBP") + chunks;
}

QByteArray webpChunk(const char* type, const QByteArray& data)
{
    // The size field holds the length without padding, while chunks start at even offsets. Five
    // bytes of data are announced as 5 but fill 6, so the chunk takes 14 bytes in all.
    QByteArray chunk = QByteArray(type, 4) + littleEndian(uint32_t(data.size()), 4) + data;
    if (data.size() % 2)
        chunk.append('\0');
    return chunk;
}

// A lossless picture's headers.
QByteArray webpLossless(uint32_t width, uint32_t height)
{
    // Both sides are stored less one in 14 bits each, so they must lie between 1 and 16'384. A
    // side of 0 would wrap around and spill into the other bits.
    const uint32_t bits = (width - 1) | ((height - 1) << 14);
    return riff(webpChunk("VP8L", QByteArray(1, char(0x2F)) + littleEndian(bits, 4)));
}

// The extended header with `frames` animation frames (none: a still
// picture).
QByteArray webpExtended(uint32_t width, uint32_t height, std::optional<int> frames)
{
    // Bit 0x02 marks an animation. Three reserved bytes follow, then the canvas sides, each less
    // one in 24 bits.
    const QByteArray header =
        QByteArray(1, char(frames ? 0x02 : 0x00)) + QByteArray(3, '\0') + littleEndian(width - 1, 3)
        + littleEndian(height - 1, 3);
    QByteArray chunks = webpChunk("VP8X", header);
    if (frames) {
        chunks += webpChunk("ANIM", QByteArray(6, '\0'));
        // Each ANMF chunk holds a 16-byte frame header followed by a nested image chunk, so the
        // frame count is the number of ANMF chunks.
        for (int i = 0; i < *frames; ++i)
            chunks += webpChunk("ANMF", QByteArray(16, '\0') + webpChunk("VP8L", QByteArray(5, '\0')));
    } else {
        // Zero bits here mean a 1×1 image, whatever canvas the VP8X header declares. A size
        // refused in this form is thus refused because of the extended header.
        chunks += webpChunk("VP8L", QByteArray(1, char(0x2F)) + littleEndian(0, 4));
    }
    return riff(chunks);
}

// WebP comes in its extended form here; the lossless form has separate checks in the size test.
QByteArray headersOf(Format format, uint32_t width, uint32_t height)
{
    switch (format) {
    case Format::png:
        return pngHeaders(width, height);
    case Format::jpeg:
        return jpegHeaders(width, height);
    case Format::webp:
        break;
    }
    return webpExtended(width, height, std::nullopt);
}

class ZeltoLocalRasterTest : public ::testing::Test {
protected:
    QTemporaryDir folder;

    // The local QFile closes and flushes as the function returns, so the bytes are on disk before
    // the caller uses the path.
    QString write(const char* name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The import's refusal message, "(aceptada)" or the file error's name.
    static QString importOutcome(const QString& path)
    {
        try {
            ZeltoLocalRaster::importFile(path);
            return QStringLiteral("(aceptada)");
        } catch (const ZeltoError& error) {
            // A ZeltoError carries the sentence shown to a person, whereas a ZeltoFileError is
            // reduced to its errno name below. Exceptions of other types are not caught and fail
            // the test.
            return error.description();
        } catch (const ZeltoFileError& error) {
            return QString::fromStdString(error.errnoName());
        }
    }
};

TEST_F(ZeltoLocalRasterTest, ImportTakesUpToTwoMebibytesOfOnePictureWhateverTheName)
{
    const QByteArray largest = pngOfSize(ZeltoLocalRaster::kMaxBytes);
    // Proves first that the gate takes these bytes, so a failure just below points to the reading
    // of the file.
    ASSERT_TRUE(ZeltoLocalRaster::raster(largest));
    const ZeltoLocalRaster::File file = ZeltoLocalRaster::importFile(write("foto.jpg", largest));
    // The file is called foto.jpg, so the format can only have come from its bytes.
    EXPECT_EQ(file.format, Format::png);
    EXPECT_EQ(file.data, largest);

    ::symlink(write("real.png", encoded(picture(4, 3), "png")).toLocal8Bit().constData(),
              folder.filePath(QStringLiteral("link.png")).toLocal8Bit().constData());
    QDir(folder.path()).mkdir(QStringLiteral("carpeta.png"));
    struct Case {
        const char* name;
        QString path;
        QString outcome;
    };
    // The files are written while this array is initialised, before the first import.
    // "ausente.png" is never written, which yields ENOENT, and the link points to a picture that
    // would pass, so ELOOP is due to the link itself.
    const Case cases[] = {
        {"one byte over", write("grande.png", pngOfSize(ZeltoLocalRaster::kMaxBytes + 1)), kRefused},
        {"empty", write("vacia.png", {}), kRefused},
        {"a folder", folder.filePath(QStringLiteral("carpeta.png")), kRefused},
        {"a GIF named .png", write("gif.png", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)), kRefused},
        {"a TGA named .png",
         write("tga.png", QByteArray("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x18\x00"
                                     "\x00\x00\xFF",
                                     21)),
         kRefused},
        {"an SVG named .png",
         write("svg.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"), kRefused},
        {"a two-frame APNG", write("animada.png", pngHeaders(4, 4, 2)), kRefused},
        {"a one-frame APNG", write("un-cuadro.png", pngHeaders(4, 4, 1)), QStringLiteral("(aceptada)")},
        {"a two-frame WebP", write("animada.webp", webpExtended(4, 4, 2)), kRefused},
        {"a one-frame WebP", write("un-cuadro.webp", webpExtended(4, 4, 1)), QStringLiteral("(aceptada)")},
        {"a real JPEG", write("foto.jpeg", encoded(picture(40, 30), "jpeg")), QStringLiteral("(aceptada)")},
        {"gone before the read", folder.filePath(QStringLiteral("ausente.png")), QStringLiteral("ENOENT")},
        {"a link is not followed", folder.filePath(QStringLiteral("link.png")), QStringLiteral("ELOOP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importOutcome(c.path), c.outcome);
    }
}

TEST_F(ZeltoLocalRasterTest, SidesAndPixelCountAreBoundedInEveryFormat)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        bool accepted;
    };
    // The pixel count decides even when both sides fit: 8'192 × 2'929 is 23'994'368 and passes,
    // 8'192 × 2'930 is 24'002'560 and does not. The thin 8'193 × 1 pictures have few pixels and
    // fail on the side limit alone.
    const Case cases[] = {
        // 4 899 × 4 899 is 24 000 201 pixels: one square side fewer fits.
        {8'192, 2'929, true},  {8'192, 2'930, false}, {4'898, 4'898, true}, {4'899, 4'899, false},
        {8'193, 1, false},     {1, 8'193, false},     {1, 1, true},
    };
    for (const Format format : {Format::png, Format::jpeg, Format::webp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << rawValue(format) << " " << c.width << "×" << c.height);
            const std::optional<ZeltoLocalRaster::File> file =
                ZeltoLocalRaster::raster(headersOf(format, c.width, c.height));
            EXPECT_EQ(file.has_value(), c.accepted);
            if (file) {
                EXPECT_EQ(file->format, format);
            }
        }
    }
    // The loop covers WebP through its extended header only, so the same edge is tried on the
    // lossless header, which packs its sides differently.
    EXPECT_TRUE(ZeltoLocalRaster::raster(webpLossless(8'192, 2'929)));
    EXPECT_FALSE(ZeltoLocalRaster::raster(webpLossless(8'192, 2'930)));
    EXPECT_FALSE(ZeltoLocalRaster::raster(pngHeaders(0, 10)));
    EXPECT_FALSE(ZeltoLocalRaster::raster(jpegHeaders(10, 0)));
    // The expected format must be the one the bytes carry.
    EXPECT_FALSE(ZeltoLocalRaster::raster(pngHeaders(4, 4), Format::jpeg));
    // A header whose checksum is wrong is no PNG.
    QByteArray damaged = pngHeaders(4, 4);
    // Offset 29 is the first checksum byte of IHDR (8 + 4 + 4 + 13), so the sides stay intact and
    // only the checksum disagrees.
    damaged[29] = char(damaged[29] ^ 1);
    EXPECT_FALSE(ZeltoLocalRaster::raster(damaged));
    // Cut inside its headers.
    EXPECT_FALSE(ZeltoLocalRaster::raster(pngHeaders(4, 4).left(30)));
    // The first 20 bytes are the start marker and the JFIF segment. Keeping 24 leaves the frame's
    // marker and length but cuts before the sides.
    EXPECT_FALSE(ZeltoLocalRaster::raster(jpegHeaders(4, 4).left(24)));
}

TEST_F(ZeltoLocalRasterTest, DataURLsAcceptOnlyTheCanonicalFormOfTheirOwnFormat)
{
    const QByteArray png = encoded(picture(4, 3), "png");
    const QByteArray jpeg = encoded(picture(4, 3), "jpeg");
    // Four bytes: Base64 ends in "==", whose last character may carry bits.
    const QString padded = QString::fromLatin1(pngHeaders(2, 2).toBase64());
    ASSERT_TRUE(padded.endsWith(QStringLiteral("==")));
    // The character before the padding holds four unused bits; one set.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString strayBits = padded;
    const qsizetype last = strayBits.size() - 3;
    // The unused bits are zero in the proper encoding, so setting the lowest one always picks
    // another letter. A lenient decoder would still return the same bytes, which is why the text
    // itself has to be checked.
    strayBits[last] = alphabet.at(alphabet.indexOf(strayBits.at(last)) | 1);
    const QString payload = QString::fromLatin1(png.toBase64());
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    // The subtype must be the exact name of the format found in the bytes: "jpg" fails even with a
    // JPEG inside. The longest text that passes encodes 2'097'152 bytes in 2'796'204 characters,
    // and the run of 2'796'205 letters is one longer than that.
    const Case cases[] = {
        {"png", dataURL("png", png), true},
        {"jpeg", dataURL("jpeg", jpeg), true},
        {"subtype jpg", dataURL("jpg", jpeg), false},
        {"subtype in capitals", dataURL("PNG", png), false},
        {"png subtype with a JPEG payload", dataURL("jpeg", png), false},
        {"not base64", QStringLiteral("data:image/png,") + payload, false},
        {"no comma", QStringLiteral("data:image/png;base64"), false},
        {"other prefix", QStringLiteral("data:text/png;base64,") + payload, false},
        {"a line break in the payload",
         QStringLiteral("data:image/png;base64,") + payload.left(8) + u'\n' + payload.mid(8), false},
        {"padding left out", QStringLiteral("data:image/png;base64,") + padded.chopped(2), false},
        {"stray bits in the last character", QStringLiteral("data:image/png;base64,") + strayBits, false},
        {"2 796 205 characters", QStringLiteral("data:image/png;base64,") + QString(2'796'205, u'A'), false},
        {"the largest picture",
         QStringLiteral("data:image/png;base64,")
             + QString::fromLatin1(pngOfSize(ZeltoLocalRaster::kMaxBytes).toBase64()),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoLocalRaster::dataURL(c.text).has_value(), c.accepted);
    }
    // decode takes the bare Base64 payload with the format given apart, without the "data:"
    // prefix.
    EXPECT_EQ(ZeltoLocalRaster::decode(Format::png, padded)->data, pngHeaders(2, 2));

    // Every accepted picture reads back from its own text.
    for (const QByteArray& bytes : {png, jpeg, webpLossless(3, 3)}) {
        const std::optional<ZeltoLocalRaster::File> file = ZeltoLocalRaster::raster(bytes);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->inlineText().startsWith(QStringLiteral("data:") + ZeltoLocalRaster::mime(file->format)
                                                  + QStringLiteral(";base64,")));
        // Compares the whole file, so writing a picture as text and reading it back must keep its
        // format and its bytes.
        EXPECT_EQ(ZeltoLocalRaster::dataURL(file->inlineText()), file);
    }
}

}  // namespace

// Rewrites and cuts the picture at `arguments[0]` in place, forever, until
// killed.
ZELTO_TEST_CHILD(truncateForever)
{
    QFile file(arguments.at(0));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray whole = file.readAll();
    // Opened without O_TRUNC, so the picture is still whole when the loop starts.
    const int fd = ::open(arguments.at(0).toLocal8Bit().constData(), O_WRONLY);
    // An empty picture would also make the remainder in the loop divide by zero.
    if (fd < 0 || whole.isEmpty())
        return 1;
    ::write(STDOUT_FILENO, "go\n", 3);
    // Each round restores the full picture and then cuts it to a varying length. For 1'500'000
    // bytes, round 0 empties the file, round 1 leaves 7'919 and round 190 wraps to 4'610. The
    // counter is unsigned, so its overflow is well defined.
    for (uint32_t round = 0;; ++round) {
        (void)::pwrite(fd, whole.constData(), size_t(whole.size()), 0);
        (void)::ftruncate(fd, off_t(round * 7919u % uint32_t(whole.size())));
    }
}

namespace {

TEST_F(ZeltoLocalRasterTest, AFileCutShortWhileItIsImportedNeverCrashesTheImport)
{
    // Below the size limit even when whole, so no refusal here can come from the file being too
    // large.
    const QByteArray whole = pngOfSize(1'500'000);
    const QString path = write("cambiante.png", whole);
    QProcess child;
    TestChild::start(child, QStringLiteral("truncateForever"), {path});
    // Waits for the child's "go", sent just before its loop; without it the imports could finish
    // before the first cut.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    // Each import sees the file at some length: accepted or refused with the
    // photo message, never a crash, never another error.
    for (int round = 0; round < 300; ++round) {
        const QString outcome = importOutcome(path);
        ASSERT_TRUE(outcome == kRefused || outcome == QStringLiteral("(aceptada)")) << outcome.toStdString();
    }
    // Killing alone does not wait: the child must be gone before the fixture removes the folder it
    // writes in.
    child.kill();
    child.waitForFinished();
}

}  // namespace

namespace {

TEST(ZeltoSamplePicturesTest, OnlyTheSixNamesHavePicturesAndEachPassesTheGateAsAPng)
{
    for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll) {
        const QString name = QLatin1String(sample.name);
        // Asks for PNG explicitly, so a sample stored in another accepted format would fail too.
        const std::optional<ZeltoLocalRaster::File> file =
            ZeltoLocalRaster::raster(ZeltoSamplePictures::bytes(name), Format::png);
        EXPECT_TRUE(file) << sample.name;
    }
    // Anything else is no picture, however close to a name or a path it is.
    for (const char* text : {"", "Americano", "americano.png", ":/samples/americano.png", "/etc/passwd", "../agua"})
        EXPECT_TRUE(ZeltoSamplePictures::bytes(QString::fromLatin1(text)).isEmpty()) << text;
}

}  // namespace
