// Feeds PDF documents from the service to the program's admission of them
// (ZeltoConnectedDocument::received): the checks on the bytes, then Qt's PDF
// reader in the helper program that the check starts beside this one and
// kills after its time limit. A document is admitted with its bytes
// unchanged or refused with the one message, and no helper outlives its
// check; an admission that never ends is libFuzzer's time-out.
//
// An admitted document is then read here, in this process, as the program's
// preview reads it: it must open, and its first page is drawn. A crash or a
// hang of the reader here is one the program would have. A refused document
// is never read here: the reader may keep busy for ever on it, or on one day
// and not the next (a page tree that lists itself sometimes ends the helper
// early). Qt's reader (PDFium inside libQt6Pdf) is not instrumented; what
// libFuzzer learns from it are the comparisons it makes through the C
// library (memcmp, strcmp, strncmp, strstr), which the address sanitizer's
// interceptors report: with -use_value_profile=1 every byte more of a
// keyword matched is a new feature.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>

#include "ZeltoFuzzInput.h"
#include "ZeltoFuzzLoop.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "domain/ZeltoError.h"
#include "pdf/ZeltoPDFReader.h"

namespace {

ZeltoConnectedDocumentCheckProcess& helper()
{
    // The check's helper and its time limit run on the event loop.
    zeltoFuzzCoreApplication("ZeltoServiceDocumentFuzzer");
    static ZeltoConnectedDocumentCheckProcess* check = [] {
        // Without its helper every document would be refused, and nothing
        // fuzzed.
        if (!QFileInfo(ZeltoConnectedDocumentCheckProcess::besideProgram()).isExecutable()) {
            std::fprintf(stderr, "No helper at %s\n", qPrintable(ZeltoConnectedDocumentCheckProcess::besideProgram()));
            std::abort();
        }
        return new ZeltoConnectedDocumentCheckProcess();
    }();
    return *check;
}

// The reader here, as the preview uses it: whether it opens the document,
// its first page drawn small when it does.
bool readHere(const QByteArray& pdf)
{
    const std::unique_ptr<QPdfDocument> document = ZeltoPDFReader::load(pdf);
    const bool opens = document->status() == QPdfDocument::Status::Ready
        && document->error() == QPdfDocument::Error::None && document->pageCount() > 0;
    if (opens)
        (void)document->render(0, QSize(96, 96));
    return opens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZeltoConnectedDocumentCheckProcess& documents = helper();
    const QByteArray pdf(reinterpret_cast<const char*>(data), qsizetype(size));
    bool admitted = false;
    try {
        const ZeltoConnectedDocument document = receivedDocument(pdf, documents);
        if (document.data != pdf || !document.fileName.endsWith(QStringLiteral(".pdf")))
            std::abort();
        admitted = true;
    } catch (const ZeltoError& error) {
        if (error.description() != QString::fromUtf8(ZeltoConnectedDocument::kUnreadable))
            std::abort();
    }
    if (!documents.findChildren<QProcess*>().isEmpty())
        std::abort();
    if (admitted && !readHere(pdf))
        std::abort();
    return 0;
}
