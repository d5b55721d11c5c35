// The order panel's ways out of the register's unresolved sale: the
// cashier's recovery, the search for its order, giving it up, leaving its
// order owing the card part and discarding an unsent sale.
#include "connected/sale/screen/ZeltoConnectedSaleView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/sale/screen/ZeltoConnectedSaleViewParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

using State = ZeltoConnectedSaleState::Case;
using ZeltoConnectedSaleViewParts::attempt;
using ZeltoConnectedSaleViewParts::button;
using ZeltoConnectedSaleViewParts::redLine;

// MARK: - Recovery

namespace {

// What is known of the card part about to be left owing. Only the
// provider's word says that a card was not charged; a charge that left and
// was never confirmed is said to be unknown, with where to look.
QString unpaidCharge(const ZeltoConnectedPendingSale& pending)
{
    using Card = ZeltoConnectedPendingSale::Card;
    // A sale with no card value counts as unconfirmed, so missing knowledge gives the cautious
    // text and never the claim that the card was not charged.
    switch (pending.card.value_or(Card::unconfirmed)) {
    case Card::notSent:
        return QStringLiteral("El cobro no se envió a la terminal.");
    case Card::notCharged:
        return QStringLiteral("El proveedor confirmó que la tarjeta no se cobró.");
    case Card::unconfirmed:
        break;
    }
    return QStringLiteral("No se pudo confirmar si la tarjeta se cobró: Quembino no registra el pago, pero la terminal pudo "
                          "haberlo cobrado. Revisa el registro de la terminal y el del banco antes de volver a cobrarle al "
                          "cliente.");
}

// What ending the sale does, as the sheet says it before asking why.
QString endingText(const ZeltoConnectedPendingSale& pending, bool unpaid)
{
    // The arg call binds to the second literal only, so %1 is filled there before the charge
    // sentence is put in front of it.
    if (unpaid)
        return unpaidCharge(pending)
            + QStringLiteral(" El pedido queda en Quembino con %1 por cobrar y la caja vuelve a vender; se guarda quién lo "
                             "dejó así, cuándo y por qué.")
                  .arg(ZeltoMoney::formatted(pending.unpaidCents));
    // Both amounts are filled in one call, in order: with totalCents 10000 and handBackCents 4000,
    // %1 is the whole sale of 10000 cents and %2 the 4000 to give back.
    return QStringLiteral("Quembino no registró esta venta de %1. Devuelve %2 al cliente: el cobro queda anulado y se guarda "
                          "quién lo anuló, cuándo y por qué.")
        .arg(ZeltoMoney::formatted(pending.totalCents), ZeltoMoney::formatted(pending.handBackCents));
}

// The sheet says what the service holds of the charge only once it was
// read again; until then its confirmation stays off.
const char* const kStated = "zelto-stated";

// Awaits `pending`: what it failed with, as the sheets say it ("" when it
// was cancelled), none when it did not fail; its value into `value`.
template <typename T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> pending, T* value = nullptr)
{
    try {
        // A void task has no result to hold, so it is only awaited and `value` is ignored. The
        // other branch would not compile for void.
        if constexpr (std::is_void_v<T>) {
            co_await pending;
        } else {
            // The result is stored only after the await succeeds; on a failure or a cancellation
            // the caller's variable keeps what it had.
            T got = co_await pending;
            if (value)
                *value = std::move(got);
        }
    } catch (const ZeltoCancelled&) {
        // This optional is empty text but still has a value, so callers that test `if (failure)`
        // treat a cancellation as not done, just without a message to show.
        co_return QString();
    } catch (const std::exception& error) {
        co_return ZeltoOperationWidgets::failureText(error);
    }
    co_return std::nullopt;
}

// The sheet's confirmation, pressable once it has a reason.
void offerConfirmation(QDialog& sheet)
{
    // Reads the reason as it stands now, because the cashier may have typed it while the button
    // was held off, and no further textChanged would come to enable it. Spaces alone do not count
    // as a reason.
    auto* reason = sheet.findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"));
    sheet.findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"))
        ->setEnabled(!reason->text().trimmed().isEmpty());
}

}  // namespace

