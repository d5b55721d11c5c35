#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

// The sheet that records a manual stock entry or exit of one article, or
// settles the movement this computer recorded and the service has not
// confirmed. It writes nothing itself: the directory journals each request
// before sending it, and the sheet only shows what the journal holds (the
// pending panel) until the service's receipt or its "no record" answer says
// what to do; a resend is the journal's own request, same identity.
class ZeltoConnectedStockMovementSheet final : public QDialog {
    Q_OBJECT
public:
    using Kind = ZeltoDirectoryStockInput::Kind;

    struct State {
        std::optional<ZeltoDirectoryStockInput> pending;
        std::optional<ZeltoDirectoryStockReceipt> receipt;
        Kind kind = Kind::entry;
        QString quantity;
        QString reason;
        QString cost;
        bool busy = false;
        bool mayRetry = false;
        bool journalAvailable = false;
        std::optional<QString> notice;
        std::optional<QString> failure;
    };

    ZeltoConnectedStockMovementSheet(ZeltoConnectedDirectoryAdministration administration,
                                     std::optional<ZeltoConnectedProduct> product, std::function<void()> onChange,
                                     QWidget* parent = nullptr);

    const State& state() const { return m_state; }

    // Reads the journal of this operator.
    void loadPending();
    // "Registrar movimiento": a new request from the form.
    void create();
    // "Consultar resultado".
    void recover();
    // "Reintentar esta solicitud": the journal's request again.
    void retry();

    QLineEdit* quantityField() const { return m_quantity; }
    QLineEdit* reasonField() const { return m_reason; }
    QLineEdit* costField() const { return m_cost; }
    QComboBox* kindPicker() const { return m_kind; }

protected:
    void reject() override;

private:
    static QCoro::Task<> send(QPointer<ZeltoConnectedStockMovementSheet> sheet,
                              ZeltoConnectedDirectoryAdministration administration, ZeltoDirectoryStockInput input,
                              bool retry, std::function<void()> onChange);
    static QCoro::Task<> lookUp(QPointer<ZeltoConnectedStockMovementSheet> sheet,
                                ZeltoConnectedDirectoryAdministration administration, ZeltoDirectoryStockInput input,
                                std::function<void()> onChange);
    void start(const ZeltoDirectoryStockInput& input, bool retry);
    void refresh();

    ZeltoConnectedDirectoryAdministration m_administration;
    std::optional<ZeltoConnectedProduct> m_product;
    std::function<void()> m_onChange;
    State m_state;

    QPushButton* m_close;
    QStackedWidget* m_content;
    QWidget* m_blank;
    QWidget* m_noArticle;
    QWidget* m_form;
    QWidget* m_pendingPanel;
    QWidget* m_confirmation;
    QComboBox* m_kind;
    QLineEdit* m_quantity;
    QLineEdit* m_reason;
    QLineEdit* m_cost;
    QLabel* m_costLabel;
    QPushButton* m_register;
    QLabel* m_pendingSummary;
    QPushButton* m_recover;
    QPushButton* m_retry;
    QLabel* m_before;
    QLabel* m_after;
    QLabel* m_receiptReason;
    QLabel* m_notice;
    QLabel* m_failure;
    QWidget* m_progress;
};
