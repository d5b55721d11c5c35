#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include "domain/ZeltoOrder.h"
#include "domain/ZeltoPayment.h"
#include "domain/ZeltoSale.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ZeltoDemoRegister;

// The sheet that charges an order of the local register: it offers the
// payment methods the store allows, collects what the chosen one needs (cash
// received, a reference, the parts of a mixed payment), builds one payment
// and hands it with the order to the store's complete(). It stores nothing
// itself. After a recorded sale the same sheet shows that sale in place of
// the form.
class ZeltoCheckoutView final : public QDialog {
    Q_OBJECT

public:
    // The receipt of the sale just recorded, shown in place of the form and
    // closing the sheet itself. Without one the sheet closes once the sale is
    // recorded.
    using ReceiptFactory = std::function<QWidget*(const ZeltoSale& sale, QWidget* parent)>;
    using Action = std::function<void()>;

    // `order` is the order to charge (the store's current order, or the
    // converted order of a quote); `initialMethod` only picks the first method.
    ZeltoCheckoutView(ZeltoDemoRegister& store, ZeltoOrder order, ZeltoPayment::Method initialMethod,
                      QWidget* parent = nullptr);

    void setReceiptFactory(ReceiptFactory factory) { m_receiptFactory = std::move(factory); }
    // The way back once another instance of the program wrote the register
    // ("Volver a abrir la caja"), offered with the failure that says so.
    // Without one the failure stands alone.
    void setReopen(Action reopen) { m_reopen = std::move(reopen); }

    // "Registrar cobro".
    void complete();

    ZeltoPayment::Method method() const { return m_method; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<ZeltoSale>& sale() const { return m_sale; }

private:
    // One editable part of a mixed payment.
    struct DraftPart {
        QUuid id;
        ZeltoTender tender = ZeltoTender::cash;
        QString amount;
        QString received;
        QString reference;

        // The payment part, with `assignedCents` as its amount when given;
        // throws ZeltoError::invalid when a typed amount is not one.
        ZeltoPaymentPart paymentPart(std::optional<int64_t> assignedCents) const;
    };

    std::vector<DraftPart> firstParts() const;
    std::optional<QString> confirmationLabel() const;
    bool methodOffered() const;
    int64_t totalCents() const;
    void setMethod(ZeltoPayment::Method method);
    void followStore();

    QWidget* buildSummary();
    void rebuildMethodArea();
    QWidget* buildFields();
    QWidget* buildPartRow(size_t index, QWidget* parent);
    QWidget* instructionsBox(QWidget* parent) const;
    // The field the cashier fills next for the chosen method gets the focus.
    void focusFirstField();
    void refreshChange();
    void refreshAssigned();
    void refreshConfirm();
    void showError();
    void showReceipt();

    ZeltoDemoRegister& m_store;
    ZeltoOrder m_order;
    ReceiptFactory m_receiptFactory;
    Action m_reopen;

    ZeltoPayment::Method m_method = ZeltoPayment::Method::cash;
    QString m_cashReceived;
    QString m_reference;
    bool m_confirmsExternalPayment = false;
    std::vector<DraftPart> m_parts;
    std::optional<QString> m_error;
    std::optional<ZeltoSale> m_sale;

    // What the form was drawn with, to redraw only when the store changed it.
    std::vector<ZeltoPayment::Method> m_shownMethods;
    std::vector<ZeltoTender> m_shownTenders;
    QString m_shownInstructions;

    QStackedWidget* m_pages = nullptr;
    QStackedWidget* m_methodArea = nullptr;
    QWidget* m_selector = nullptr;
    QScrollArea* m_paymentArea = nullptr;
    QLineEdit* m_cashField = nullptr;
    QWidget* m_changeRow = nullptr;
    QLabel* m_changeValue = nullptr;
    QLabel* m_assigned = nullptr;
    QCheckBox* m_confirmation = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_origin = nullptr;
    QLabel* m_originSymbol = nullptr;
    QPushButton* m_reopenButton = nullptr;
    QPushButton* m_register = nullptr;
    QPointer<QWidget> m_firstField;
    QVBoxLayout* m_formColumn = nullptr;
};
