/*
 * Puts real files in a temporary folder and runs them through ZeltoConnectedProof::read, which
 * returns an upload body ready to send or throws a ZeltoError with the cashier's message. The
 * tests cover which paths and sizes are accepted, that the body no longer depends on the file once
 * read, and that the type follows the content. Helpers build data of an exact size and cut the
 * carried bytes back out of the body for comparison. The pipe case needs a POSIX system.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedProof.h"
#include "connected/sale/checkout/ZeltoConnectedProofChooser.h"
#include "domain/ZeltoError.h"

namespace {

// Also the answer for a folder, a pipe, a link or a missing path, which are refused before their
// content matters. The other message is for a file of valid size whose content is not recognised.
const QString kSize = QStringLiteral("Elige un comprobante de hasta 8 MB.");
const QString kType = QStringLiteral("Selecciona un comprobante PDF, JPEG, PNG, WebP, GIF o AVIF válido de hasta 8 MB.");

// PDF data of exactly `size` bytes.
QByteArray pdfOf(qsizetype size)
{
    // The header takes 9 bytes, so size must be at least 9; for 1,000 the filler is 991.
    QByteArray data = "%PDF-1.4\n";
    data.append(QByteArray(size - data.size(), 'x'));
    return data;
}

void write(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    // A failed ASSERT leaves only this function, and the calling test carries on. The file is
    // closed on return, so a read that follows sees all the data.
    ASSERT_TRUE(file.open(mode));
    file.write(data);
}

// What the upload carries between its part's head and its closing boundary.
QByteArray carried(const ZeltoConnectedTransferAttachment& attachment)
{
    // The first blank line ends the part's headers, and the 4 skips the blank line itself. The end
    // is searched from the back, so file bytes that resemble a boundary do not cut the result
    // short.
    const qsizetype start = attachment.body.indexOf("\r\n\r\n") + 4;
    const qsizetype end = attachment.body.lastIndexOf("\r\n--");
    return attachment.body.mid(start, end - start);
}

// A chooser that answers with a path, as the cashier would.
class GivenPath final : public ZeltoConnectedProofChooser {
public:
    explicit GivenPath(QString path) : m_path(std::move(path)) {}
    std::optional<QString> choose(QWidget*) override { return m_path; }

private:
    QString m_path;
};

}  // namespace

TEST(ZeltoConnectedProof, OnlyARegularFileOfOneByteTo8MB)
{
    QTemporaryDir folder;
    const QString largest = folder.filePath("largest.pdf");
    // 8 x 1024 x 1024 bytes, the last size accepted; the next file is one byte larger.
    write(largest, pdfOf(8'388'608));
    const QString over = folder.filePath("over.pdf");
    write(over, pdfOf(8'388'609));
    const QString empty = folder.filePath("empty.pdf");
    write(empty, {});
    const QString subfolder = folder.filePath("carpeta.pdf");
    ASSERT_TRUE(QDir().mkdir(subfolder));
    // A pipe nobody writes to: waiting for it would freeze the register.
    const QString pipe = folder.filePath("tuberia.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = folder.filePath("enlace.pdf");
    // Points at the file that is accepted under its own path, so the refusal can only be due to
    // the link.
    ASSERT_TRUE(QFile::link(largest, link));
    const QString text = folder.filePath("notas.pdf");
    write(text, "solo texto");

    struct Case {
        const char* name;
        QString path;
        QString failure;
    };
    const Case cases[] = {
        {"8,388,608 bytes", largest, ""},
        {"8,388,609 bytes", over, kSize},
        {"empty", empty, kSize},
        {"a folder", subfolder, kSize},
        {"a FIFO", pipe, kSize},
        {"a link", link, kSize},
        {"missing", folder.filePath("nada.pdf"), kSize},
        {"text named .pdf", text, kType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const ZeltoConnectedProof proof = ZeltoConnectedProof::read(GivenPath(c.path).choose(nullptr).value());
            EXPECT_EQ(c.failure, "");
            // The size and name are fixed because only the largest file gets this far.
            EXPECT_EQ(carried(proof.attachment).size(), 8'388'608);
            EXPECT_EQ(proof.fileName, "largest.pdf");
        } catch (const ZeltoError& error) {
            EXPECT_EQ(error.description(), c.failure);
        }
    }
}

TEST(ZeltoConnectedProof, UploadsTheBytesCheckedWhateverHappensToTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("recibo.pdf");
    const QByteArray checked = pdfOf(1'000);
    write(path, checked);
    const ZeltoConnectedProof proof = ZeltoConnectedProof::read(path);
    // Grown past the limit, then replaced by something else entirely.
    write(path, QByteArray(9'000'000, 'y'), QIODevice::Append);
    EXPECT_EQ(carried(proof.attachment), checked);
    // Removed first so that the path holds a new file, not the old one rewritten.
    ASSERT_TRUE(QFile::remove(path));
    write(path, "GIF89a otra cosa");
    EXPECT_EQ(carried(proof.attachment), checked);
}

TEST(ZeltoConnectedProof, TheTypeComesFromTheContent)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray data;
        QByteArray part;
    };
    // The WebP and AVIF rows give their lengths, 16 and 17, because a zero byte would otherwise
    // end the literal early. The AVIF literal is split so that the f of "ftyp" is not read as part
    // of the hex escape.
    const Case cases[] = {
        {"PNG named .pdf", "\x89PNG\r\n\x1A\n rest", "filename=\"comprobante.png\"\r\nContent-Type: image/png"},
        {"JPEG", "\xFF\xD8\xFF\xE0 rest", "filename=\"comprobante.jpg\"\r\nContent-Type: image/jpeg"},
        {"GIF", "GIF87a rest", "filename=\"comprobante.gif\"\r\nContent-Type: image/gif"},
        {"WebP", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "filename=\"comprobante.webp\"\r\nContent-Type: image/webp"},
        {"AVIF", QByteArray("\0\0\0\x1C" "ftypavif rest", 17), "filename=\"comprobante.avif\"\r\nContent-Type: image/avif"},
        {"PDF named .png", "%PDF-1.7 rest", "filename=\"comprobante.pdf\"\r\nContent-Type: application/pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath("recibo.pdf");
        // Every row reuses one path, and opening for writing empties it first, so the name stays
        // constant while the content changes.
        write(path, c.data);
        EXPECT_TRUE(ZeltoConnectedProof::read(path).attachment.body.contains(c.part));
    }
    // Fixes the order of the first four types only; what follows them is not compared.
    EXPECT_EQ(ZeltoConnectedProofDialog::attachmentTypes().mid(0, 4),
              QStringList({"application/pdf", "image/jpeg", "image/png", "image/gif"}));
}
