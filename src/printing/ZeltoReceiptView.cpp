/*
 * Shows one sale's receipt: its state and total, a PDF preview, and buttons to save it, print it
 * or send a thermal ticket. The constructor builds the widgets and then renders the PDF; a printer
 * change that alters the configuration renders it again. What happened is kept as a preview, a
 * failure and a ticket outcome, and refresh() turns these into pages, texts and button states.
 * Tickets, automatic or requested, go out through the deliver coroutine, which may outlive the
 * widget.
 */
#include "printing/ZeltoReceiptView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "printing/ZeltoPDFPreview.h"
#include "printing/ZeltoPrintJournal.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "printing/ZeltoReceiptPDF.h"
#include "printing/ZeltoSystemPrint.h"
#include "printing/ZeltoThermalTicket.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

namespace {

using ZeltoOperationWidgets::failureText;

QWidget* labelledRow(const QString& title, const QString& value, QWidget* parent)
{
    QLabel* valueLabel = nullptr;
    QWidget* row = ZeltoOperationWidgets::amountRow(title, value, parent, nullptr, &valueLabel);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return row;
}

}  // namespace

// The widgets must all exist before prepareReceipt runs, because it and refresh() use the preview,
// the labels and the buttons. The printer is held by reference and not owned, so it must outlive
// this widget.
ZeltoReceiptView::ZeltoReceiptView(ZeltoSale sale, bool afterCheckout, ZeltoThermalPrinter& printer, bool uiTesting,
                                   QWidget* parent)
    : QWidget(parent), m_sale(std::move(sale)), m_afterCheckout(afterCheckout), m_printer(printer),
      m_uiTesting(uiTesting)
{
    setObjectName(QStringLiteral("zelto-receipt"));
    setFixedWidth(610);
    setMinimumHeight(550);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    // Heading: what happened to the sale, its folio, its total.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* symbol = new QLabel(this);
    const bool canceled = m_sale.isCanceled();
    symbol->setPixmap(style()
                          ->standardIcon(canceled ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton)
                          .pixmap(18, 18));
    titleRow->addWidget(symbol);
    auto* title = new QLabel(canceled ? QStringLiteral("Venta cancelada") : QStringLiteral("Venta registrada"), this);
    ZeltoAccessibility::identify(title, QStringLiteral("sale-recorded"), title->text());
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    title->setStyleSheet(canceled ? QString() : QStringLiteral("color: #248a3d;"));
    if (canceled)
        title->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    auto* subtitle = ZeltoOperationWidgets::secondaryLine(
        m_sale.order.folio() + QStringLiteral(" · ") + m_sale.businessName.value_or(QStringLiteral("Demostración")),
        this);
    subtitle->setObjectName(QStringLiteral("sale-recorded-subtitle"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* total = new QLabel(ZeltoMoney::formatted(m_sale.totals.totalCents()), this);
    total->setObjectName(QStringLiteral("sale-recorded-total"));
    total->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title, QFont::DemiBold));
    header->addWidget(total, 0, Qt::AlignTop);
    column->addLayout(header);

    if (m_sale.cancellation)
        column->addWidget(labelledRow(QStringLiteral("Motivo de cancelación"), m_sale.cancellation->reason, this));

    // The document: its preview, why there is none, or a wait.
    m_document = new QStackedWidget(this);
    // Small enough that the sheet, with its rows below the document, fits a
    // window at its minimum size; the preview scrolls and grows with room.
    m_document->setMinimumHeight(240);
    m_previewView = new ZeltoPDFPreview(QStringLiteral("Comprobante"), nullptr, m_document);
    m_previewView->setObjectName(QStringLiteral("receipt-preview"));
    m_document->addWidget(m_previewView);
    m_unavailablePage = new QWidget(m_document);
    m_unavailablePage->setObjectName(QStringLiteral("receipt-unavailable"));
    auto* unavailable = new QVBoxLayout(m_unavailablePage);
    unavailable->addStretch(1);
    QLabel* unavailableTitle = ZeltoOperationWidgets::heading(QStringLiteral("Comprobante no disponible"),
                                                              ZeltoOperationWidgets::TextSize::title2, m_unavailablePage);
    unavailableTitle->setAlignment(Qt::AlignCenter);
    unavailable->addWidget(unavailableTitle);
    m_unavailable = ZeltoOperationWidgets::secondary(QString(), m_unavailablePage);
    m_unavailable->setAlignment(Qt::AlignCenter);
    unavailable->addWidget(m_unavailable);
    unavailable->addStretch(1);
    m_document->addWidget(m_unavailablePage);
    m_loading = new ZeltoCenteredLoading(QStringLiteral("Preparando comprobante…"), m_document);
    m_document->addWidget(m_loading);
    // Only the starting page: prepareReceipt, called at the end of this constructor, leaves either
    // a preview or a failure to switch to.
    m_document->setCurrentWidget(m_loading);
    column->addWidget(m_document, 1);

    // In cents: a change of 1450 gets a row, while 0, an exact payment, gets none.
    const int64_t change = m_sale.payment.changeCents();
    if (change >= 1)
        column->addWidget(labelledRow(QStringLiteral("Cambio"), ZeltoMoney::formatted(change), this));

    m_failureLine = ZeltoOperationWidgets::failureLabel(this);
    m_failureLine->setObjectName(QStringLiteral("receipt-failure"));
    column->addWidget(m_failureLine);
    m_ticketResult = ZeltoPrintingWidgets::resultLabel(this);
    ZeltoAccessibility::identify(m_ticketResult, QStringLiteral("thermal-receipt-result"));
    column->addWidget(m_ticketResult);

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("Guardar PDF"), this);
    m_save->setObjectName(QStringLiteral("receipt-save"));
    m_save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Push buttons in a dialog are auto-default unless told otherwise; the output buttons opt out
    // so that Enter does not save or print by becoming the default action.
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &ZeltoReceiptView::saveReceipt);
    buttons->addWidget(m_save);
    const QIcon printerIcon = ZeltoPrintingWidgets::printerIcon(palette().color(QPalette::ButtonText));
    m_ticket = new QPushButton(printerIcon, QStringLiteral("Imprimir ticket"), this);
    ZeltoAccessibility::identify(m_ticket, QStringLiteral("thermal-print-receipt"), m_ticket->text());
    m_ticket->setAutoDefault(false);
    connect(m_ticket, &QPushButton::clicked, this, &ZeltoReceiptView::requestTicket);
    buttons->addWidget(m_ticket);
    m_print = new QPushButton(printerIcon, QStringLiteral("Imprimir"), this);
    m_print->setObjectName(QStringLiteral("receipt-print"));
    m_print->setAutoDefault(false);
    connect(m_print, &QPushButton::clicked, this, &ZeltoReceiptView::printReceipt);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    auto* done = ZeltoOperationWidgets::prominentButton(QStringLiteral("Listo"), this);
    done->setObjectName(QStringLiteral("receipt-done"));
    ZeltoRegisterStyle::makeProminent(done);
    connect(done, &QPushButton::clicked, this, [this] {
        // The sheet holding the receipt closes, whichever it is.
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->accept();
        else
            window()->close();
    });
    buttons->addWidget(done);
    column->addLayout(buttons);
    // Shown, the receipt has the keys on "Listo", the next sale's way.
    ZeltoTabOrder::openOn(done);

    connect(&m_printer, &ZeltoThermalPrinter::changed, this, &ZeltoReceiptView::followPrinter);
    prepareReceipt();
    refresh();
}

