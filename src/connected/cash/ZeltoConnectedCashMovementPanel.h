#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/cash/ZeltoConnectedCashSummary.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet "Registrar movimiento": money put into or taken out of the
// drawer of the open shift, or an adjustment. The movement's own rule and
// the branch's extraordinary threshold are applied before it may be sent;
// an extraordinary withdrawal is held back from an operator who may not
// authorise it. The amount takes only an amount, a refused key said so, and
// while the button is off the line above it says what is missing. The
// action's refusal stays in red with everything typed.
class ZeltoConnectedCashMovementPanel final : public QDialog {
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<>(ZeltoConnectedCashMovement)>;

    ZeltoConnectedCashMovementPanel(ZeltoConnectedCashSummary summary, Submit submit, QWidget* parent = nullptr);

    // The movement as typed, its texts trimmed; nothing while the amount
    // does not read.
    std::optional<ZeltoConnectedCashMovement> movement() const;
    // A withdrawal at or above the branch's threshold.
    bool extraordinary() const;
    // What the movement lacks before it may be sent, in the words the sheet
    // shows beside its button; nothing once it may be.
    std::optional<QString> missing() const;
    bool canSubmit() const;

    // Closing is refused while the movement is being recorded.
    void reject() override;

private:
    static QCoro::Task<> save(QPointer<ZeltoConnectedCashMovementPanel> panel);
    void setKind(ZeltoConnectedCashMovement::Kind kind);
    void update();

    ZeltoConnectedCashSummary m_summary;
    Submit m_submit;
    ZeltoConnectedCashMovement::Kind m_kind = ZeltoConnectedCashMovement::Kind::deposit;
    bool m_saving = false;
    // A key the amount refused, until the amount is emptied or another
    // field is typed in.
    bool m_keyRefused = false;
    std::array<QAbstractButton*, 3> m_kinds{};
    QLineEdit* m_amount;
    QLineEdit* m_reason;
    QLineEdit* m_reference;
    QWidget* m_extraordinary;
    QLabel* m_failure;
    QLabel* m_missingLine;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submitButton;
};
