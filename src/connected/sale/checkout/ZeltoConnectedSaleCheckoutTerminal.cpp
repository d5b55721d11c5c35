// The checkout sheet's card terminal and recovery: the terminal panel and
// its buttons, the polling of a charge in progress, and the sheet of a
// sale to verify with its discarding.
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"

#include <chrono>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/sale/ZeltoConnectedTerminalCharge.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckoutParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoProgressRing.h"

namespace {

using Phase = ZeltoConnectedCheckoutTerminalPhase;
using ZeltoConnectedSaleCheckoutParts::button;
using ZeltoConnectedSaleCheckoutParts::failureOf;
using ZeltoConnectedSaleCheckoutParts::reservedLine;
using ZeltoConnectedSaleCheckoutParts::stack;
using ZeltoConnectedSaleCheckoutParts::textRow;

// The pause between two passes, not their period: after a poll that took 3 seconds, the next one
// starts 5 seconds after the former began.
constexpr auto kPollInterval = std::chrono::seconds(2);

}  // namespace

// The common way in for the check, cancel, retry and recover buttons. It does nothing while other
// work runs or when the callback is absent. The task `acting` returns is not kept: a QCoro task
// starts at once and runs on by itself, so the outcome comes back through `m_view` and `refresh`.
void ZeltoConnectedSaleCheckout::terminalAction(const Action& action)
{
    if (working() || !action)
        return;
    // Flag and redraw come before the action starts, so the sheet already shows it running, and
    // last time's failure is gone, when the callback does its first work.
    m_view.isRecovering = true;
    m_view.actionFailure.reset();
    refresh();
    acting(this, action);
}

// Static, with a `QPointer`, because the sheet may be destroyed while the action is awaited; a
// member coroutine would resume on a dead `this`. The action is taken by value since `setInputs`
// can replace the callback it came from, and the callable must outlive the wait. Until the sheet
// is tested again, results stay in locals.
QCoro::Task<> ZeltoConnectedSaleCheckout::acting(QPointer<ZeltoConnectedSaleCheckout> sheet, Action action)
{
    std::optional<QString> failure;
    bool unanswered = false;
    try {
        auto acted = action();
        // A cancelled action leaves both locals as they were, so the sheet returns to rest without
        // a message. Other exceptions give the text to show and tell whether the service was
        // silent.
        co_await acted;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
        unanswered = ZeltoConnectedTerminalCharge::serviceSilent(error);
    }
    if (!sheet)
        co_return;
    sheet->m_view.isRecovering = false;
    // Over a charge at the terminal, silence is said with what it means
    // for the charge, in place of the general connection failure; before
    // any charge left, it is the general failure, and the charge is still
    // to send.
    sheet->m_view.unanswered = unanswered && sheet->m_inputs.terminalStatus
                               && mayBeCharging(sheet->m_inputs.terminalStatus->phase);
    // `terminalAction` cleared the former failure, so after success, cancellation or reported
    // silence this stays empty and the two messages do not compete.
    if (failure && !sheet->m_view.unanswered)
        sheet->m_view.actionFailure = failure;
    sheet->refresh();
}

