/*
 * Asks for a reason and, on approval, a bank deposit, then hands both to the caller's Submit.
 * Typing in the reason or changing the deposit runs update(), which sets the hint and the enabled
 * state of the controls from valid() and m_saving. The submit button starts save(), a coroutine
 * that turns m_saving on and off around the wait through a callback. While m_saving is set the
 * inputs are locked and reject() does nothing, so the sheet stays up until the attempt has ended.
 */
#include "connected/cash/ZeltoConnectedCashDecisionPanel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashBankDepositFields.h"
#include "connected/cash/ZeltoCashSheetAttempt.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

constexpr int kShortestReason = 3;
constexpr int kLongestReason = 500;

}  // namespace

ZeltoConnectedCashDecisionPanel::ZeltoConnectedCashDecisionPanel(bool approve, Submit submit,
                                                                 ZeltoCashBankDepositInput deposit, QWidget* parent)
    : QDialog(parent), m_approve(approve), m_submit(std::move(submit))
{
    const QString title = approve ? QStringLiteral("Autorizar cierre") : QStringLiteral("Rechazar solicitud");
    setWindowTitle(title);
    setFixedWidth(470);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(heading(title, TextSize::title2, this));
    if (!approve)
        column->addWidget(secondary(QStringLiteral("El turno volverá a quedar abierto."), this));

    m_reason = growingTextBox(2, 4, this);
    m_reason->setPlaceholderText(QStringLiteral("Motivo de la decisión"));
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-connected-cash-decision-reason"),
                                 QStringLiteral("Motivo de la decisión"));
    column->addWidget(m_reason);

    // A rejection declares no deposit: the cash stays in the open shift.
    if (approve) {
        m_deposit = new ZeltoCashBankDepositFields(std::move(deposit), this);
        column->addWidget(m_deposit);
        connect(m_deposit, &ZeltoCashBankDepositFields::changed, this, &ZeltoConnectedCashDecisionPanel::update);
    }

    m_reasonHint = secondary(QStringLiteral("Escribe un motivo de 3 a 500 caracteres."), this);
    m_reasonHint->setObjectName(QStringLiteral("zelto-connected-cash-decision-hint"));
    // The hint comes and goes as the reason is typed; the buttons stay put.
    QSizePolicy kept = m_reasonHint->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_reasonHint->setSizePolicy(kept);
    column->addWidget(m_reasonHint);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    m_submitButton = addSheetButtons(column, this, title);
    m_submitButton->setDefault(true);
    ZeltoAccessibility::identify(m_submitButton, QStringLiteral("zelto-connected-cash-decision-submit"));
    // addSheetButtons hands back the submit button alone, so the cancel button is found by its
    // text. With no match m_cancel stays null, which update() allows for.
    for (QPushButton* candidate : findChildren<QPushButton*>())
        if (candidate != m_submitButton && candidate->text() == QStringLiteral("Cancelar"))
            m_cancel = candidate;

    connect(m_reason, &QPlainTextEdit::textChanged, this, &ZeltoConnectedCashDecisionPanel::update);
    connect(m_submitButton, &QPushButton::clicked, this, [this] { save(this); });
    // Sets the opening state: the empty reason shows the hint and disables the submit button.
    update();
}

QString ZeltoConnectedCashDecisionPanel::trimmedReason() const
{
    return m_reason->toPlainText().trimmed();
}

bool ZeltoConnectedCashDecisionPanel::valid() const
{
    // The length is in UTF-16 units after trimming: " ok " counts as 2 and is refused, "caja" as 4
    // and passes.
    const qsizetype reason = trimmedReason().size();
    if (reason < kShortestReason || reason > kLongestReason)
        return false;
    // m_deposit is null for a rejection, and a deposit left switched off is not checked, so the
    // reason alone decides in both cases.
    if (!m_deposit || !m_deposit->input().enabled)
        return true;
    const std::optional<ZeltoConnectedCashBankDeposit> deposit = m_deposit->input().value();
    return deposit && deposit->valid();
}

// Escape and the window's close button arrive here too, since QDialog sends both through reject().
void ZeltoConnectedCashDecisionPanel::reject()
{
    if (m_saving)
        return;
    QDialog::reject();
}

// Hides QWidget::update(): a call by this name in the class refreshes the controls, it does not
// ask for a repaint.
void ZeltoConnectedCashDecisionPanel::update()
{
    const qsizetype reason = trimmedReason().size();
    m_reasonHint->setVisible(reason < kShortestReason || reason > kLongestReason);
    m_reason->setEnabled(!m_saving);
    if (m_deposit)
        m_deposit->setEditable(!m_saving);
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
    m_submitButton->setEnabled(valid() && !m_saving);
}

QCoro::Task<> ZeltoConnectedCashDecisionPanel::save(QPointer<ZeltoConnectedCashDecisionPanel> panel)
{
    if (!panel || panel->m_saving || !panel->valid())
        co_return;
    // Reason and deposit are read once, before the wait, and live in the coroutine's frame;
    // `start` holds them by reference.
    const QString reason = panel->trimmedReason();
    const std::optional<ZeltoConnectedCashBankDeposit> deposit =
        panel->m_approve && panel->m_deposit ? panel->m_deposit->input().value() : std::nullopt;
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // The sheet may be destroyed during the wait; the QPointer is then null and there is
        // nothing left to unlock.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->update();
    };
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_submit(reason, deposit); };
    QCoro::Task<> confirming = ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_failure, showSaving, start);
    co_await confirming;
}
