/*
 * Checks which bytes may become a document, and how its file name, title and id are formed.
 * Samples are made on the spot with QPdfWriter, qpdf and the padding helpers, then built either
 * directly in this process or through the helper program. Every refusal must carry the same
 * message, whichever way was taken, but a cancellation must stay a cancellation.
 */
#include <functional>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "connected/session/ConnectedTestSupport.h"
#include "domain/ZeltoError.h"
#include "support/DocumentChecks.h"
#include "support/PdfTools.h"

namespace {

const QString kRefused = QStringLiteral("Quembino no devolvió un PDF que Zelto pueda abrir.");

// A PDF as the register itself renders one.
QByteArray writtenPDF()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer before the buffer is read; the
        // closing part of a PDF is written only when painting ends.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Remisión"));
    }
    return buffer.data();
}

// `pdf` encrypted by qpdf with a password needed to open it.
QByteArray locked(const QByteArray& pdf)
{
    QTemporaryDir folder;
    QFile plain(folder.filePath("plain.pdf"));
    plain.open(QIODevice::WriteOnly);
    plain.write(pdf);
    // Closing flushes the bytes to disk, so qpdf finds the complete file.
    plain.close();
    // Starting at -1 makes the run count as failed unless runTool reports a zero exit.
    int exitCode = -1;
    // qpdf takes the password for opening first, then the owner's, then the key length in bits.
    runTool("qpdf", {"--encrypt", "clave", "duena", "256", "--", plain.fileName(), folder.filePath("locked.pdf")},
            &exitCode);
    QFile result(folder.filePath("locked.pdf"));
    // Failure is reported as empty bytes, so callers must check the result before using it.
    return exitCode == 0 && result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

}  // namespace

// A PDF the register made is tried here, one from the service by the helper
// program; both ways admit the same documents, and only the second meets
// PDFs that would hang the reader.
TEST(ZeltoConnectedDocument, AdmitsOnlyPDFsThatOpenUnlockedWithPages)
{
    const QByteArray written = writtenPDF();
    const QByteArray lockedCopy = locked(written);
    // Without this stop, a failed encryption would yield empty bytes, which are refused anyway,
    // and the locked row would pass without testing a password.
    ASSERT_TRUE(lockedCopy.startsWith("%PDF-")) << "qpdf did not encrypt the sample";
    const QByteArray largest = paddedPDF(ZeltoConnectedDocument::kLargestPDF);
    // Confirms that the padding hits the limit exactly, so the rows for 24,000,000 and 24,000,001
    // bytes really lie on either side of it.
    ASSERT_EQ(largest.size(), 24'000'000);
    struct Case {
        const char* name;
        QByteArray data;
        bool admitted;
        bool hangsTheReader = false;
    };
    const Case cases[] = {
        {"rendered with QPdfWriter", written, true},
        {"exactly 24,000,000 bytes", largest, true},
        {"24,000,001 bytes", paddedPDF(ZeltoConnectedDocument::kLargestPDF + 1), false},
        {"empty", QByteArray(), false},
        {"locked with a password", lockedCopy, false},
        {"truncated", written.left(written.size() / 3), false},
        {"a single space before the header", " " + written, false},
        {"the header and nothing a reader opens", "%PDF-1.7 broken", false},
        {"without pages", paddedPDF(600, 0), false},
        {"a page tree that lists itself", selfListingPDF(), false, true},
    };
    ZeltoConnectedDocumentCheckProcess check(builtDocumentCheckProgram());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes a way of making the document and checks both outcomes: an admitted one keeps its
        // bytes unchanged, a refused one gives the common message. Exceptions other than
        // ZeltoError are not caught and fail the test.
        const auto expect = [&c](const std::function<ZeltoConnectedDocument()>& make) {
            try {
                const ZeltoConnectedDocument document = make();
                EXPECT_TRUE(c.admitted);
                EXPECT_EQ(document.data, c.data);
            } catch (const ZeltoError& error) {
                EXPECT_FALSE(c.admitted);
                EXPECT_EQ(error.description(), kRefused);
            }
        };
        // Built directly, the self-listing PDF would hang this test process, so that row goes only
        // through the helper.
        if (!c.hangsTheReader)
            expect([&c] { return ZeltoConnectedDocument(c.data, "remision.pdf", "Remisión"); });
        expect([&] {
            return ConnectedTest::await(ZeltoConnectedDocument::received(c.data, "remision.pdf", "Remisión", check));
        });
    }
}