// Asks about the pending charge every few seconds until the wait runs out, the sheet goes or
// closes, or a newer generation starts. The sheet must exist at the call, as it is read before the
// first suspension; after each `co_await` it is tested again before use.
QCoro::Task<> ZeltoConnectedSaleCheckout::polling(QPointer<ZeltoConnectedSaleCheckout> sheet, uint64_t generation)
{
    if (!sheet->pendingTerminalFolio() || !sheet->m_inputs.onPollTerminal)
        co_return;
    ZeltoClock& clock = sheet->m_clock;
    // Monotonic time keeps a change of the system clock from stretching or cutting the wait. The
    // limit is tested only at the top of the loop: a pass begun just before it still pauses and
    // may poll after it. Skipped passes use up the wait too.
    const auto deadline = clock.monotonic() + ZeltoConnectedTerminalCharge::kAnswerWait;
    while (clock.monotonic() < deadline) {
        auto pause = clock.sleep(kPollInterval);
        co_await pause;
        if (!sheet || sheet->m_closed || sheet->m_pollGeneration != generation)
            co_return;
        // Another action runs: this pass is skipped, not delayed.
        const auto poll = sheet->m_inputs.onPollTerminal;
        if (sheet->working() || !poll)
            continue;
        // The poll holds the same flag as the button actions, so the panel's buttons are disabled
        // while it is under way.
        sheet->m_view.isRecovering = true;
        sheet->refresh();
        bool unanswered = false;
        try {
            // No error ends the loop or reaches `actionFailure`, since nobody pressed a button for
            // this poll. Only the service's silence is shown, and the next answered pass takes it
            // away.
            auto asked = poll();
            co_await asked;
        } catch (const std::exception& error) {
            // The next pass asks again; silence is said meanwhile.
            unanswered = ZeltoConnectedTerminalCharge::serviceSilent(error);
        } catch (...) {
        }
        if (!sheet)
            co_return;
        // Cleared even if a newer generation began during the poll: this pass set the flag and
        // must release it. A stale loop then ends at the test after its next pause.
        sheet->m_view.isRecovering = false;
        // The status is read after the wait, because the poll may have led to new inputs. Silence
        // is shown only if the charge, as known now, may still be under way.
        sheet->m_view.unanswered =
            unanswered && sheet->m_inputs.terminalStatus && mayBeCharging(sheet->m_inputs.terminalStatus->phase);
        sheet->refresh();
    }
}

// Used by both the terminal and the recovery panel. The click only opens a question; the
// discarding happens in the handler of `finished`, since `open` returns at once and does not wait
// for the answer.
QWidget* ZeltoConnectedSaleCheckout::discardButton(QWidget* parent)
{
    auto* discard = button(QStringLiteral("Descartar borrador sin enviar"),
                           QStringLiteral("zelto-connected-sale-discard-unsent"), parent);
    discard->setEnabled(!working());
    connect(discard, &QPushButton::clicked, this, [this] {
        auto* confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Descartar el borrador sin enviar?"),
                                        QStringLiteral("¿Descartar el borrador sin enviar?"), QMessageBox::NoButton, this);
        confirm->setObjectName(QStringLiteral("zelto-connected-sale-discard-confirmation"));
        confirm->setInformativeText(QStringLiteral("Los productos de la orden se conservan para volver a cotizar."));
        auto* yes = confirm->addButton(QStringLiteral("Descartar borrador"), QMessageBox::DestructiveRole);
        confirm->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        confirm->setAttribute(Qt::WA_DeleteOnClose);
        connect(confirm, &QMessageBox::finished, this, [this, confirm, yes] {
            // Checked again because the inputs can be replaced while the question is open, and the
            // callback may be gone by the time it is answered.
            if (confirm->clickedButton() != yes || !m_inputs.onDiscardUnsent)
                return;
            // A copy, because the callback changes the sale and may bring new inputs: that would
            // destroy the function in `m_inputs` while it is still running.
            const auto discardUnsent = m_inputs.onDiscardUnsent;
            // A refusal keeps the sheet open with its reason on the failure line; only a discard
            // that went through closes it.
            if (const auto failure = failureOf(discardUnsent)) {
                m_view.actionFailure = failure;
                refresh();
                return;
            }
            dismiss();
        });
        confirm->open();
    });
    return discard;
}

