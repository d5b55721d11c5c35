/*
 * Runs a modal dialog that asks for a cancellation reason and passes it to the submit callback.
 * Each edit re-evaluates the trimmed length and switches the confirm button, and that button's
 * enabled state is what confirm() relies on. Both the length check and the submission go through
 * cleanReason(), so the text that is measured is the text that is sent. The dialog is accepted
 * only when the attempt succeeds.
 */
#include "local/ZeltoLocalSaleCancellationPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "local/engine/ZeltoLocalText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

// The sale is copied into the sheet, so what sale() returns does not follow later changes to the
// caller's object.
ZeltoLocalSaleCancellationPanel::ZeltoLocalSaleCancellationPanel(const ZeltoSale& sale, Submit submit,
                                                                 QWidget* parent)
    : QDialog(parent), m_sale(sale), m_submit(std::move(submit))
{
    const QString title = QStringLiteral("Cancelar venta ") + sale.order.folio();
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(490);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(heading(title, TextSize::title2, this));
    column->addWidget(secondary(QStringLiteral("Se restituyen las existencias y se conserva el pago original. "
                                               "Gestiona la devolución de fondos por separado."),
                                this));

    auto* reasonLabel = new QLabel(QStringLiteral("Motivo de cancelación"), this);
    column->addWidget(reasonLabel);
    m_reason = growingTextBox(2, 4, this);
    m_reason->setPlaceholderText(QStringLiteral("Motivo de cancelación"));
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-local-cancellation-reason"));
    reasonLabel->setBuddy(m_reason);
    column->addWidget(m_reason);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("Volver"), this);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one.
    back->setAutoDefault(false);
    buttons->addWidget(back);
    buttons->addStretch(1);
    m_confirm = prominentButton(QStringLiteral("Confirmar cancelación"), this);
    ZeltoAccessibility::identify(m_confirm, QStringLiteral("zelto-local-cancellation-submit"));
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &ZeltoLocalSaleCancellationPanel::confirm);
    connect(m_reason, &QPlainTextEdit::textChanged, this, &ZeltoLocalSaleCancellationPanel::updateConfirm);
    // Nothing has been typed yet: the length is 0 and the sheet opens with the button disabled.
    updateConfirm();
}

QString ZeltoLocalSaleCancellationPanel::cleanReason() const
{
    return ZeltoLocalText::trimmed(m_reason->toPlainText());
}

void ZeltoLocalSaleCancellationPanel::updateConfirm()
{
    // QString counts UTF-16 units, as the store's own check does.
    const qsizetype length = cleanReason().size();
    // Both limits are inclusive: "  ab  " trims to 2 units and stays disabled, "abc" enables the
    // button, and 501 units disable it again.
    m_confirm->setEnabled(length >= kMinReasonLength && length <= kMaxReasonLength);
}

void ZeltoLocalSaleCancellationPanel::confirm()
{
    if (!m_confirm->isEnabled())
        return;
    // A false result leaves the dialog open, and the reason is read again from the box on the next
    // try.
    if (attempt(m_failure, [&] { m_submit(cleanReason()); }))
        accept();
}
