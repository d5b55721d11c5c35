#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/followup/ZeltoConnectedOrderModel.h"
#include "connected/orders/wire/ZeltoConnectedOrderDocumentAction.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoConnectedProofChooser;
class ZeltoConnectedReceiptActions;
class ZeltoThermalPrinter;

// One service-side order followed up at the register: its folio, customer,
// status, totals and taxes, its lines and the history of its payments, and
// the payment on account, its recovery, the cancellation, the documents and
// the ticket. It owns the order's model for its whole life, shows the
// model's state and starts its operations one at a time.
class ZeltoConnectedOrderDetailView final : public QWidget {
    Q_OBJECT
public:
    using Model = ZeltoConnectedOrderModel;
    using Detail = ZeltoConnectedOrderDetail;
    using Method = ZeltoConnectedOrderPaymentMethod;
    using OnDocument = std::function<QCoro::Task<>(ZeltoConnectedOrderDocumentAction, Detail)>;

    struct Inputs {
        QString documentID;
        ZeltoConnectedScope scope;
        ZeltoConnectedOrderTransport* transport = nullptr;
        std::optional<QString> currency;
        std::optional<QString> locale;
        std::optional<QString> timeZone;
        bool readOnly = false;
        // The run's own journal under "--ui-testing"; tests give one.
        bool uiTesting = false;
        std::optional<ZeltoConnectedOrderJournal> journal;
        // The sale journal read for a card charge left unconfirmed on the
        // order; the one in the user's data folder when none.
        std::optional<ZeltoConnectedSaleJournal> saleJournal;
        // The system clock when none.
        const ZeltoClock* clock = nullptr;
        // The order changed on the service.
        std::function<void()> onChange;
        ZeltoConnectedReceiptActions* receiptActions = nullptr;
        ZeltoThermalPrinter* printer = nullptr;
        OnDocument onDocument;
        ZeltoConnectedProofChooser* proofChooser = nullptr;
        // Opens a proof link outside the program.
        std::function<void(const QUrl&)> openURL;
        std::function<void()> dismiss;
    };

    // One row of the payment history.
    struct HistoricalPayment {
        QString method;
        std::optional<QString> transaction;
        std::optional<QString> reference;
        QString status;
        std::optional<QString> createdAt;
        int64_t cents = 0;
        std::optional<Detail::Payment::Attachment> attachment;

        // "Confirmado", "Revertido", "Cancelado", "Pendiente", "Rechazado";
        // "Estado sin confirmar" for a status this program does not know.
        QString statusLabel() const;
        bool operator==(const HistoricalPayment&) const = default;
    };

    explicit ZeltoConnectedOrderDetailView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedOrderDetailView() override;

    Model& model() { return *m_model; }
    const QString& currency() const { return m_currency; }
    const QTimeZone& timeZone() const { return m_timeZone; }
    bool actionBusy() const { return m_actionBusy; }
    // Neither the screen nor its model runs anything: it may be closed.
    bool mayClose() const;
    // A write, a document or a proof started from the screen runs.
    bool writing() const { return m_writing; }

    // Three ASCII letters once trimmed and upper-cased; "MXN" otherwise.
    static QString normalizedCurrency(const std::optional<QString>& code);
    // The zone of a known identifier; this computer's otherwise.
    static QTimeZone zone(const std::optional<QString>& identifier);
    // A typed amount: 1 to 11 digits, optionally "." or "," and up to two
    // decimals, at most 10^12 cents; nothing for anything else.
    static std::optional<int64_t> parseAmount(const QString& text);
    // The receipts first, each with the proof of the order's payment of the
    // same id; then the order's payments no receipt names, in list order.
    static std::vector<HistoricalPayment> historicalPayments(const Detail& detail,
                                                             const std::vector<ZeltoConnectedOrderReceipt>& receipts);
    // A proof's address under the service origin: https, a host of the
    // service's domain, no user, password or port; nothing otherwise.
    static std::optional<QUrl> attachmentURL(const std::optional<QString>& url);

    QString money(int64_t cents) const;
    QString dateText(const QDateTime& moment) const;
    // The same formats as values of their own: the rows of a list format
    // their cells as they are drawn, which can happen while the view is
    // being destroyed.
    static std::function<QString(const QDateTime&)> dateTextOf(const QLocale& locale, const QTimeZone& zone);
    std::function<QString(int64_t)> moneyText() const;
    // The payment form may be submitted.
    bool validPayment() const;

    QCoro::Task<> refresh();

private:
    void build();
    void render();
    void renderSummary(const Detail& detail);
    void renderDetails(const Detail& detail);
    void renderFooter();
    // Closes whatever holds the view: its own dismissal, or the sheet it
    // sits in.
    void leave();
    void renderForm();
    // A card charge left unconfirmed on the order: how much, where, when,
    // and what to check before taking this balance.
    std::optional<QString> unconfirmedChargeText() const;
    void beginPayment();
    void resetConfirmation();
    // Runs one write or document operation of the screen, none while
    // another runs or the model is busy; its failure is shown.
    QCoro::Task<> action(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> submitPayment();
    QCoro::Task<> retryPayment();
    // Settles the pending write by a read; with `release`, may release it.
    QCoro::Task<> settlePending(bool release);
    void confirmRelease();
    QCoro::Task<> verifyCancellation();
    QCoro::Task<> cancel();
    QCoro::Task<> printTicket();
    QCoro::Task<> document(ZeltoConnectedOrderDocumentAction which, Detail detail);
    QCoro::Task<> importAttachment();
    void confirmTicket();
    void confirmCancellation();
    Method method() const;

    Inputs m_inputs;
    QString m_currency;
    QLocale m_locale;
    QTimeZone m_timeZone;
    Model* m_model = nullptr;

    bool m_paymentEditing = false;
    bool m_actionBusy = false;
    bool m_writing = false;
    bool m_renderQueued = false;
    std::optional<QString> m_actionFailure;
    std::optional<QString> m_ticketMessage;
    bool m_ticketAccepted = false;
    // A ticket sent from this screen may have come out: the next one is a copy.
    bool m_ticketMayHavePrinted = false;
    std::optional<int64_t> m_attachmentID;
    std::optional<QString> m_attachmentName;

    QLabel* m_title = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_ticketOutcome = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_unconfirmedCharge = nullptr;
    QLabel* m_formUnconfirmedCharge = nullptr;
    QWidget* m_change = nullptr;
    QLabel* m_changeValue = nullptr;
    QVBoxLayout* m_summaryHost = nullptr;
    QWidget* m_summary = nullptr;
    QGroupBox* m_form = nullptr;
    QLineEdit* m_amount = nullptr;
    QComboBox* m_method = nullptr;
    QLabel* m_referenceTitle = nullptr;
    QLineEdit* m_reference = nullptr;
    QLabel* m_referenceHint = nullptr;
    QLabel* m_receivedTitle = nullptr;
    QLineEdit* m_received = nullptr;
    QLabel* m_formChange = nullptr;
    QWidget* m_attachmentRow = nullptr;
    QPushButton* m_attach = nullptr;
    QLabel* m_attachmentLabel = nullptr;
    QPushButton* m_removeAttachment = nullptr;
    QCheckBox* m_confirmed = nullptr;
    QLabel* m_overBalance = nullptr;
    QVBoxLayout* m_detailsHost = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_footerHost = nullptr;
    QWidget* m_footer = nullptr;
};
