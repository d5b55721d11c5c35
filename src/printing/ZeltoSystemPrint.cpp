/*
 * Prints PDFs through two back ends: ZeltoPDFSystem loads and checks the document, and
 * ZeltoPrintingSystem turns it into a job. The run() that takes bytes opens the document and
 * passes it to the other run(), which makes an Operation from the shared settings and runs it. The
 * settings and the current dialog are program-wide state, so a change to either reaches the jobs
 * made afterwards.
 */
#include "printing/ZeltoSystemPrint.h"

#include <QPdfDocument>

#include "domain/ZeltoError.h"
#include "pdf/ZeltoPDFSystem.h"
#include "printing/ZeltoPrintingSystem.h"

namespace ZeltoSystemPrint {

namespace {

// Holds the panel that setPanel() swaps and makeOperation() hands to each job. It starts out
// empty, which stands for the system's dialog.
Panel& currentPanelSystemPrint()
{
    static Panel panel;
    return panel;
}

}  // namespace

Settings& shared()
{
    static Settings settings;
    return settings;
}

Panel setPanel(Panel panel)
{
    return std::exchange(currentPanelSystemPrint(), std::move(panel));
}

namespace {

const char* const kNoPages = "El documento de impresión no contiene páginas.";

}  // namespace

std::unique_ptr<QPdfDocument> open(const QByteArray& bytes)
{
    const ZeltoPDFSystem& reader = ZeltoPDFSystem::get();
    std::unique_ptr<QPdfDocument> document = reader.load(bytes);
    if (!reader.ready(*document))
        return nullptr;
    return document;
}

std::unique_ptr<Operation> makeOperation(QPdfDocument& document, const Settings& defaults)
{
    if (ZeltoPDFSystem::get().pageCount(document) < 1)
        throw ZeltoError::invalid(QString::fromUtf8(kNoPages));
    return ZeltoPrintingSystem::get().startJob(document, defaults, currentPanelSystemPrint());
}

bool run(QPdfDocument& document, QWidget* parent)
{
    return makeOperation(document, shared())->run(parent);
}

bool run(const QByteArray& bytes, QWidget* parent)
{
    // Without the system's printing nothing prints, whatever the document.
    ZeltoPrintingSystem::get();
    const ZeltoPDFSystem& reader = ZeltoPDFSystem::get();
    // Owned here until the nested run() returns, because the job works on the document by
    // reference.
    const std::unique_ptr<QPdfDocument> document = reader.load(bytes);
    if (!reader.ready(*document)) {
        // The reader refuses a well-formed PDF without pages with no error
        // of its own.
        if (!bytes.isEmpty() && !reader.failed(*document))
            throw ZeltoError::invalid(QString::fromUtf8(kNoPages));
        throw ZeltoError::invalid(QStringLiteral("No se pudo abrir el documento de impresión."));
    }
    return run(*document, parent);
}

QStringList installedPrinters()
{
    return ZeltoPrintingSystem::get().installedPrinters();
}

QString defaultPrinterName()
{
    // find() may give null, so without a printing system the name comes back empty, where
    // installedPrinters() throws.
    const ZeltoPrintingSystem* system = ZeltoPrintingSystem::find();
    return system ? system->defaultPrinter() : QString();
}

QString printerDriver(const QString& name)
{
    const ZeltoPrintingSystem* system = ZeltoPrintingSystem::find();
    return system ? system->printerDriver(name) : QString();
}

}  // namespace ZeltoSystemPrint
