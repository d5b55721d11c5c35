#include "printing/ZeltoSystemPrint.h"

#include <QBuffer>
#include <QPdfDocument>

#include "domain/ZeltoError.h"
#include "printing/ZeltoPrintingSystem.h"

namespace ZeltoSystemPrint {

namespace {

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

// The bytes handed to the PDF reader, whatever it makes of them.
std::unique_ptr<QPdfDocument> load(const QByteArray& bytes)
{
    auto document = std::make_unique<QPdfDocument>();
    // The document reads from the buffer for as long as it lives.
    auto* buffer = new QBuffer(document.get());
    buffer->setData(bytes);
    if (buffer->open(QIODevice::ReadOnly))
        document->load(buffer);
    return document;
}

}  // namespace

std::unique_ptr<QPdfDocument> open(const QByteArray& bytes)
{
    std::unique_ptr<QPdfDocument> document = load(bytes);
    if (document->status() != QPdfDocument::Status::Ready)
        return nullptr;
    return document;
}

std::unique_ptr<Operation> makeOperation(QPdfDocument& document, const Settings& defaults)
{
    if (document.pageCount() < 1)
        throw ZeltoError::invalid(QString::fromUtf8(kNoPages));
    return ZeltoPrintingSystem::get().startJob(document, defaults, currentPanelSystemPrint());
}

bool run(QPdfDocument& document, QWidget* parent)
{
    return makeOperation(document, shared())->run(parent);
}

bool run(const QByteArray& bytes, QWidget* parent)
{
    const std::unique_ptr<QPdfDocument> document = load(bytes);
    if (document->status() != QPdfDocument::Status::Ready) {
        // The reader refuses a well-formed PDF without pages with no error
        // of its own.
        if (!bytes.isEmpty() && document->error() == QPdfDocument::Error::None)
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
    const ZeltoPrintingSystem* system = ZeltoPrintingSystem::find();
    return system ? system->defaultPrinter() : QString();
}

QString printerDriver(const QString& name)
{
    const ZeltoPrintingSystem* system = ZeltoPrintingSystem::find();
    return system ? system->printerDriver(name) : QString();
}

}  // namespace ZeltoSystemPrint
