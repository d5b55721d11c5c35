/*
 * Builds the sheet for one revision, reads its fields back into a command and sends that with the
 * reason. Every edit runs update(), which enables the submit button only while acceptable() holds
 * and nothing is being sent. A click starts save(), which copies the command and the reason, then
 * hands the sending to ZeltoCashSheetAttempt together with a callback that switches m_saving. That
 * flag locks the inputs and makes reject() refuse until the attempt clears it.
 */
#include "connected/cash/ZeltoConnectedCashRevisionPanel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/cash/ZeltoCashSheetAttempt.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using CashRevisionKind = ZeltoConnectedCashRevision::Kind;

namespace {

QLineEdit* amountField(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    ZeltoAccessibility::identify(field, identifier, title);
    return field;
}

// The expected cash may be negative: it starts with its sign.
QString signedInput(int64_t cents)
{
    // The sign is written apart from the amount, the form signedCents() takes back: -2500 becomes
    // a minus followed by the text for 2500.
    return cents < 0 ? QStringLiteral("-") + ZeltoMoney::input(-cents) : ZeltoMoney::input(cents);
}

}  // namespace

ZeltoConnectedCashRevisionPanel::ZeltoConnectedCashRevisionPanel(ZeltoConnectedCashRevision revision, Submit submit,
                                                                 QWidget* parent)
    : QDialog(parent), m_revision(revision), m_submit(std::move(submit))
{
    setWindowTitle(m_revision.action());
    setFixedWidth(470);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(heading(m_revision.action(), TextSize::title2, this));

    auto* inputs = new QFormLayout;
    inputs->setVerticalSpacing(10);
    // For the other kinds both amount pointers stay null, which the connections below, update()
    // and command() allow for.
    if (m_revision.kind == CashRevisionKind::adjust) {
        m_counted = amountField(QStringLiteral("Efectivo contado"), QStringLiteral("zelto-connected-cash-revision-counted"),
                                this);
        m_counted->setText(ZeltoMoney::input(m_revision.counted));
        inputs->addRow(QStringLiteral("Efectivo contado"), m_counted);
        m_expected = amountField(QStringLiteral("Efectivo esperado"),
                                 QStringLiteral("zelto-connected-cash-revision-expected"), this);
        m_expected->setText(signedInput(m_revision.expected));
        inputs->addRow(QStringLiteral("Efectivo esperado"), m_expected);
    }
    m_reason = growingTextBox(2, 4, this);
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-connected-cash-revision-reason"),
                                 QStringLiteral("Motivo"));
    inputs->addRow(QStringLiteral("Motivo"), m_reason);
    column->addLayout(inputs);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    m_submitButton = addSheetButtons(column, this, m_revision.action());
    // No key confirms a revision: it is pressed on purpose.
    m_submitButton->setAutoDefault(false);
    m_submitButton->setDefault(false);
    ZeltoAccessibility::identify(m_submitButton, QStringLiteral("zelto-connected-cash-revision-submit"));
    if (m_revision.kind == CashRevisionKind::invalidate) {
        QPalette palette = m_submitButton->palette();
        palette.setColor(QPalette::ButtonText, QColor(0xC6, 0x28, 0x28));
        m_submitButton->setPalette(palette);
    }
    // addSheetButtons() hands back only the submit button, so the cancel button is found by its
    // text. If that text changes, m_cancel stays null and update() no longer disables it during a
    // send.
    for (QPushButton* candidate : findChildren<QPushButton*>())
        if (candidate != m_submitButton && candidate->text() == QStringLiteral("Cancelar"))
            m_cancel = candidate;

    for (QLineEdit* field : {m_counted, m_expected})
        if (field)
            connect(field, &QLineEdit::textChanged, this, &ZeltoConnectedCashRevisionPanel::update);
    connect(m_reason, &QPlainTextEdit::textChanged, this, &ZeltoConnectedCashRevisionPanel::update);
    connect(m_submitButton, &QPushButton::clicked, this, [this] { save(this); });
    // The amounts were filled in before their signals were connected, so the first enabled state
    // has to be set here.
    update();
}

std::optional<int64_t> ZeltoConnectedCashRevisionPanel::signedCents(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'-')) {
        const std::optional<int64_t> cents = ZeltoMoney::cents(trimmed.mid(1));
        if (!cents)
            return std::nullopt;
        return -*cents;
    }
    return ZeltoMoney::cents(trimmed);
}

std::optional<ZeltoConnectedCashRevision> ZeltoConnectedCashRevisionPanel::command() const
{
    // Reopening and invalidating carry no figures, so the revision goes back as it was given and
    // the null amount fields are not touched.
    if (m_revision.kind != CashRevisionKind::adjust)
        return m_revision;
    const std::optional<int64_t> counted = ZeltoMoney::cents(m_counted->text());
    const std::optional<int64_t> expected = signedCents(m_expected->text());
    if (!counted || !expected)
        return std::nullopt;
    return ZeltoConnectedCashRevision::adjust(*counted, *expected);
}

QString ZeltoConnectedCashRevisionPanel::note() const
{
    return m_reason->toPlainText().trimmed();
}

bool ZeltoConnectedCashRevisionPanel::acceptable() const
{
    // QString's length is in UTF-16 units, the measure the service keeps.
    const qsizetype length = note().size();
    // Both limits are inclusive and apply to the trimmed text: "ok" with spaces around it counts 2
    // and is refused, while an emoji stored as a surrogate pair counts 2 by itself.
    return command() && length >= kShortestReason && length <= kLongestReason;
}

void ZeltoConnectedCashRevisionPanel::reject()
{
    // Escape and the window's close button also end up here, so neither can take the sheet away
    // during a send. accept() is not held back, which lets a successful attempt close it.
    if (m_saving)
        return;
    QDialog::reject();
}

// Hides QWidget::update() inside this class: a call here sets enabled states and requests no
// repaint.
void ZeltoConnectedCashRevisionPanel::update()
{
    for (QWidget* input : {static_cast<QWidget*>(m_counted), static_cast<QWidget*>(m_expected),
                           static_cast<QWidget*>(m_reason), static_cast<QWidget*>(m_cancel)})
        if (input)
            input->setEnabled(!m_saving);
    m_submitButton->setEnabled(!m_saving && acceptable());
}

// Static and given a QPointer, because the sheet may be destroyed while the coroutine is
// suspended.
QCoro::Task<> ZeltoConnectedCashRevisionPanel::save(QPointer<ZeltoConnectedCashRevisionPanel> panel)
{
    // The saving test stops a second send, and acceptable() guarantees that command() has a value
    // to dereference below.
    if (!panel || panel->m_saving || !panel->acceptable())
        co_return;
    const ZeltoConnectedCashRevision revision = *panel->command();
    const QString reason = panel->note();
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // This can be called after the wait, when the sheet may already be gone.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->update();
    };
    // Captures by reference the locals kept in this coroutine's frame; they last until the wait on
    // confirming ends, so start must not be kept beyond it.
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_submit(revision, reason); };
    QCoro::Task<> confirming = ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_failure, showSaving, start);
    co_await confirming;
}
