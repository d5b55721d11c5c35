/*
 * Builds the sheet that opens a shift with a starting fund and an optional note. Edits run
 * update(), which sets the length notice and the submit button from the current text. save() reads
 * the fields again, keeps their values and passes them to the submit callback through
 * ZeltoCashSheetAttempt::confirm, along with a function that switches m_saving. While m_saving is
 * set, the fields are disabled and reject() keeps the sheet open.
 */
#include "connected/cash/ZeltoConnectedCashOpenPanel.h"

#include <QHBoxLayout>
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

ZeltoConnectedCashOpenPanel::ZeltoConnectedCashOpenPanel(Submit submit, QWidget* parent)
    : QDialog(parent), m_submit(std::move(submit))
{
    setWindowTitle(QStringLiteral("Abrir turno"));
    setFixedWidth(470);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(15);
    column->addWidget(heading(QStringLiteral("Abrir turno"), TextSize::title2, this));

    auto* fundRow = new QHBoxLayout;
    fundRow->addWidget(new QLabel(QStringLiteral("Fondo inicial"), this));
    fundRow->addStretch(1);
    // Real text and not just the placeholder, since openingCents() reads the text and a
    // placeholder is no part of it.
    m_amount = new QLineEdit(QStringLiteral("0.00"), this);
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setFixedWidth(160);
    m_amount->setFont(monospaced(m_amount->font()));
    ZeltoAccessibility::identify(m_amount, QStringLiteral("zelto-connected-opening-fund"),
                                 QStringLiteral("Fondo inicial"));
    fundRow->addWidget(m_amount);
    column->addLayout(fundRow);

    m_note = growingTextBox(2, 4, this);
    m_note->setPlaceholderText(QStringLiteral("Nota de apertura (opcional)"));
    ZeltoAccessibility::label(m_note, QStringLiteral("Nota de apertura (opcional)"));
    column->addWidget(m_note);

    // The 500 is written out here while the check uses kLongestNote; the two have to change
    // together.
    m_noteTooLong = secondary(QStringLiteral("La nota admite hasta 500 caracteres."), this);
    column->addWidget(m_noteTooLong);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    m_submitButton = addSheetButtons(column, this, QStringLiteral("Abrir turno"));
    m_submitButton->setDefault(true);
    ZeltoAccessibility::identify(m_submitButton, QStringLiteral("zelto-connected-opening-submit"));
    // Found by its caption; with another caption m_cancel stays null, which update() allows for.
    for (QPushButton* candidate : findChildren<QPushButton*>())
        if (candidate != m_submitButton && candidate->text() == QStringLiteral("Cancelar"))
            m_cancel = candidate;

    connect(m_amount, &QLineEdit::textChanged, this, &ZeltoConnectedCashOpenPanel::update);
    connect(m_note, &QPlainTextEdit::textChanged, this, &ZeltoConnectedCashOpenPanel::update);
    connect(m_submitButton, &QPushButton::clicked, this, [this] { save(this); });
    // The starting text was set before the signals were connected, so this call gives the notice
    // and the button their first state.
    update();
}

std::optional<int64_t> ZeltoConnectedCashOpenPanel::openingCents() const
{
    return ZeltoMoney::cents(m_amount->text());
}

QString ZeltoConnectedCashOpenPanel::trimmedNote() const
{
    // Both the length check and the sent note use this trimmed text, so blank lines at either end
    // neither count nor travel.
    return m_note->toPlainText().trimmed();
}

void ZeltoConnectedCashOpenPanel::reject()
{
    // Covers Escape and the window's close button too, which QDialog routes through reject().
    if (m_saving)
        return;
    QDialog::reject();
}

// Takes the place of QWidget::update() in this class: it refreshes the form and does not schedule
// a repaint.
void ZeltoConnectedCashOpenPanel::update()
{
    // QString's length is in UTF-16 units, the measure the service keeps.
    const bool noteTooLong = trimmedNote().size() > kLongestNote;
    m_noteTooLong->setVisible(noteTooLong);
    m_amount->setEnabled(!m_saving);
    m_note->setEnabled(!m_saving);
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
    // openingCents() is tested for presence, not for its value: a fund of 0 cents leaves the
    // button enabled, while text that does not read as an amount turns it off.
    m_submitButton->setEnabled(!m_saving && openingCents() && !noteTooLong);
}

QCoro::Task<> ZeltoConnectedCashOpenPanel::save(QPointer<ZeltoConnectedCashOpenPanel> panel)
{
    // The same checks as the button's, for a Return pressed meanwhile.
    if (!panel || panel->m_saving)
        co_return;
    // Amount and note are copied before the wait, so the callback gets the values checked here.
    const std::optional<int64_t> cents = panel->openingCents();
    const QString note = panel->trimmedNote();
    if (!cents || note.size() > kLongestNote)
        co_return;
    // Named, not temporaries of the wait: the compiler keeps them whole.
    const auto showSaving = [panel](bool saving) {
        // The panel may have been destroyed during the wait, so the guarded pointer is tested
        // before its state is touched.
        if (!panel)
            return;
        panel->m_saving = saving;
        panel->update();
    };
    // The references stay valid because cents, note and panel belong to this coroutine's frame,
    // which outlives the awaited attempt.
    const ZeltoCashSheetAttempt::Start start = [&] { return panel->m_submit(*cents, note); };
    QCoro::Task<> confirming = ZeltoCashSheetAttempt::confirm(panel.data(), panel->m_failure, showSaving, start);
    co_await confirming;
}
