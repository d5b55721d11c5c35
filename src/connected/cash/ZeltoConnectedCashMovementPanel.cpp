/*
 * Builds the movement sheet and works out, after each edit, whether what is typed may be sent.
 * Edits and kind changes end in update(), which derives the whole display from the fields, the
 * chosen kind and m_saving. movement() is the one reading of the fields: missing() turns it into a
 * sentence, canSubmit() into a yes or no, and save() into the value handed to the submit callback.
 * While that callback is awaited, m_saving locks the inputs and holds the sheet open.
 */
#include "connected/cash/ZeltoConnectedCashMovementPanel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashSheetAttempt.h"
#include "connected/cash/ZeltoConnectedCashBankDeposit.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountValidator.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using MovementKind = ZeltoConnectedCashMovement::Kind;

ZeltoConnectedCashMovementPanel::ZeltoConnectedCashMovementPanel(ZeltoConnectedCashSummary summary, Submit submit,
                                                                 QWidget* parent)
    : QDialog(parent), m_summary(std::move(summary)), m_submit(std::move(submit))
{
    setWindowTitle(QStringLiteral("Registrar movimiento"));
    setFixedWidth(490);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(heading(QStringLiteral("Registrar movimiento"), TextSize::title2, this));

    auto* inputs = new QVBoxLayout;
    inputs->setSpacing(10);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("Tipo de movimiento"), this));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // The enum value serves as button id and as index into m_kinds, and is cast back to a kind on
    // a click. The kinds therefore have to stay numbered from 0 without gaps, and m_kinds as long
    // as their number.
    for (MovementKind kind : {MovementKind::deposit, MovementKind::withdraw, MovementKind::adjust}) {
        auto* segment = new QPushButton(ZeltoConnectedCashMovement::title(kind), this);
        segment->setCheckable(true);
        // Push buttons in a dialog are auto-default, so Return on a focused segment would press
        // that segment instead of the submit button.
        segment->setAutoDefault(false);
        segment->setChecked(kind == m_kind);
        group->addButton(segment, int(kind));
        kindRow->addWidget(segment);
        m_kinds[size_t(kind)] = segment;
    }
    kindRow->addStretch(1);
    inputs->addLayout(kindRow);

    m_amount = new QLineEdit(this);
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    ZeltoAmountValidator::restrict(m_amount);
    ZeltoAccessibility::identify(m_amount, QStringLiteral("zelto-connected-cash-movement-amount"),
                                 QStringLiteral("Importe"));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(new QLabel(QStringLiteral("Importe"), this));
    amountRow->addWidget(m_amount, 1);
    inputs->addLayout(amountRow);
    m_reason = new QLineEdit(this);
    inputs->addWidget(m_reason);
    m_reference = new QLineEdit(this);
    m_reference->setPlaceholderText(QStringLiteral("Referencia (opcional)"));
    ZeltoAccessibility::label(m_reference, QStringLiteral("Referencia (opcional)"));
    inputs->addWidget(m_reference);
    m_extraordinary = symbolNotice(QStringLiteral("Retiro extraordinario. Requiere un supervisor o administrador."),
                                   QStringLiteral("person.badge.shield.checkmark"), this);
    m_extraordinary->setObjectName(QStringLiteral("zelto-connected-cash-movement-extraordinary"));
    inputs->addWidget(m_extraordinary);
    column->addLayout(inputs);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);
    m_missingLine = secondary(QString(), this);
    m_missingLine->setObjectName(QStringLiteral("zelto-connected-cash-movement-missing"));
    m_missingLine->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Two lines are kept for it, filled or not: the buttons under it never
    // move.
    m_missingLine->setFixedHeight(2 * m_missingLine->fontMetrics().lineSpacing());
    column->addWidget(m_missingLine);

    m_submitButton = addSheetButtons(column, this, QStringLiteral("Registrar movimiento"));
    m_submitButton->setDefault(true);
    ZeltoAccessibility::identify(m_submitButton, QStringLiteral("zelto-connected-cash-movement-submit"));
    // Cancel is found by its caption. If the caption changes, m_cancel stays null and update()
    // leaves that button enabled, though reject() still holds the sheet open while saving.
    for (QPushButton* candidate : findChildren<QPushButton*>())
        if (candidate != m_submitButton && candidate->text() == QStringLiteral("Cancelar"))
            m_cancel = candidate;

    // idClicked comes from the user's click and not from setChecked(), so setKind() can check a
    // segment without calling itself again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setKind(MovementKind(id)); });
    // Said at once; the rest waits for the text, which is in flux while a
    // refused key is being undone.
    connect(m_amount, &QLineEdit::inputRejected, this, [this] {
        m_keyRefused = true;
        m_missingLine->setText(QString::fromUtf8(ZeltoAmountValidator::kAmountOnly));
    });
    // After "12" and a refused key, typing on to "123" keeps the refusal on screen; clearing the
    // field drops it.
    connect(m_amount, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Emptied, the amount starts over.
        m_keyRefused = m_keyRefused && !text.isEmpty();
        update();
    });
    for (QLineEdit* field : {m_reason, m_reference})
        connect(field, &QLineEdit::textChanged, this, [this] {
            // Typing on elsewhere, the refused key was seen.
            m_keyRefused = false;
            update();
        });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. That is why save() receives a guarded pointer.
    connect(m_submitButton, &QPushButton::clicked, this, [this] { save(this); });
    // Has to come last: it gives the reason field its first placeholder and runs update(), which
    // touches the widgets and m_cancel set up above.
    setKind(MovementKind::deposit);
}

