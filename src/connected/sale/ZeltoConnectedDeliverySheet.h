#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Sends an order's receipt (or a quote) by e-mail, WhatsApp or both, once,
// and shows per channel whether the service confirmed it, whether it
// certainly stayed unsent, or whether it has to be verified.
class ZeltoConnectedDeliverySheet final : public QDialog {
    Q_OBJECT

public:
    // Delivers one request through the service: returns when the service
    // confirmed it, throws ZeltoConnectedSaleError::notSent when nothing
    // left the register, anything else when the outcome is unknown.
    using Send = std::function<QCoro::Task<>(ZeltoConnectedDeliveryRequest)>;

    static constexpr const char* kConfirmed = "Envío confirmado";
    static constexpr const char* kNotSent = "La solicitud quedó sin enviar";
    static constexpr const char* kUnverified = "Envío por verificar";

    // `email` and `whatsapp` are the customer's stored ones: they prefill
    // the fields; e-mail starts chosen, WhatsApp not, whatever they hold.
    ZeltoConnectedDeliverySheet(QString folio, std::optional<QString> name, std::optional<QString> email,
                                std::optional<QString> whatsapp, Send send, QWidget* parent = nullptr);

    // The requests "Enviar comprobante" would send now: one per chosen
    // channel, or none at all when any recipient is not valid.
    std::vector<ZeltoConnectedDeliveryRequest> requests() const;
    bool sending() const { return m_sending; }
    const std::map<ZeltoConnectedDeliveryChannel, QString>& outcomes() const { return m_outcomes; }
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return m_confirmation; }

    // "Revisar envío": asks before sending.
    void review();
    // "Enviar comprobante" in the confirmation.
    void submit();

    // Refused while sending.
    void reject() override;

private:
    static QCoro::Task<> sendAll(QPointer<ZeltoConnectedDeliverySheet> sheet,
                                 std::vector<ZeltoConnectedDeliveryRequest> requests);
    void refresh();

    QString m_folio;
    std::optional<QString> m_contactName;
    Send m_send;
    bool m_sending = false;
    std::map<ZeltoConnectedDeliveryChannel, QString> m_outcomes;

    QWidget* m_form = nullptr;
    QCheckBox* m_usesEmail = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_usesWhatsApp = nullptr;
    QLineEdit* m_phone = nullptr;
    QFormLayout* m_outcomeRows = nullptr;
    QLabel* m_spinner = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_review = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
