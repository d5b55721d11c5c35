/*
 * Lets the cashier choose channels and recipients, confirm them in a second box, and then see one
 * outcome row per channel. Toggles and edits run refresh(), which derives the widget state from
 * the checkboxes, m_sending and m_outcomes. review() opens the confirmation, whose accept button
 * calls submit(); that starts sendAll(), which works on its own copies and may outlive the dialog.
 * Once m_outcomes holds an entry the form stays locked, so one sheet sends at most one batch.
 */
#include "connected/sale/ZeltoConnectedDeliverySheet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

QString label(ZeltoConnectedDeliveryChannel channel)
{
    // Any channel other than email gets the WhatsApp text, so a further channel would need a case
    // of its own here.
    return channel == ZeltoConnectedDeliveryChannel::email ? QStringLiteral("Correo") : QStringLiteral("WhatsApp");
}

}  // namespace

ZeltoConnectedDeliverySheet::ZeltoConnectedDeliverySheet(QString folio, std::optional<QString> name,
                                                         std::optional<QString> email, std::optional<QString> whatsapp,
                                                         Send send, QWidget* parent)
    : QDialog(parent), m_folio(std::move(folio)), m_contactName(std::move(name)), m_send(std::move(send))
{
    setObjectName(QStringLiteral("zelto-connected-send"));
    setWindowTitle(QStringLiteral("Enviar comprobante"));
    setFixedWidth(430);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(23, 23, 23, 23);
    column->setSpacing(16);

    column->addWidget(new QLabel(QStringLiteral("Enviar comprobante"), this));
    column->itemAt(0)->widget()->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    auto* order = new QFormLayout;
    order->addRow(QStringLiteral("Pedido"), new QLabel(m_folio, this));
    column->addLayout(order);

    // The four inputs share this parent so that refresh() can lock them with a single
    // setEnabled().
    m_form = new QWidget(this);
    auto* fields = new QVBoxLayout(m_form);
    fields->setContentsMargins(0, 0, 0, 0);
    m_usesEmail = new QCheckBox(QStringLiteral("Correo"), m_form);
    m_usesEmail->setObjectName(QStringLiteral("zelto-connected-send-email-toggle"));
    m_usesEmail->setChecked(true);
    m_email = new QLineEdit(email.value_or(QString()), m_form);
    m_email->setPlaceholderText(QStringLiteral("Correo del destinatario"));
    ZeltoAccessibility::identify(m_email, QStringLiteral("zelto-connected-send-email"), m_email->placeholderText());
    m_usesWhatsApp = new QCheckBox(QStringLiteral("WhatsApp"), m_form);
    m_usesWhatsApp->setObjectName(QStringLiteral("zelto-connected-send-whatsapp-toggle"));
    m_phone = new QLineEdit(whatsapp.value_or(QString()), m_form);
    m_phone->setPlaceholderText(QStringLiteral("Número con lada"));
    ZeltoAccessibility::identify(m_phone, QStringLiteral("zelto-connected-send-whatsapp"), m_phone->placeholderText());
    for (QWidget* field : {static_cast<QWidget*>(m_usesEmail), static_cast<QWidget*>(m_email),
                           static_cast<QWidget*>(m_usesWhatsApp), static_cast<QWidget*>(m_phone)})
        fields->addWidget(field);
    column->addWidget(m_form);

    m_outcomeRows = new QFormLayout;
    column->addLayout(m_outcomeRows);

    auto* buttons = new QHBoxLayout;
    m_spinner = new QLabel(QStringLiteral("…"), this);
    m_spinner->setAccessibleName(QStringLiteral("Enviando"));
    buttons->addWidget(m_spinner);
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setObjectName(QStringLiteral("zelto-connected-send-close"));
    // With autoDefault off, Enter in a text field cannot press "Cerrar".
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    m_review = ZeltoOperationWidgets::prominentButton(QStringLiteral("Revisar envío"), this);
    ZeltoAccessibility::identify(m_review, QStringLiteral("zelto-connected-send-review"), m_review->text());
    connect(m_review, &QPushButton::clicked, this, &ZeltoConnectedDeliverySheet::review);
    buttons->addWidget(m_review);
    column->addLayout(buttons);

    // Connected after the initial values are set, so that setChecked() above does not run
    // refresh() while m_review and the other widgets are still null. The explicit call at the end
    // gives the first state.
    for (QCheckBox* toggle : {m_usesEmail, m_usesWhatsApp})
        connect(toggle, &QCheckBox::toggled, this, &ZeltoConnectedDeliverySheet::refresh);
    for (QLineEdit* field : {m_email, m_phone})
        connect(field, &QLineEdit::textChanged, this, &ZeltoConnectedDeliverySheet::refresh);
    refresh();
}

std::vector<ZeltoConnectedDeliveryRequest> ZeltoConnectedDeliverySheet::requests() const
{
    const std::optional<QString> name =
        m_contactName ? std::optional(ZeltoText::leadingCharacters(*m_contactName, 160)) : std::nullopt;
    std::vector<ZeltoConnectedDeliveryRequest> list;
    // E-mail is added first, so it is also sent first and listed first in the confirmation.
    if (m_usesEmail->isChecked())
        list.push_back({ZeltoConnectedDeliveryChannel::email, m_email->text().trimmed(), std::nullopt, name});
    if (m_usesWhatsApp->isChecked())
        list.push_back({ZeltoConnectedDeliveryChannel::whatsapp, std::nullopt, m_phone->text().trimmed(), name});
    // Never a partial choice: one bad recipient holds back the other.
    for (const auto& request : list) {
        if (!request.validRecipient())
            return {};
    }
    return list;
}

