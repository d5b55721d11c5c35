#include "printing/ZeltoSystemPrint.h"

#include <cmath>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include "domain/ZeltoError.h"

namespace ZeltoSystemPrint {

namespace {

// Pages are rasterised at this resolution: sharp on paper, and a Letter page
// stays within a few tens of megabytes.
constexpr int kDotsPerInch = 300;

bool systemPanelSystemPrint(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    return dialog.exec() == QDialog::Accepted;
}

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

Operation::Operation(QPdfDocument& document, const Settings& defaults)
    : m_document(document), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // A copy of the shared settings: what the job and its dialog change stays
    // with the job.
    if (!defaults.printerName.isEmpty())
        m_printer->setPrinterName(defaults.printerName);
    m_printer->setPageLayout(defaults.pageLayout);
    m_printer->setCopyCount(std::max(defaults.copies, 1));
    m_printer->setResolution(kDotsPerInch);
    applyPaper();
}

Operation::~Operation() = default;

// The first page's size decides the paper; orientation goes first, so that
// a page wider than high is a landscape sheet of its own size.
void Operation::applyPaper()
{
    const QSizeF page = m_document.pagePointSize(0);
    const bool landscape = page.height() < page.width();
    const QSizeF portrait(std::min(page.width(), page.height()), std::max(page.width(), page.height()));
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setPageSize(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch));
    m_printer->setFullPage(true);
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

bool Operation::run(QWidget* parent)
{
    const Panel& panel = currentPanelSystemPrint();
    const bool chosen = panel ? panel(*m_printer, parent) : systemPanelSystemPrint(*m_printer, parent);
    if (!chosen)
        return false;
    // The dialog chooses where and how many; the paper stays the document's.
    applyPaper();
    QPainter painter;
    if (!painter.begin(m_printer.get()))
        return false;
    const double dotsPerPoint = m_printer->resolution() / 72.0;
    for (int index = 0; index < m_document.pageCount(); ++index) {
        if (index > 0 && !m_printer->newPage())
            return false;
        // Every page at its own size from the corner, never scaled to fit.
        const QSizeF points = m_document.pagePointSize(index);
        const QSize dots(int(std::ceil(points.width() * dotsPerPoint)), int(std::ceil(points.height() * dotsPerPoint)));
        const QImage image = m_document.render(index, dots);
        if (image.isNull())
            return false;
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(dots)), image);
    }
    return painter.end();
}

std::unique_ptr<Operation> makeOperation(QPdfDocument& document, const Settings& defaults)
{
    if (document.pageCount() < 1)
        throw ZeltoError::invalid(QString::fromUtf8(kNoPages));
    auto operation = std::make_unique<Operation>(document, defaults);
    if (!operation->printer().isValid())
        throw ZeltoError::invalid(QStringLiteral("No se pudo abrir la impresión del sistema."));
    return operation;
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

}  // namespace ZeltoSystemPrint