void ZeltoConnectedSaleCheckout::confirmTerminalCancel()
{
    auto* confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Cancelar el cobro en terminal?"),
                                    QStringLiteral("¿Cancelar el cobro en terminal?"), QMessageBox::NoButton, this);
    confirm->setObjectName(QStringLiteral("zelto-connected-sale-terminal-cancel-confirmation"));
    confirm->setInformativeText(QStringLiteral("Zelto consultará el resultado de la cancelación en Quembino."));
    // Stays null when cancelling is not offered; the box then has only the way back.
    QAbstractButton* request = nullptr;
    if (m_inputs.onCancelTerminal)
        request = confirm->addButton(QStringLiteral("Solicitar cancelación"), QMessageBox::DestructiveRole);
    confirm->addButton(QStringLiteral("Volver"), QMessageBox::RejectRole);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QMessageBox::finished, this, [this, confirm, request] {
        // The null test matters: `clickedButton` can be null as well, and two nulls would compare
        // equal and count as a request.
        if (request && confirm->clickedButton() == request)
            terminalAction(m_inputs.onCancelTerminal);
    });
    confirm->open();
}

// Everything is read once, while the panel is built, and no part is kept for later updates. A
// change of the inputs or of the view therefore shows only in a newly built panel. Each detail row
// appears only if the status carries its value.
QWidget* ZeltoConnectedSaleCheckout::terminalPanel(const ZeltoConnectedCheckoutTerminalStatus& status)
{
    auto* panel = new QWidget(this);
    auto* column = stack(panel, 14);
    QLabel* heading = ZeltoOperationWidgets::heading(title(status.phase), ZeltoOperationWidgets::TextSize::title2, panel);
    heading->setObjectName(QStringLiteral("zelto-connected-sale-terminal-status"));
    // While the terminal has the charge the wait lasts as long as the
    // customer takes: it turns beside the heading, so nobody takes the
    // sheet for stuck.
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(heading);
    if (status.phase == Phase::pending) {
        auto* waiting = new ZeltoProgressRing(panel);
        waiting->setObjectName(QStringLiteral("zelto-connected-sale-terminal-waiting"));
        top->addWidget(waiting);
    }
    top->addStretch(1);
    column->addLayout(top);
    if (status.terminalLabel)
        column->addWidget(textRow(QStringLiteral("Terminal"), *status.terminalLabel, {}, panel));
    if (status.orderFolio)
        column->addWidget(textRow(QStringLiteral("Pedido"), *status.orderFolio, {}, panel));
    if (status.amountCents)
        column->addWidget(amount(QStringLiteral("Importe de tarjeta"), *status.amountCents, true, panel));
    column->addWidget(ZeltoOperationWidgets::secondary(status.message, panel));
    // While the service is silent nothing is known of the terminal: only
    // that silence is said.
    if (m_inputs.terminalWait && !m_view.unanswered) {
        QLabel* wait = ZeltoOperationWidgets::secondary(*m_inputs.terminalWait, panel);
        wait->setObjectName(QStringLiteral("zelto-connected-sale-terminal-wait"));
        column->addWidget(wait);
    }
    // Silence takes the place of a stored action failure. With neither, the line is still added,
    // empty, so the button row below stays where it was.
    if (m_view.unanswered)
        column->addWidget(reservedLine(QString::fromUtf8(kChargeUnanswered),
                                       QStringLiteral("zelto-connected-sale-terminal-unanswered"), panel));
    else
        column->addWidget(reservedLine(m_view.actionFailure.value_or(QString()),
                                       QStringLiteral("zelto-connected-sale-action-failure"), panel));

    const bool busy = working();
    auto* row = new QHBoxLayout;
    if (busy) {
        auto* spinner = new QProgressBar(panel);
        ZeltoAccessibility::label(spinner, QStringLiteral("Procesando cobro"));
        // Equal limits make Qt draw a busy bar without a percentage, as the length of the wait is
        // unknown.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(40);
        row->addWidget(spinner);
    }
    // Offered in this phase only, even if the callback is present in others.
    if (status.phase == Phase::preparing && m_inputs.onDiscardUnsent)
        row->addWidget(discardButton(panel));
    row->addStretch(1);
    auto* close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-sale-terminal-close"), panel);
    close->setEnabled(!busy);
    connect(close, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::dismiss);
    row->addWidget(close);
    // Both are needed: the status says whether the charge allows the action, the callback whether
    // anyone can carry it out. The check and retry buttons follow the same rule, but only
    // cancelling asks for confirmation first.
    if (status.canCancel && m_inputs.onCancelTerminal) {
        auto* cancel = button(QStringLiteral("Cancelar cobro"), QStringLiteral("zelto-connected-sale-terminal-cancel"), panel);
        cancel->setEnabled(!busy);
        connect(cancel, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::confirmTerminalCancel);
        row->addWidget(cancel);
    }
    if (status.canCheck && m_inputs.onCheckTerminal) {
        auto* check =
            button(QStringLiteral("Consultar confirmación"), QStringLiteral("zelto-connected-sale-terminal-check"), panel);
        check->setEnabled(!busy);
        // The callback is looked up at the click, not captured here, so one replaced since the
        // panel was built is the one that runs.
        connect(check, &QPushButton::clicked, this, [this] { terminalAction(m_inputs.onCheckTerminal); });
        row->addWidget(check);
    }
    if (status.canRetry && m_inputs.onRetryTerminal) {
        // One button and one callback serve the first sending and a later attempt; only the text
        // follows the phase.
        auto* retry = button(status.phase == Phase::readyToSend ? QStringLiteral("Enviar a terminal")
                                                                : QStringLiteral("Nuevo intento"),
                             QStringLiteral("zelto-connected-sale-terminal-retry"), panel);
        retry->setDefault(true);
        retry->setEnabled(!busy);
        connect(retry, &QPushButton::clicked, this, [this] { terminalAction(m_inputs.onRetryTerminal); });
        row->addWidget(retry);
    }
    column->addLayout(row);
    return panel;
}