// Members are destroyed before the QWidget base deletes its children, so without this the preview
// widget would still point at the document after m_preview had freed it.
ZeltoReceiptView::~ZeltoReceiptView()
{
    // The preview lets go of the document before it goes.
    m_previewView->show(nullptr);
}

// Passes false for afterCheckout, so a receipt opened this way does not print automatically. The
// dialog is returned without being shown.
QDialog* ZeltoReceiptView::sheet(const ZeltoSale& sale, ZeltoThermalPrinter& printer, bool uiTesting, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("zelto-receipt-sheet"));
    dialog->setWindowTitle(QStringLiteral("Comprobante"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ZeltoReceiptView(sale, false, printer, uiTesting, dialog));
    return dialog;
}

// A sale with no business name is treated as a demonstration: order 12 gives Zelto-12.pdf with a
// business and Zelto-Demo-12.pdf without.
QString ZeltoReceiptView::suggestedFileName() const
{
    return (m_sale.businessName ? QStringLiteral("Zelto-") : QStringLiteral("Zelto-Demo-")) +
           QString::number(m_sale.order.number) + QStringLiteral(".pdf");
}

// A widget can be shown many times, but the automatic print is tried on the first show alone. The
// flag stays set even when nothing was sent, so enabling the printer later does not print the sale
// by itself.
void ZeltoReceiptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_autoPrintStarted) {
        m_autoPrintStarted = true;
        autoPrintIfConfigured();
    }
}