// Picks one line by priority: a check under way, then a charge that could not be read, then the
// plain wait. With no pending sale, or none of these, it answers nullopt.
std::optional<QString> ZeltoConnectedSaleView::pendingWaitText() const
{
    const std::optional<ZeltoConnectedPendingSale>& pending = m_inputs.pendingSale;
    if (!pending)
        return std::nullopt;
    if (pending->checkingCharge)
        return QStringLiteral("Consultando el cobro…");
    // "Ver cobro en terminal" is pointed to only where it shows, beside the
    // card panel of this register's own charge (always pressable there).
    const bool shown = m_inputs.terminalStatus && m_inputs.state.kind() != State::receipt;
    // Starts with a space because it is appended to the chargeUnread message; where the terminal
    // button does not show it is empty and that message stands alone.
    const QString consult = shown ? QStringLiteral(" Consulta el cobro con «Ver cobro en terminal».") : QString();
    if (pending->chargeUnread)
        return *pending->chargeUnread + consult;
    if (pending->waiting)
        return *pending->waiting
               + (shown ? QStringLiteral(" Mientras tanto, consulta el cobro con «Ver cobro en terminal».") : QString());
    return std::nullopt;
}

void ZeltoConnectedSaleView::recoverFromCart()
{
    // m_recovering is the busy flag shared by recovery, search, the charge check and leaving
    // unpaid. Each start checks it, so a second press does nothing while one of them is running.
    if (m_recovering || m_inputs.state.kind() != State::recovery)
        return;
    m_recovering = true;
    m_cartFailure.reset();
    // The flag is set before this call because the task may finish without suspending. In that
    // case recovering has already cleared it, and the render below shows the settled state;
    // otherwise it shows the busy one.
    recovering(this, m_inputs.onReconcile);
    render();
}

void ZeltoConnectedSaleView::searchFromCart()
{
    if (m_recovering || !m_inputs.pendingSale || !m_inputs.onSearchPending)
        return;
    m_recovering = true;
    // Set besides m_recovering to tell a search from a recovery; recovering clears both when the
    // action ends.
    m_searching = true;
    m_cartFailure.reset();
    recovering(this, m_inputs.onSearchPending);
    render();
}