QWidget* ZeltoConnectedSaleCheckout::recoveryPanel(const QString& message)
{
    auto* panel = new QWidget(this);
    auto* column = stack(panel, 15);
    auto* banner = new QGroupBox(panel);
    banner->setObjectName(QStringLiteral("zelto-connected-sale-recovery"));
    auto* bannerColumn = new QVBoxLayout(banner);
    bannerColumn->addWidget(
        ZeltoOperationWidgets::heading(QStringLiteral("Venta por verificar"), ZeltoOperationWidgets::TextSize::body, banner));
    auto* text = new QLabel(message, banner);
    text->setWordWrap(true);
    bannerColumn->addWidget(text);
    bannerColumn->addWidget(ZeltoOperationWidgets::secondary(
        QStringLiteral("Zelto usa la operación original para consultar si Quembino registró el cobro."), banner));
    column->addWidget(banner);
    column->addWidget(reservedLine(m_view.actionFailure.value_or(QString()),
                                   QStringLiteral("zelto-connected-sale-action-failure"), panel));

    const bool busy = working();
    auto* row = new QHBoxLayout;
    // Unlike in the terminal panel, no phase is asked for: the callback's presence alone decides.
    if (m_inputs.onDiscardUnsent)
        row->addWidget(discardButton(panel));
    row->addStretch(1);
    auto* close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-sale-recovery-close"), panel);
    close->setEnabled(!busy);
    connect(close, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::dismiss);
    row->addWidget(close);
    // The text follows `isRecovering` alone, while enabling follows `working`: other work disables
    // the button without claiming that a query is running.
    auto* recover = button(m_view.isRecovering ? QStringLiteral("Consultando Quembino…") : QStringLiteral("Recuperar venta"),
                           QStringLiteral("zelto-connected-sale-sheet-recover"), panel);
    recover->setDefault(true);
    recover->setEnabled(!busy);
    connect(recover, &QPushButton::clicked, this, [this] { terminalAction(m_inputs.onReconcile); });
    row->addWidget(recover);
    column->addLayout(row);
    return panel;
}