// Only a configuration that differs from the last one rendered costs a new PDF; any other change
// just updates the buttons and texts.
void ZeltoReceiptView::followPrinter()
{
    // A new paper or profile makes the receipt again; the automatic print
    // belongs to the sale and does not start again.
    if (m_printer.configuration() != m_rendered)
        prepareReceipt();
    refresh();
}

// Keeps the rendered bytes for saving and opens the same bytes for the preview, so both show one
// document. On failure both are cleared together. The ticket outcome is left alone, so a ticket
// that may have printed still needs confirmation after a settings change.
void ZeltoReceiptView::prepareReceipt()
{
    const ZeltoPrinterConfiguration configuration = m_printer.configuration();
    // Recorded before the attempt, so a configuration that fails is not rendered again at each
    // later printer change.
    m_rendered = configuration;
    try {
        const QByteArray bytes = ZeltoReceiptPDF::make(m_sale, configuration.paper, configuration.thermal);
        std::unique_ptr<QPdfDocument> document = ZeltoSystemPrint::open(bytes);
        if (!document)
            throw ZeltoError::invalid(QStringLiteral("El comprobante no pudo abrirse como PDF."));
        m_export = ZeltoReceiptFile{bytes};
        // The widget moves to the new document before the assignment below destroys the old one;
        // the failure path detaches it before the reset for the same reason.
        m_previewView->show(document.get());
        m_preview = std::move(document);
        m_failure.reset();
    } catch (const std::exception& error) {
        m_export.reset();
        m_previewView->show(nullptr);
        m_preview.reset();
        m_failure = failureText(error);
    }
    refresh();
}

// Needs a receipt that follows a checkout, an enabled and idle printer, the automatic setting on,
// and no interface test running. Otherwise it returns before the journal is touched, leaving the
// sale unclaimed. A printer busy at this moment means no automatic ticket, because showEvent does
// not try again.
void ZeltoReceiptView::autoPrintIfConfigured()
{
    const ZeltoPrinterConfiguration configuration = m_printer.configuration();
    if (!m_afterCheckout || !m_printer.isEnabled() || !configuration.automaticallyPrintSales || m_printer.isBusy()
        || m_uiTesting)
        return;
    QByteArray ticket;
    try {
        // Built before the claim, so a ticket that cannot be made does not use up the sale's
        // automatic attempt.
        ticket = ZeltoThermalTicket::receipt(m_sale, configuration.thermal, ZeltoTimeZone::local());
        // Claimed before a byte leaves: whoever finds the marker does not
        // print this sale automatically again.
        if (!ZeltoPrintJournal::attempt(m_sale.id)) {
            setTicketOutcome(Outcome{QString::fromUtf8(kAlreadyRequested), true, false});
            return;
        }
    } catch (const std::exception& error) {
        setFailure(failureText(error));
        return;
    }
    deliver(this, &m_printer, std::move(ticket));
}

// Asks first when the last outcome says paper may already have come out. With no outcome yet, or
// one that rules printing out, it prints at once.
void ZeltoReceiptView::requestTicket()
{
    if (m_ticketOutcome && m_ticketOutcome->mayHavePrinted) {
        confirmReprint();
        return;
    }
    printTicket();
}

