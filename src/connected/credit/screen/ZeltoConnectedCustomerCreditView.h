#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/credit/ZeltoConnectedCustomerCreditModel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class ZeltoProgressRing;

// One customer's account statement at the register: the balance, the
// orders that still owe, the payment on account in cash or by transfer,
// the panel of a payment whose outcome is unclear and the receipts of this
// register, and the statement as a PDF. It owns the customer's model for
// its whole life and starts its operations one at a time; the operations a
// button starts run to their end even if the screen goes first. The window
// that shows it cannot be closed while one runs.
class ZeltoConnectedCustomerCreditView final : public QWidget {
    Q_OBJECT
public:
    using Model = ZeltoConnectedCustomerCreditModel;
    using Method = ZeltoConnectedCustomerCreditMethod;
    // Fetches the statement PDF and shows it; throws to report a failure.
    using OnPDF = std::function<QCoro::Task<>()>;

    struct Inputs {
        QString documentID;
        ZeltoConnectedScope scope;
        ZeltoConnectedCustomerCreditTransport* transport = nullptr;
        // After a payment applied or a pending one resolved.
        std::function<void()> onChange;
        // None: no PDF button.
        OnPDF onPDF;
        // The run's own journal under "--ui-testing"; tests give one.
        bool uiTesting = false;
        std::optional<ZeltoConnectedCustomerCreditJournal> journal;
    };

    explicit ZeltoConnectedCustomerCreditView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedCustomerCreditView() override;

    Model& model() { return *m_model; }
    // The screen's own failure, shown before the model's.
    const std::optional<QString>& error() const { return m_error; }
    bool previewing() const { return m_previewing; }
    // Nothing runs: the window may close.
    bool mayClose() const;
    // The payment form may be submitted.
    bool valid() const;

    // A typed amount in cents: trimmed, "," as ".", 1 to 11 digits and up
    // to two decimals, at most 10^12 cents.
    static std::optional<int64_t> cents(const QString& text);
    QString money(int64_t cents) const;
    // A service time in the statement's locale and zone; as received when
    // it does not read.
    QString dateText(const QString& raw) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> refreshing(QPointer<ZeltoConnectedCustomerCreditView> self, bool clearError);
    static QCoro::Task<> paying(QPointer<ZeltoConnectedCustomerCreditView> self);
    static QCoro::Task<> recovering(QPointer<ZeltoConnectedCustomerCreditView> self, bool resend);
    static QCoro::Task<> previewingPDF(QPointer<ZeltoConnectedCustomerCreditView> self);
    void build();
    void render();
    void renderStatement();
    void renderReceipts();
    void clearFields();
    void unconfirm();
    void setError(std::optional<QString> error);
    Method method() const;

    Inputs m_inputs;
    Model* m_model = nullptr;
    std::optional<QString> m_error;
    bool m_previewing = false;
    bool m_started = false;
    QPointer<QWidget> m_window;
    mutable std::optional<QTimeZone> m_zone;
    mutable QString m_zoneName;

    QLabel* m_name = nullptr;
    ZeltoProgressRing* m_spinner = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_change = nullptr;
    QLabel* m_changeValue = nullptr;
    QWidget* m_statement = nullptr;
    QLabel* m_business = nullptr;
    QWidget* m_customerReference = nullptr;
    QLabel* m_customerReferenceValue = nullptr;
    QLabel* m_outstanding = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_noOrders = nullptr;
    QTableView* m_orders = nullptr;
    QGroupBox* m_pending = nullptr;
    QLabel* m_pendingTitle = nullptr;
    QLabel* m_pendingMethod = nullptr;
    QLabel* m_pendingAmount = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_resend = nullptr;
    QGroupBox* m_form = nullptr;
    QWidget* m_fields = nullptr;
    QLineEdit* m_amount = nullptr;
    QComboBox* m_method = nullptr;
    QLabel* m_referenceTitle = nullptr;
    QLineEdit* m_reference = nullptr;
    QLabel* m_receivedTitle = nullptr;
    QLineEdit* m_received = nullptr;
    QWidget* m_formChange = nullptr;
    QWidget* m_formChangeSlot = nullptr;
    QLabel* m_formChangeValue = nullptr;
    QCheckBox* m_confirmed = nullptr;
    QLabel* m_shiftNotice = nullptr;
    QPushButton* m_pay = nullptr;
    QWidget* m_receipts = nullptr;
    QTableView* m_receiptList = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_close = nullptr;
};