// Cancelled while the helper reads: the caller's cancellation, never the
// refusal a screen would show.
TEST(ZeltoConnectedDocument, ReceivedIsCancelledAsAsked)
{
    ZeltoConnectedDocumentCheckProcess check(builtDocumentCheckProgram());
    ZeltoCancelToken cancel;
    // The self-listing PDF keeps the helper from answering before the cancel below.
    ConnectedTest::Started<ZeltoConnectedDocument> receiving(
        ZeltoConnectedDocument::received(selfListingPDF(), "remision.pdf", "Remisión", check, cancel));
    cancel.cancel();
    EXPECT_THROW(receiving.result(), ZeltoCancelled);
}

TEST(ZeltoConnectedDocument, CleansTheFileNameAndCutsAtWholeCharacters)
{
    const QByteArray pdf = writtenPDF();
    // "é" written as e and a combining accent: one character, two code units.
    const QString combined = QStringLiteral("e\u0301");
    struct Case {
        const char* name;
        QString proposed;
        QString fileName;
    };
    // The extension is removed in any letter case and added back as ".pdf". The cut at 120 counts
    // characters before the extension, so 130 accented letters keep 120 of them, or 240 code
    // units. A sign and the accent on it count as one character and become a single underscore.
    const Case cases[] = {
        {"signs and brackets", "Recibo #A-12 (copia).PDF", "Recibo _A-12 _copia_.pdf"},
        {"inner dots kept", "nota.final.pdf", "nota.final.pdf"},
        {"accented letters kept", QString::fromUtf8("Ñandú 2024"), QString::fromUtf8("Ñandú 2024.pdf")},
        {"empty", "", "comprobante.pdf"},
        {"only dots", "...", "comprobante.pdf"},
        {"only the extension", ".pdf", "pdf.pdf"},
        {"path separators", "a/b\\c:d", "a_b_c_d.pdf"},
        {"300 letters", QString(300, 'a'), QString(120, 'a') + ".pdf"},
        {"combined accents past the cut", combined.repeated(130), combined.repeated(120) + ".pdf"},
        {"a sign with an accent on it", QStringLiteral("a#\u0301b"), "a_b.pdf"},
        {"digits of other scripts", QString::fromUtf8("Factura ٣٤"), QString::fromUtf8("Factura ٣٤.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedDocument(pdf, c.proposed, "Remisión").fileName, c.fileName);
    }
}

TEST(ZeltoConnectedDocument, TitleAndIdentity)
{
    const QByteArray pdf = writtenPDF();
    const QString combined = QStringLiteral("e\u0301");
    // Only an empty title gets the default; one made of spaces is kept as given.
    EXPECT_EQ(ZeltoConnectedDocument(pdf, "a", "").title, "Comprobante");
    EXPECT_EQ(ZeltoConnectedDocument(pdf, "a", "   ").title, "   ");
    // Titles are cut at 200 whole characters, here 400 code units, so no letter loses its accent.
    EXPECT_EQ(ZeltoConnectedDocument(pdf, "a", combined.repeated(250)).title, combined.repeated(200));
    EXPECT_EQ(ZeltoConnectedDocument(pdf, "nota.pdf", "t").suggestedName(), "nota");
    // Bytes, name and title are the same on both sides, so the id belongs to each construction and
    // can't be used to find equal content.
    EXPECT_NE(ZeltoConnectedDocument(pdf, "a", "t").id, ZeltoConnectedDocument(pdf, "a", "t").id);
}
