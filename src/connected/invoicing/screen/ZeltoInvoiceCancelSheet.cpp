/*
 * Collects a reason for cancelling an invoice, has the user confirm it, sends the request and
 * shows how it ended. User input and request results go through update() into one State value, and
 * replace() redraws the widgets from it, so the widgets follow the state. The request button leads
 * to askToConfirm(), whose confirming button calls cancel(), which marks the sheet busy and starts
 * the coroutine cancelling(). That coroutine can outlive the sheet, so it tests its pointer again
 * after waiting.
 */
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using namespace ZeltoInvoiceSheetParts;

ZeltoInvoiceCancelSheet::ZeltoInvoiceCancelSheet(ZeltoConnectedInvoiceService service, ZeltoConnectedInvoiceSummary invoice,
                                                 ZeltoConnectedInvoiceProvider provider, bool sandbox,
                                                 std::function<void()> onCancelled, QWidget* parent)
    : QDialog(parent),
      m_service(std::move(service)),
      m_invoice(std::move(invoice)),
      m_provider(provider),
      m_sandbox(sandbox),
      m_onCancelled(std::move(onCancelled))
{
    setObjectName(QStringLiteral("zelto-invoice-cancel-sheet"));
    setWindowTitle(QStringLiteral("Cancelar factura"));
    setModal(true);
    holdWhileBusy(this, [this] { return m_state.busy; });
    m_life = cancelledOnClose(this);
    setFixedWidth(475);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* heading = label(QStringLiteral("Cancelar factura ") + m_invoice.displayFolio(), TextSize::title2, true, this);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(secondaryLine(ZeltoConnectedInvoiceProviders::title(provider) + QStringLiteral(" · ") + environment(), this));

    m_form = new QWidget(this);
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    m_reason = named(new QComboBox(m_form), QStringLiteral("zelto-invoice-cancel-reason"));
    // The placeholder carries an empty code, the same as a fresh State, so the form starts out on
    // it.
    m_reason->addItem(QStringLiteral("Seleccionar"), QString());
    for (const char* code : {"01", "02", "03", "04"})
        m_reason->addItem(QString::fromLatin1(code), QString::fromLatin1(code));
    // activated fires for a user's choice but not for setCurrentIndex(), so render() can set the
    // box without coming back here.
    connect(m_reason, &QComboBox::activated, this, [this](int index) {
        const QString code = m_reason->itemData(index).toString();
        update([&](State& state) { state.reason = code; });
    });
    form->addRow(QStringLiteral("Motivo SAT"), m_reason);
    m_replacementRow = new QWidget(m_form);
    auto* replacement = new QVBoxLayout(m_replacementRow);
    replacement->setContentsMargins(0, 0, 0, 0);
    replacement->addWidget(label(QStringLiteral("UUID de la factura de sustitución"), TextSize::body, false, m_replacementRow));
    m_replacement = named(new QLineEdit(m_replacementRow), QStringLiteral("zelto-invoice-cancel-replacement"));
    // The text flows one way, from field to state. render() never writes it back, which leaves the
    // cursor alone while the user types.
    connect(m_replacement, &QLineEdit::textEdited, this,
            [this](const QString& text) { update([&](State& state) { state.replacement = text; }); });
    replacement->addWidget(m_replacement);
    form->addRow(m_replacementRow);
    column->addWidget(m_form);

    m_problem = named(failureLabel(this), QStringLiteral("zelto-invoice-cancel-problem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    m_busyLine = busyLine(this);
    buttons->addWidget(m_busyLine);
    buttons->addStretch();
    m_close = named(new QPushButton(QStringLiteral("Cerrar"), this), QStringLiteral("zelto-invoice-cancel-close"));
    connect(m_close, &QPushButton::clicked, this, &ZeltoInvoiceCancelSheet::reject);
    buttons->addWidget(m_close);
    m_request = named(new QPushButton(QStringLiteral("Solicitar cancelación"), this), QStringLiteral("zelto-invoice-cancel-request"));
    m_request->setStyleSheet(QStringLiteral("color: #c62828;"));
    connect(m_request, &QPushButton::clicked, this, &ZeltoInvoiceCancelSheet::askToConfirm);
    buttons->addWidget(m_request);
    column->addLayout(buttons);
    // Must come last, because render() dereferences widgets created throughout the constructor.
    render();
}

QString ZeltoInvoiceCancelSheet::environment() const
{
    return m_sandbox ? QStringLiteral("Entorno de pruebas") : QStringLiteral("Producción");
}

// Validation is left to make(): an exception from it becomes nullopt, which callers read as "not
// ready to send". The replacement text is passed whatever the reason, even while its row is
// hidden.
std::optional<ZeltoConnectedInvoiceCancellation> ZeltoInvoiceCancelSheet::cancellation() const
{
    try {
        return ZeltoConnectedInvoiceCancellation::make(m_state.reason, m_state.replacement);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Edits a copy and hands it over whole, so a change to several fields causes a single redraw and a
// single changed().
template <typename Change>
void ZeltoInvoiceCancelSheet::update(Change&& change)
{
    State next = m_state;
    change(next);
    replace(std::move(next));
}

void ZeltoInvoiceCancelSheet::replace(State next)
{
    // An edit that alters nothing stops here, with no redraw and no signal.
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    // Emitted after render(), so a listener finds the widgets already matching the state.
    Q_EMIT changed();
}

void ZeltoInvoiceCancelSheet::render()
{
    const State& s = m_state;
    m_form->setEnabled(!s.busy && !s.submitted);
    // findData() gives -1 for a code not in the list, and max() turns that into 0, the
    // placeholder. "02" is found at index 2, since the placeholder takes index 0.
    m_reason->setCurrentIndex(std::max(0, m_reason->findData(s.reason)));
    // Away from "01" the replacement hides but keeps its text.
    m_replacementRow->setVisible(s.reason == QLatin1String("01"));
    m_problem->setText(s.problem);
    m_problem->setVisible(!s.problem.isEmpty());
    m_busyLine->setVisible(s.busy);
    m_close->setEnabled(!s.busy);
    m_request->setEnabled(!s.busy && !s.submitted && cancellation().has_value());
}

void ZeltoInvoiceCancelSheet::askToConfirm()
{
    if (m_state.busy || m_state.submitted || !cancellation())
        return;
    auto* confirm = new QMessageBox(this);
    confirm->setObjectName(QStringLiteral("zelto-invoice-cancel-confirm"));
    // open() returns at once, so the box lives on the heap and deletes itself when closed. The
    // answer arrives later through the button's signal.
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setIcon(QMessageBox::Warning);
    confirm->setText(QStringLiteral("Cancelar CFDI"));
    confirm->setInformativeText(QStringLiteral("Factura ") + m_invoice.displayFolio() + QStringLiteral(" · Motivo ")
                                + m_state.reason + QStringLiteral(" · ") + environment());
    QPushButton* go = confirm->addButton(QStringLiteral("Confirmar solicitud"), QMessageBox::DestructiveRole);
    named(go, QStringLiteral("zelto-invoice-cancel-confirm-request"));
    confirm->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    connect(go, &QPushButton::clicked, this, &ZeltoInvoiceCancelSheet::cancel);
    confirm->open();
}

void ZeltoInvoiceCancelSheet::cancel()
{
    // Worked out again here, because cancel() is public and can be called without the
    // confirmation.
    const std::optional<ZeltoConnectedInvoiceCancellation> reason = cancellation();
    if (m_state.busy || m_state.submitted || !reason)
        return;
    // Busy is set before the coroutine starts, so a second call stops at the check above instead
    // of sending another request.
    update([](State& state) {
        state.busy = true;
        state.problem.clear();
    });
    cancelling(this, *reason);
}

QCoro::Task<> ZeltoInvoiceCancelSheet::cancelling(QPointer<ZeltoInvoiceCancelSheet> sheet,
                                                  ZeltoConnectedInvoiceCancellation reason)
{
    // Copies kept in the coroutine's own frame, since the sheet may be destroyed while the request
    // is awaited.
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const ZeltoConnectedInvoiceSummary invoice = sheet->m_invoice;
    const ZeltoCancelToken life = sheet->m_life;
    bool taken = false;
    std::optional<QString> failure;
    try {
        co_await service.cancel(invoice, reason, sheet->m_provider, sheet->m_sandbox, life);
        taken = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The pointer is tested before any use of the sheet. A closed sheet gets no update and no
    // callback.
    if (!sheet || life.isCancelled())
        co_return;
    if (taken) {
        // The form is locked as submitted before the callback runs, and busy is cleared only
        // afterwards, so the form is never enabled in between. The callback is outside code, so
        // the pointer is tested again after it.
        sheet->update([](State& state) { state.submitted = true; });
        if (sheet->m_onCancelled)
            sheet->m_onCancelled();
        if (sheet)
            sheet->update([](State& state) { state.busy = false; });
        co_return;
    }
    // A failed request may still have left an operation open. If so, the form stays locked and the
    // text points to the list. Otherwise the failure's own text is shown and the form unlocks for
    // another try, with no text if the request was merely cancelled.
    const bool open = leftOpen(service);
    const QString told = open ? QStringLiteral("Consulta el resultado pendiente en Facturas.") : failure.value_or(QString());
    sheet->update([&](State& state) {
        state.submitted = open;
        state.problem = told;
        state.busy = false;
    });
}