// Runs either action to its end and then releases the panel. Both arguments are taken by value so
// that they live in the coroutine's frame: the callable outlasts the await even if m_inputs is
// replaced, and the QPointer tells whether the view still exists afterwards.
QCoro::Task<> ZeltoConnectedSaleView::recovering(QPointer<ZeltoConnectedSaleView> view,
                                                 std::function<QCoro::Task<>()> action)
{
    std::optional<QString> failure;
    try {
        // An unset action is skipped rather than called, which would throw; the flags below are
        // still cleared, so the panel does not stay busy.
        if (action) {
            QCoro::Task<> settling = action();
            co_await settling;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // The widget may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!view)
        co_return;
    // A success or a cancellation writes nothing here; the callers already cleared the old failure
    // before starting.
    if (failure)
        view->m_cartFailure = failure;
    view->m_recovering = false;
    view->m_searching = false;
    view->render();
}

// Builds one sheet for two endings. With `unpaid` the confirmation starts the leaving coroutine
// and the sheet waits for its answer; without it onAbandonPending runs at once inside the click.
void ZeltoConnectedSaleView::confirmEnding(bool unpaid)
{
    const bool offered = unpaid ? bool(m_inputs.onLeaveUnpaid) : bool(m_inputs.onAbandonPending);
    // The matching callback must be set, a sale must be pending, nothing may be running and no
    // such sheet may be open.
    if (m_recovering || !offered || !m_inputs.pendingSale || m_parts->abandonSheet)
        return;
    const ZeltoConnectedPendingSale pending = *m_inputs.pendingSale;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-abandon-sheet"));
    sheet->setWindowTitle(unpaid ? QStringLiteral("Dejar pedido con saldo pendiente") : QStringLiteral("Anular cobro pendiente"));
    sheet->setMinimumWidth(460);
    auto* column = new QVBoxLayout(sheet);
    auto* heading = new QLabel(unpaid ? QStringLiteral("¿Dejar el pedido con saldo pendiente?")
                                      : QStringLiteral("¿Anular el cobro pendiente?"),
                               sheet);
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    column->addWidget(heading);
    // A charge confirmed neither way is read again before the sheet says
    // whether the service holds its payment.
    const bool rereads = unpaid && pending.card == ZeltoConnectedPendingSale::Card::unconfirmed
        && bool(m_inputs.onCheckTerminal);
    // While this is false the textChanged handler keeps the confirmation off, whatever is typed.
    // It starts true when no reread is needed, which includes every voiding of a charge.
    sheet->setProperty(kStated, !rereads);
    auto* explanation = new QLabel(endingText(pending, unpaid), sheet);
    explanation->setObjectName(QStringLiteral("zelto-connected-sale-abandon-amount"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* reason = new QLineEdit(sheet);
    reason->setObjectName(QStringLiteral("zelto-connected-sale-abandon-reason"));
    reason->setAccessibleName(QStringLiteral("Motivo"));
    reason->setPlaceholderText(unpaid ? QStringLiteral("Motivo (por ejemplo: tarjeta rechazada, pagará después)")
                                      : QStringLiteral("Motivo (por ejemplo: se devolvió el efectivo)"));
    reason->setMaxLength(500);
    column->addWidget(reason);
    // Shown from the start, empty, so that a refusal moves no button.
    auto* refusal = redLine(QStringLiteral("zelto-connected-sale-abandon-error"), sheet);
    refusal->setMinimumHeight(refusal->fontMetrics().lineSpacing() * 2);
    refusal->show();
    column->addWidget(refusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-sale-abandon-cancel"), sheet);
    buttons->addWidget(cancel);
    auto* confirm = button(unpaid ? QStringLiteral("Dejar con saldo") : QStringLiteral("Anular cobro"),
                           QStringLiteral("zelto-connected-sale-abandon-confirm"), sheet);
    confirm->setStyleSheet(QStringLiteral("color: #d70015;"));
    // The reason starts empty and textChanged does not fire until something is typed, so the
    // starting state has to be set by hand.
    confirm->setEnabled(false);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Three conditions meet here: a reason beyond spaces, no action running, and a charge already
    // stated. A keystroke during the reread therefore leaves the button off, and offerConfirmation
    // looks at the reason again afterwards.
    connect(reason, &QLineEdit::textChanged, confirm, [this, sheet, confirm](const QString& text) {
        confirm->setEnabled(!text.trimmed().isEmpty() && !m_recovering && sheet->property(kStated).toBool());
    });
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, sheet, [this, sheet, reason, refusal, confirm, unpaid] {
        if (unpaid) {
            refusal->clear();
            // Turned off before the task starts so that a second click cannot send the order
            // twice; leaving turns it back on if the attempt fails.
            confirm->setEnabled(false);
            leaving(this, sheet, reason->text());
            return;
        }
        // Read at the click rather than when the sheet opened, since m_inputs may have changed
        // meanwhile. The local copy also stays valid if the call itself replaces m_inputs.
        const auto abandon = m_inputs.onAbandonPending;
        if (!abandon)
            return;
        const QString why = reason->text();
        // A refusal leaves the sheet open with the reason still typed, so the cashier can correct
        // it or try again.
        if (const std::optional<QString> refused = attempt([&] { abandon(why); })) {
            refusal->setText(*refused);
            return;
        }
        sheet->accept();
    });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the sheet, which empties this QPointer and lets confirmEnding open another.
    m_parts->abandonSheet = sheet;
    sheet->open();
    // open() does not block, so this runs with the sheet already shown. The height has to be taken
    // while the label still holds the full text, before the short waiting text replaces it.
    if (rereads) {
        // Laid out for the longest it may say, so that nothing moves when
        // the answer is said.
        explanation->setMinimumHeight(explanation->height());
        explanation->setText(QStringLiteral("Consultando el cobro…"));
        checkingBeforeLeaving(this, sheet);
    }
}

// Reads the charge again while the sheet is open, then closes the sheet, reports that the check
// failed, or states the fresh result and offers the confirmation. View and sheet are tracked
// separately, because either can go away during the await.
QCoro::Task<> ZeltoConnectedSaleView::checkingBeforeLeaving(QPointer<ZeltoConnectedSaleView> view, QPointer<QDialog> sheet)
{
    // Copied out of m_inputs so that the callable stays alive while its task is suspended, even if
    // new inputs arrive.
    const auto check = view->m_inputs.onCheckTerminal;
    view->m_recovering = true;
    view->render();
    auto checking = failureOf(check());
    const std::optional<QString> failure = co_await checking;
    if (!view)
        co_return;
    // Cleared before the sheet is checked: if the cashier closed it during the wait, the panel
    // must still stop being busy.
    view->m_recovering = false;
    view->render();
    if (!sheet)
        co_return;
    // Taken from m_inputs after the await, so it reflects the latest inputs and not the copy
    // confirmEnding used for its first text.
    const std::optional<ZeltoConnectedPendingSale>& pending = view->m_inputs.pendingSale;
    // Paid meanwhile, or no longer to be left owing: the order shows what
    // became of it.
    if (!failure && !(pending && pending->canLeaveUnpaid)) {
        sheet->reject();
        co_return;
    }
    auto* explanation = sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-amount"));
    // kStated stays false on this path, so typing cannot enable the confirmation; only a newly
    // opened sheet checks again. A cancellation also lands here, with an empty error line.
    if (failure) {
        explanation->setText(QStringLiteral("No se pudo consultar el cobro en Quembino, así que no se sabe si registró el "
                                            "pago. Cierra esta ventana y vuelve a intentarlo."));
        sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->setText(*failure);
        co_return;
    }
    // `pending` has a value here: without a failure, a missing sale has already closed the sheet
    // above.
    explanation->setText(endingText(*pending, true));
    // Needed besides the call below, which looks only at the reason: without it the next keystroke
    // would switch the button off again.
    sheet->setProperty(kStated, true);
    offerConfirmation(*sheet);
}

// Sends the reason and waits for the answer. On failure the sheet stays open for another try; on
// success it closes and a notice shows the text that onLeaveUnpaid returned.
QCoro::Task<> ZeltoConnectedSaleView::leaving(QPointer<ZeltoConnectedSaleView> view, QPointer<QDialog> sheet, QString reason)
{
    const auto leave = view->m_inputs.onLeaveUnpaid;
    if (!leave)
        co_return;
    view->m_recovering = true;
    view->render();
    // failureOf writes here through a pointer. The variable lives in this coroutine's frame, so it
    // is still there when the awaited task finishes.
    QString outcome;
    auto leavingTask = failureOf(leave(reason), &outcome);
    const std::optional<QString> failure = co_await leavingTask;
    if (!view)
        co_return;
    view->m_recovering = false;
    view->render();
    if (failure) {
        if (sheet) {
            sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->setText(*failure);
            // The click handler turned the confirmation off and the reason has not changed since,
            // so it has to be offered again here.
            offerConfirmation(*sheet);
        }
        co_return;
    }
    // The sheet may have been closed during the wait; the order was left unpaid all the same, so
    // the notice below is shown either way.
    if (sheet)
        sheet->accept();
    auto* notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Pedido con saldo pendiente"), outcome,
                                   QMessageBox::Ok, view);
    notice->setObjectName(QStringLiteral("zelto-connected-sale-left-unpaid"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->open();
}

void ZeltoConnectedSaleView::confirmDiscard()
{
    // Refuses while an action is running, when no discard is offered, or while the question is
    // already on screen.
    if (m_recovering || !m_inputs.onDiscardUnsent || m_parts->discardConfirmation)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Descartar el borrador sin enviar?"),
                                   QStringLiteral("¿Descartar el borrador sin enviar?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-sale-discard-confirmation"));
    dialog->setInformativeText(QStringLiteral("Los productos de la orden se conservan para volver a cotizar."));
    QPushButton* discard = dialog->addButton(QStringLiteral("Descartar borrador"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("zelto-connected-sale-discard-confirm"));
    dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(discard, &QPushButton::clicked, this, [this] {
        // The sale model restores the working order; the footer follows its state.
        if (const auto discardUnsent = m_inputs.onDiscardUnsent)
            if (const std::optional<QString> refused = attempt(discardUnsent)) {
                // A message box closes on any of its buttons, so a refusal cannot be shown inside
                // it and goes to the cart's failure line instead.
                m_cartFailure = refused;
                render();
            }
    });
    m_parts->discardConfirmation = dialog;
    // Clears the mark as soon as the dialog finishes. Deletion on close happens later, from the
    // event loop, and until then the QPointer would still make confirmDiscard return early.
    connect(dialog, &QDialog::finished, this, [this] { m_parts->discardConfirmation = nullptr; });
    dialog->open();
}
