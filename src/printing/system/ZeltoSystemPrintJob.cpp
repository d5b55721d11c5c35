#include "printing/system/ZeltoSystemPrintJob.h"

#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include "domain/ZeltoError.h"

namespace {

// Pages are rasterised at this resolution: sharp on paper, and a Letter page
// stays within a few tens of megabytes.
constexpr int kDotsPerInch = 300;

bool systemPanel(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

std::unique_ptr<ZeltoSystemPrint::Operation> ZeltoSystemPrintJob::start(QPdfDocument& document,
                                                                       const ZeltoSystemPrint::Settings& defaults,
                                                                       ZeltoSystemPrint::Panel panel)
{
    auto job = std::make_unique<ZeltoSystemPrintJob>(document, defaults, std::move(panel));
    if (!job->printer().isValid())
        throw ZeltoError::invalid(QStringLiteral("No se pudo abrir la impresión del sistema."));
    return job;
}

ZeltoSystemPrintJob::ZeltoSystemPrintJob(QPdfDocument& document, const ZeltoSystemPrint::Settings& defaults,
                                         ZeltoSystemPrint::Panel panel)
    : m_document(document), m_panel(std::move(panel)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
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

ZeltoSystemPrintJob::~ZeltoSystemPrintJob() = default;

// The first page's size decides the paper; orientation goes first, so that
// a page wider than high is a landscape sheet of its own size.
void ZeltoSystemPrintJob::applyPaper()
{
    const QSizeF page = m_document.pagePointSize(0);
    const bool landscape = page.height() < page.width();
    const QSizeF portrait(std::min(page.width(), page.height()), std::max(page.width(), page.height()));
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setPageSize(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch));
    m_printer->setFullPage(true);
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

bool ZeltoSystemPrintJob::run(QWidget* parent)
{
    const bool chosen = m_panel ? m_panel(*m_printer, parent) : systemPanel(*m_printer, parent);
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