void ZeltoConnectedDeliverySheet::review()
{
    const auto list = requests();
    // An empty list means either no channel chosen or a recipient that fails validRecipient(). The
    // visibility test keeps a second click from stacking another box on the open one;
    // m_confirmation is a QPointer, so it reads null once an earlier box has been deleted.
    if (list.empty() || m_sending || !m_outcomes.empty() || (m_confirmation && m_confirmation->isVisible()))
        return;
    QStringList recipients;
    for (const auto& request : list)
        recipients.append(request.toEmail.value_or(request.toWhatsapp.value_or(QString())));
    m_confirmation = new QMessageBox(this);
    m_confirmation->setIcon(QMessageBox::Question);
    m_confirmation->setWindowTitle(QStringLiteral("Enviar comprobante"));
    m_confirmation->setText(QStringLiteral("¿Enviar el comprobante %1?").arg(m_folio));
    m_confirmation->setInformativeText(recipients.join(QStringLiteral(" · ")));
    m_confirmation->setObjectName(QStringLiteral("zelto-connected-send-confirmation"));
    // The box deletes itself after either button. deleteLater() waits for the event loop, so the
    // handlers of the clicked button still run on a live object.
    connect(m_confirmation, &QDialog::finished, m_confirmation, &QObject::deleteLater);
    auto* sendButton = m_confirmation->addButton(QStringLiteral("Enviar comprobante"), QMessageBox::AcceptRole);
    sendButton->setObjectName(QStringLiteral("zelto-connected-send-confirm"));
    m_confirmation->addButton(QStringLiteral("Volver"), QMessageBox::RejectRole);
    connect(sendButton, &QPushButton::clicked, this, &ZeltoConnectedDeliverySheet::submit);
    // open() returns at once and runs no nested event loop; the answer arrives through the clicked
    // connection above.
    m_confirmation->open();
}

void ZeltoConnectedDeliverySheet::submit()
{
    // Built again instead of carried over from review(), so what goes out is what the form holds
    // now. The guards are repeated because submit() is public and can be called without the
    // confirmation.
    auto list = requests();
    if (m_sending || !m_outcomes.empty() || list.empty())
        return;
    // Set before the coroutine starts, so that the form and "Cerrar" are already locked when
    // sendAll() first suspends.
    m_sending = true;
    refresh();
    // Not awaited: a QCoro task starts running when called and goes on after the returned object
    // is destroyed.
    sendAll(this, std::move(list));
}

// Static, with the sheet behind a QPointer, so that nothing in the loop needs a live `this`.
// Requests go out one after another, and a throw from one becomes its outcome instead of ending
// the loop.
QCoro::Task<> ZeltoConnectedDeliverySheet::sendAll(QPointer<ZeltoConnectedDeliverySheet> sheet,
                                                   std::vector<ZeltoConnectedDeliveryRequest> requests)
{
    // Copied while the sheet certainly exists, since a later pass may need it after m_send has
    // been destroyed.
    const Send send = sheet->m_send;
    for (const auto& request : requests) {
        QString outcome = QString::fromUtf8(kConfirmed);
        try {
            QCoro::Task<> sending = send(request);
            co_await sending;
        } catch (const ZeltoConnectedSaleError& error) {
            // Only notSent proves that nothing left; any other error may have come after the
            // service received the request, so it is shown as still to verify.
            outcome = QString::fromUtf8(error.kind() == ZeltoConnectedSaleError::Case::notSent ? kNotSent : kUnverified);
        } catch (...) {
            outcome = QString::fromUtf8(kUnverified);
        }
        // The second request goes out even when the sheet went away: the
        // cashier confirmed both.
        if (sheet) {
            sheet->m_outcomes[request.channel] = outcome;
            sheet->refresh();
        }
    }
    if (sheet) {
        // Cleared after the last request, so the sheet cannot be dismissed between two of them.
        // m_outcomes is filled by now and keeps the form locked.
        sheet->m_sending = false;
        sheet->refresh();
    }
}

void ZeltoConnectedDeliverySheet::reject()
{
    // Escape and the window's close button also end up here, because QDialog routes both through
    // reject().
    if (!m_sending)
        QDialog::reject();
}

void ZeltoConnectedDeliverySheet::refresh()
{
    m_form->setEnabled(!m_sending && m_outcomes.empty());
    // A hidden field keeps its text, so ticking the channel again brings the recipient back;
    // requests() goes by the checkbox, not by the text.
    m_email->setVisible(m_usesEmail->isChecked());
    m_phone->setVisible(m_usesWhatsApp->isChecked());
    // removeRow() also deletes the row's widgets, so rebuilding the list leaves no old labels
    // behind.
    while (m_outcomeRows->rowCount() > 0)
        m_outcomeRows->removeRow(0);
    for (const auto& [channel, outcome] : m_outcomes) {
        auto* value = new QLabel(outcome, this);
        value->setObjectName(QStringLiteral("zelto-connected-send-outcome-") + rawValue(channel));
        m_outcomeRows->addRow(label(channel), value);
    }
    m_spinner->setVisible(m_sending);
    m_close->setEnabled(!m_sending);
    m_review->setVisible(m_outcomes.empty());
    // Because text changes lead here, the button follows the validity of the recipients as they
    // are typed.
    m_review->setEnabled(!m_sending && !requests().empty());
}
