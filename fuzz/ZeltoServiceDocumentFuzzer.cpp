// Feeds PDF documents from the service to the program's admission of them
// (ZeltoConnectedDocument::received): the checks on the bytes, then Qt's PDF
// reader in the helper program that the check starts beside this one and
// kills after its time limit. A document is admitted with its bytes
// unchanged or refused with the one message, and no helper outlives its
// check; an admission that never ends is libFuzzer's time-out. Qt's reader
// itself, uninstrumented, runs only in the helper: a crash or a hang there
// is a refused document, which is what the program must make of it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "ZeltoFuzzDocument.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "domain/ZeltoError.h"

namespace {

ZeltoConnectedDocumentCheckProcess& check()
{
    // The check's helper and its time limit run on the event loop.
    static int argc = 1;
    static char name[] = "ZeltoServiceDocumentFuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZeltoConnectedDocumentCheckProcess& documents = check();
    const QByteArray pdf(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ZeltoConnectedDocument document = receivedDocument(pdf, documents);
        if (document.data != pdf || !document.fileName.endsWith(QStringLiteral(".pdf")))
            std::abort();
    } catch (const ZeltoError& error) {
        if (error.description() != QString::fromUtf8(ZeltoConnectedDocument::kUnreadable))
            std::abort();
    }
    if (!documents.findChildren<QProcess*>().isEmpty())
        std::abort();
    return 0;
}
