#pragma once

#include <QToolButton>

#include "ui/ZeltoRegisterShiftStatus.h"

// The capsule in the register's toolbar that shows the shift status and
// leads to the cash section: a check mark when the shift is open, a wallet
// otherwise, in the status colour, on the same colour at 12 %. The whole
// capsule is the button; its help is "Abrir Caja" in every state.
class ZeltoRegisterShiftBadge final : public QToolButton {
    Q_OBJECT
public:
    explicit ZeltoRegisterShiftBadge(QWidget* parent = nullptr);

    ZeltoRegisterShiftStatus status() const { return m_status; }
    void setStatus(ZeltoRegisterShiftStatus status);
    // The colour the status is drawn in now.
    QColor statusColor() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    ZeltoRegisterShiftStatus m_status = ZeltoRegisterShiftStatus::loading;
};
