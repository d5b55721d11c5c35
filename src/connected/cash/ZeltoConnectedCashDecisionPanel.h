#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoCashBankDepositInput.h"
#include "connected/cash/ZeltoConnectedCashBankDeposit.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class ZeltoCashBankDepositFields;

// The sheet in which a supervisor or administrator authorises a close sent
// for authorisation, with the bank deposit taken from the drawer, or
// rejects it, leaving the shift open. Either way a reason is written.
class ZeltoConnectedCashDecisionPanel final : public QDialog {
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<>(QString reason, std::optional<ZeltoConnectedCashBankDeposit> deposit)>;

    // `deposit` is the new deposit input, already on the branch's today.
    ZeltoConnectedCashDecisionPanel(bool approve, Submit submit, ZeltoCashBankDepositInput deposit,
                                    QWidget* parent = nullptr);

    bool approve() const { return m_approve; }
    // A reason of 3 to 500 units, and a deposit, when declared, complete.
    bool valid() const;
    bool saving() const { return m_saving; }

    // Closing is refused while the decision is on its way.
    void reject() override;

private:
    static QCoro::Task<> save(QPointer<ZeltoConnectedCashDecisionPanel> panel);
    QString trimmedReason() const;
    void update();

    bool m_approve;
    Submit m_submit;
    bool m_saving = false;
    QPlainTextEdit* m_reason;
    ZeltoCashBankDepositFields* m_deposit = nullptr;
    QLabel* m_reasonHint;
    QLabel* m_failure;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submitButton;
};