std::optional<ZeltoConnectedCashMovement> ZeltoConnectedCashMovementPanel::movement() const
{
    const std::optional<int64_t> cents = ZeltoMoney::cents(m_amount->text());
    if (!cents)
        return std::nullopt;
    // Trimming here means the trim test in valid() cannot fail for a typed movement, and that
    // lengths are measured without outer blanks: " abc " counts as 3.
    return ZeltoConnectedCashMovement{m_kind, *cents, m_reason->text().trimmed(), m_reference->text().trimmed()};
}

bool ZeltoConnectedCashMovementPanel::extraordinary() const
{
    const std::optional<ZeltoConnectedCashMovement> typed = movement();
    // Without a threshold in the summary no withdrawal is extraordinary. With one of 50000 cents,
    // 50000 is extraordinary and 49999 is not.
    return m_kind == MovementKind::withdraw && typed && m_summary.extraordinaryWithdrawCents
           && typed->cents >= *m_summary.extraordinaryWithdrawCents;
}

// Gives the first unmet condition, from the amount down to the authorisation. These tests mirror
// valid() and canSubmit(), so a limit changed there has to change here too, or the button would be
// off with no reason shown.
std::optional<QString> ZeltoConnectedCashMovementPanel::missing() const
{
    const std::optional<ZeltoConnectedCashMovement> typed = movement();
    if (!typed)
        return QStringLiteral("Escribe el importe.");
    if (typed->cents < 1)
        return QStringLiteral("Escribe un importe mayor que cero.");
    if (typed->cents > ZeltoConnectedCashBankDeposit::kLargestAmount)
        return QStringLiteral("Escribe un importe menor.");
    if (typed->kind != MovementKind::deposit && typed->reason.size() < 3)
        return QStringLiteral("Escribe el motivo, de al menos 3 caracteres.");
    if (typed->reason.size() > 500)
        return QStringLiteral("Acorta el motivo a 500 caracteres.");
    if (typed->reference.size() > 120)
        return QStringLiteral("Acorta la referencia a 120 caracteres.");
    if (extraordinary() && !m_summary.canAuthorize)
        return QStringLiteral("Un supervisor o administrador debe registrar este retiro extraordinario.");
    return std::nullopt;
}

bool ZeltoConnectedCashMovementPanel::canSubmit() const
{
    // Unlike missing(), this also looks at m_saving, so a second press during a save is turned
    // away.
    const std::optional<ZeltoConnectedCashMovement> typed = movement();
    return typed && typed->valid() && (!extraordinary() || m_summary.canAuthorize) && !m_saving;
}

void ZeltoConnectedCashMovementPanel::reject()
{
    // Escape and the window's close button also arrive here through QDialog, so disabling Cancel
    // alone would not keep the sheet open.
    if (m_saving)
        return;
    QDialog::reject();
}

void ZeltoConnectedCashMovementPanel::setKind(MovementKind kind)
{
    m_kind = kind;
    // A clicked segment is already checked; this serves the call from the constructor. The
    // exclusive group unchecks the others.
    m_kinds[size_t(kind)]->setChecked(true);
    const QString reason = kind == MovementKind::deposit ? QStringLiteral("Motivo (opcional)") : QStringLiteral("Motivo (obligatorio)");
    m_reason->setPlaceholderText(reason);
    ZeltoAccessibility::label(m_reason, reason);
    // A new kind can change the verdict on the same text: an empty reason blocks a withdrawal but
    // not a deposit.
    update();
}

// Hides QWidget::update(): inside this class the name refreshes the form's state and does not ask
// for a repaint.
void ZeltoConnectedCashMovementPanel::update()
{
    m_extraordinary->setVisible(extraordinary());
    for (QWidget* input : {static_cast<QWidget*>(m_amount), static_cast<QWidget*>(m_reason),
                           static_cast<QWidget*>(m_reference)})
        input->setEnabled(!m_saving);
    for (QAbstractButton* segment : m_kinds)
        segment->setEnabled(!m_saving);
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
    m_submitButton->setEnabled(canSubmit());
    // During a save the button is off because of the save, not the input, so nothing is reported
    // as lacking. A refused key takes precedence over what is lacking.
    const std::optional<QString> lacking = m_saving ? std::nullopt : missing();
    m_missingLine->setText(m_keyRefused ? QString::fromUtf8(ZeltoAmountValidator::kAmountOnly)
                                        : lacking.value_or(QString()));
}

// Static, with a guarded pointer, because the panel may be destroyed while the submission is
// awaited; a member coroutine would then resume on a dangling this.
QCoro::Task<> ZeltoConnectedCashMovementPanel::save(QPointer<ZeltoConnectedCashMovementPanel> panel)
{
    if (!panel || !panel->canSubmit())
        co_return;
    // Taken once, before the wait, so what is sent cannot differ from what canSubmit() has just
    // accepted.
    const ZeltoConnectedCashMovement movement = *panel->movement();
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // The saving state may be reset after the panel has gone; the pointer is then null and
        // there is nothing left to refresh.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->update();
    };
    // Capturing by reference works because panel and movement live in this coroutine's frame,
    // which lasts until the co_await below has finished.
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_submit(movement); };
    QCoro::Task<> confirming = ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_failure, showSaving, start);
    co_await confirming;
}