// A refusal leaves the previous outcome in place, so the next click on the ticket button asks
// again.
void ZeltoReceiptView::confirmReprint()
{
    ZeltoPrintingWidgets::askToRepeat(this,
                                      {QStringLiteral("receipt-reprint-confirmation"),
                                       QStringLiteral("¿Volver a imprimir el ticket?"),
                                       QStringLiteral("Revisa el papel antes de repetir el envío."),
                                       QStringLiteral("Imprimir otra copia"), QStringLiteral("receipt-reprint")},
                                      [this](bool send) {
                                          if (send)
                                              printTicket();
                                      });
}

// The journal is not consulted here, so a ticket asked for by hand goes out even when the
// automatic one was already claimed.
void ZeltoReceiptView::printTicket()
{
    QByteArray ticket;
    try {
        ticket = ZeltoThermalTicket::receipt(m_sale, m_printer.configuration().thermal, ZeltoTimeZone::local());
    } catch (const std::exception& error) {
        // Nothing was sent, so mayHavePrinted is false and the next click tries again without a
        // confirmation.
        setTicketOutcome(Outcome{failureText(error), false, false});
        return;
    }
    deliver(this, &m_printer, std::move(ticket));
}

// Holds the view and the printer as QPointers, which turn null when the object is destroyed,
// because the receipt can be closed while the send is awaited. Callers drop the returned task; a
// QCoro task starts at once and runs on without it.
QCoro::Task<> ZeltoReceiptView::deliver(QPointer<ZeltoReceiptView> view, QPointer<ZeltoThermalPrinter> printer,
                                        QByteArray ticket)
{
    if (!printer)
        co_return;
    QCoro::Task<Outcome> sending = printer->send(std::move(ticket));
    const Outcome outcome = co_await sending;
    // The printer finished the send; a closed receipt shows nothing.
    if (view)
        view->setTicketOutcome(outcome);
}

void ZeltoReceiptView::printReceipt()
{
    if (!m_preview)
        return;
    try {
        std::unique_ptr<ZeltoSystemPrint::Operation> operation =
            ZeltoSystemPrint::makeOperation(*m_preview, ZeltoSystemPrint::shared());
        operation->run(this);
    } catch (const std::exception& error) {
        setFailure(failureText(error));
    }
}

void ZeltoReceiptView::saveReceipt()
{
    if (!m_export)
        return;
    try {
        m_export->save(this, suggestedFileName());
    } catch (const std::exception& error) {
        setFailure(failureText(error));
    }
}

void ZeltoReceiptView::setTicketOutcome(const Outcome& outcome)
{
    m_ticketOutcome = outcome;
    refresh();
}

// With a preview the text goes to the line under the document; without one it fills the page that
// stands in for it.
void ZeltoReceiptView::setFailure(const std::optional<QString>& failure)
{
    m_failure = failure;
    refresh();
}

// Reads the state and changes none of it, so it can run after any change. The preview is tested
// first, so a failed save or print does not hide a good document.
void ZeltoReceiptView::refresh()
{
    if (m_preview)
        m_document->setCurrentWidget(m_previewView);
    else if (m_failure)
        m_document->setCurrentWidget(m_unavailablePage);
    else
        m_document->setCurrentWidget(m_loading);
    m_unavailable->setText(m_failure.value_or(QString()));
    ZeltoOperationWidgets::showFailure(m_failureLine, m_preview && m_failure ? *m_failure : QString());

    // An enabled thermal printer swaps the system print button for the ticket button, so one of
    // the two is on offer. While it is disabled the outcome is left out but not dropped, and its
    // message returns once the printer is enabled again.
    const bool enabled = m_printer.isEnabled();
    if (m_ticketOutcome && enabled)
        ZeltoPrintingWidgets::showResult(m_ticketResult, m_ticketOutcome->message, m_ticketOutcome->accepted);
    else
        ZeltoPrintingWidgets::showResult(m_ticketResult, QString(), true);
    m_save->setEnabled(m_export.has_value());
    m_ticket->setVisible(enabled);
    m_ticket->setEnabled(!m_printer.isBusy());
    m_print->setVisible(!enabled);
    m_print->setEnabled(m_preview != nullptr);
}
