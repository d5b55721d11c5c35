/*
 * Shows the tools for a finished sale and runs their work as coroutines over the supplied actions.
 * The constructor or a click calls setJob(), which starts run(); run() awaits printing(),
 * preparing() or reading(), and each of these brackets its request with begin() and finish().
 * m_job says which job holds the panel and m_working that a request is under way; the buttons need
 * both to be clear. Results stay in m_outcome, m_failure and m_preparedPDF, and refresh() draws
 * the widgets from them. After an await the panel is reached through a QPointer, because it can be
 * destroyed meanwhile.
 */
#include "connected/sale/checkout/ZeltoConnectedCheckoutReceipt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "connected/session/ZeltoCancelled.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

// The parent must not be null: it owns the button and its style supplies the icon.
QPushButton* actionButton(const QString& text, const QString& identifier, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    ZeltoAccessibility::identify(button, identifier, text);
    return button;
}

}  // namespace

ZeltoConnectedCheckoutReceipt::ZeltoConnectedCheckoutReceipt(ZeltoConnectedSaleReceiptDisplay receipt, QString documentID,
                                                             ZeltoConnectedReceiptActions actions,
                                                             ZeltoThermalPrinter* thermal, bool uiTesting,
                                                             QWidget* parent)
    : QWidget(parent), m_receipt(std::move(receipt)), m_documentID(std::move(documentID)), m_actions(std::move(actions)),
      m_thermal(thermal), m_uiTesting(uiTesting)
{
    setObjectName(QStringLiteral("zelto-connected-sale-receipt"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* pdf = actionButton(QStringLiteral("Remisión PDF"), QStringLiteral("zelto-connected-sale-receipt-pdf"),
                             QStyle::SP_FileIcon, m_buttons);
    connect(pdf, &QPushButton::clicked, this, &ZeltoConnectedCheckoutReceipt::openPDF);
    row->addWidget(pdf);
    m_print = actionButton(QStringLiteral("Imprimir ticket"), QStringLiteral("zelto-connected-sale-ticket-print"),
                           QStyle::SP_DialogSaveButton, m_buttons);
    connect(m_print, &QPushButton::clicked, this, &ZeltoConnectedCheckoutReceipt::printTicket);
    row->addWidget(m_print);
    auto* send = actionButton(QStringLiteral("Enviar"), QStringLiteral("zelto-connected-sale-receipt-send"),
                              QStyle::SP_ArrowForward, m_buttons);
    connect(send, &QPushButton::clicked, this, &ZeltoConnectedCheckoutReceipt::send);
    row->addWidget(send);
    m_spinner = new QLabel(QStringLiteral("…"), m_buttons);
    ZeltoAccessibility::label(m_spinner, QStringLiteral("Preparando comprobante"));
    row->addWidget(m_spinner);
    row->addStretch(1);
    column->addWidget(m_buttons);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    ZeltoAccessibility::identify(m_status, QStringLiteral("zelto-connected-sale-receipt-delivery-status"));
    column->addWidget(m_status);

    // Redrawing on the printer's signal keeps the print button in step with printerOffered() while
    // the receipt is open.
    if (m_thermal)
        connect(m_thermal, &ZeltoThermalPrinter::changed, this, &ZeltoConnectedCheckoutReceipt::refresh);
    refresh();
    // Has to come last: a QCoro task runs at once up to its first suspension, and on the way
    // refresh() touches the widgets built above.
    setJob(Job::prepare);
}

// This does not stop a running job; its coroutine finds the QPointer null after the await and
// leaves the panel alone.
ZeltoConnectedCheckoutReceipt::~ZeltoConnectedCheckoutReceipt() = default;

bool ZeltoConnectedCheckoutReceipt::printerOffered() const
{
    // m_thermal is a QPointer, so a printer object already destroyed counts as none offered.
    return m_thermal && m_thermal->isEnabled();
}

void ZeltoConnectedCheckoutReceipt::openPDF()
{
    if (m_job == Job::idle && !m_working && m_actions.isCurrent())
        setJob(Job::pdf);
}

void ZeltoConnectedCheckoutReceipt::printTicket()
{
    if (m_job != Job::idle || m_working || !m_actions.isCurrent() || !printerOffered())
        return;
    // No question before the first ticket or after an outcome that rules out a copy. A possible
    // earlier copy, the automatic one included, leads to the confirmation.
    if (!m_outcome || !m_outcome->mayHavePrinted) {
        setJob(Job::print);
        return;
    }
    auto* confirm = new QMessageBox(QMessageBox::Question, QStringLiteral("¿Imprimir otra copia?"),
                                    QStringLiteral("¿Imprimir otra copia?"), QMessageBox::NoButton, this);
    confirm->setObjectName(QStringLiteral("zelto-connected-sale-reprint-confirmation"));
    confirm->setInformativeText(QStringLiteral("Revisa el papel y la cola de impresión antes de repetir el envío."));
    auto* again = confirm->addButton(QStringLiteral("Imprimir otra copia"), QMessageBox::AcceptRole);
    confirm->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    // The signal also arrives when the box is dismissed, so the clicked button decides. The job is
    // tested again because the panel stayed idle while the box was open. With the panel as
    // context, the connection ends with it.
    connect(confirm, &QMessageBox::finished, this, [this, confirm, again] {
        if (confirm->clickedButton() == again && m_job == Job::idle)
            setJob(Job::print);
    });
    confirm->open();
}

void ZeltoConnectedCheckoutReceipt::send()
{
    if (m_job == Job::idle && !m_working && m_actions.isCurrent())
        setJob(Job::recipient);
}

void ZeltoConnectedCheckoutReceipt::setJob(Job job)
{
    m_job = job;
    // Each call takes a new number, by which the coroutine started below can tell at its end
    // whether the job is still its own.
    const uint64_t generation = ++m_jobGeneration;
    refresh();
    // The task is not awaited: a dropped QCoro task keeps running by itself. If nothing in it
    // suspends, the panel is idle again before this call returns.
    if (job != Job::idle)
        run(this, job, generation);
}

QCoro::Task<> ZeltoConnectedCheckoutReceipt::run(QPointer<ZeltoConnectedCheckoutReceipt> panel, Job job,
                                                 uint64_t generation)
{
    switch (job) {
    case Job::prepare:
        // Either the ticket or the PDF, not both: after an automatic print the PDF is fetched on
        // the first openPDF(). A test run takes the PDF branch whatever the printer's settings.
        if (panel->printerOffered() && panel->m_thermal->configuration().automaticallyPrintSales && !panel->m_uiTesting) {
            auto printed = printing(panel, true);
            co_await printed;
        } else {
            auto prepared = preparing(panel, false);
            co_await prepared;
        }
        break;
    case Job::pdf: {
        auto prepared = preparing(panel, true);
        co_await prepared;
        break;
    }
    case Job::print:
        // The reprint question may have stayed open while the printer object went away, so the
        // pointer is looked at again.
        if (panel->m_thermal) {
            auto printed = printing(panel, false);
            co_await printed;
        }
        break;
    case Job::recipient: {
        auto read = reading(panel);
        co_await read;
        break;
    }
    case Job::idle:
        co_return;
    }
    // A newer job keeps its own value.
    if (panel && panel->m_jobGeneration == generation) {
        // Set directly, not through setJob(), so going idle takes no new number. The refresh after
        // it is needed: finish() drew the panel while the job was still set, which left the
        // buttons disabled.
        panel->m_job = Job::idle;
        panel->refresh();
    }
}

bool ZeltoConnectedCheckoutReceipt::begin()
{
    // Refuses a second request while one runs. Past this point the last failure is cleared but
    // m_outcome stays, since printTicket() needs it to know of a possible earlier copy.
    if (m_working)
        return false;
    m_working = true;
    m_failure.reset();
    refresh();
    return true;
}

void ZeltoConnectedCheckoutReceipt::finish(const std::optional<QString>& failure)
{
    m_working = false;
    // begin() has already emptied m_failure, so a success has nothing to clear.
    if (failure)
        m_failure = failure;
    refresh();
}

QCoro::Task<> ZeltoConnectedCheckoutReceipt::printing(QPointer<ZeltoConnectedCheckoutReceipt> panel, bool automatic)
{
    // begin() must be the last condition, because it takes the working flag. finish() below gives
    // it back, also after a cancellation, which leaves no failure to show.
    if (!panel || !panel->m_thermal || !panel->begin())
        co_return;
    std::optional<QString> failure;
    try {
        auto sent = panel->m_actions.printTicket(panel->m_documentID, *panel->m_thermal, panel->m_receipt, automatic);
        const ZeltoThermalPrinter::Outcome outcome = co_await sent;
        if (panel)
            panel->m_outcome = outcome;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (panel)
        panel->finish(failure);
}

QCoro::Task<> ZeltoConnectedCheckoutReceipt::preparing(QPointer<ZeltoConnectedCheckoutReceipt> panel, bool present)
{
    if (!panel || panel->m_working)
        co_return;
    // Once fetched, the document serves the panel for good. This path skips begin(), so a status
    // message already on show stays.
    if (panel->m_preparedPDF) {
        if (present && panel->m_actions.isCurrent())
            panel->presentPDF(*panel->m_preparedPDF);
        co_return;
    }
    if (!panel->begin())
        co_return;
    std::optional<QString> failure;
    try {
        auto fetched = panel->m_actions.pdf(panel->m_documentID);
        ZeltoConnectedDocument document = co_await fetched;
        if (panel) {
            // Stored even when it is not to be shown, so that a later openPDF() needs no second
            // request.
            panel->m_preparedPDF = document;
            if (present)
                panel->presentPDF(document);
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (panel)
        panel->finish(failure);
}

QCoro::Task<> ZeltoConnectedCheckoutReceipt::reading(QPointer<ZeltoConnectedCheckoutReceipt> panel)
{
    if (!panel || !panel->begin())
        co_return;
    std::optional<QString> failure;
    try {
        // Asked for at each sending; unlike the PDF, the order is not kept in the panel.
        auto read = panel->m_actions.order(panel->m_documentID);
        const ZeltoConnectedOrderDetail order = co_await read;
        // The sheet opens without blocking, so this job ends once the sheet is up, not when it
        // closes.
        if (panel)
            panel->presentRecipient(order);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (panel)
        panel->finish(failure);
}

void ZeltoConnectedCheckoutReceipt::presentPDF(const ZeltoConnectedDocument& document)
{
    // If the sheet asks once the panel is gone, the null QPointer makes the answer false instead
    // of a read of a dead object.
    QPointer<ZeltoConnectedCheckoutReceipt> self(this);
    auto* sheet = new ZeltoConnectedPDFSheet(
        document, [self] { return self && self->m_actions.isCurrent(); }, {}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void ZeltoConnectedCheckoutReceipt::presentRecipient(const ZeltoConnectedOrderDetail& order)
{
    // The callback holds its own copies and never reads the panel, so a delivery does not depend
    // on the panel's members.
    const ZeltoConnectedReceiptActions actions = m_actions;
    const QString orderID = order.id;
    auto* sheet = new ZeltoConnectedDeliverySheet(
        order.folio(), order.customerName, order.customerEmail, order.customerWhatsapp,
        [actions, orderID](ZeltoConnectedDeliveryRequest request) { return actions.deliver(std::move(request), orderID); },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void ZeltoConnectedCheckoutReceipt::refresh()
{
    // isCurrent() is read only when something calls refresh(), so an enabled button may be out of
    // date; the click methods ask again.
    m_buttons->setEnabled(m_job == Job::idle && !m_working && m_actions.isCurrent());
    m_print->setVisible(printerOffered());
    m_spinner->setVisible(m_working);
    QString text;
    QString colour;
    // A failure covers the print outcome without erasing it: after a failed PDF request, the next
    // begin() clears the failure and the print message is back.
    if (m_failure) {
        text = *m_failure;
        colour = QStringLiteral("red");
    } else if (m_outcome) {
        text = m_outcome->message;
        colour = m_outcome->accepted ? QStringLiteral("palette(mid)") : QStringLiteral("red");
    }
    m_status->setText(text);
    // An empty style sheet removes the colour left by an earlier message.
    m_status->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));
    m_status->setVisible(!text.isEmpty());
}
