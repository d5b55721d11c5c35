#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QUuid>

#include "platform/ZeltoClock.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZeltoDemoRegister;

// The demonstration's discount approvals for one order: the current order,
// or the order of a quote. An operator asks for an approval with a reason;
// a supervisor or administrator authorises or rejects the pending ones with
// the same "Motivo" field. Everything shown is read from the register each
// time it publishes, so a decision made elsewhere shows at once.
class ZeltoDemoDiscountApprovalSheet final : public QDialog {
    Q_OBJECT
public:
    ZeltoDemoDiscountApprovalSheet(ZeltoDemoRegister& store, std::optional<QUuid> quoteID,
                                   const ZeltoClock& clock = ZeltoClock::system(), QWidget* parent = nullptr);

    QString reason() const;
    const std::optional<QString>& issue() const { return m_issue; }
    // Whether the order's discount needs an approval for the current role.
    bool requiresApproval() const;
    // The status text of an approval row: "Vencido" once expired, whatever
    // its status.
    QString statusText(int index) const;

    void request();
    void decide(const QUuid& id, bool approved);

private:
    void perform(const std::function<void()>& action);
    void refresh();

    ZeltoDemoRegister& m_store;
    std::optional<QUuid> m_quoteID;
    const ZeltoClock& m_clock;
    std::optional<QString> m_issue;

    QLineEdit* m_reason = nullptr;
    QPushButton* m_request = nullptr;
    QPushButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_issueLabel = nullptr;
};
