#pragma once

#include <QGroupBox>

#include "connected/cash/ZeltoCashBankDepositInput.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

// The bank deposit sub-form of the close and decision sheets: a switch and,
// while it is on, the deposit's amount, day, reference and note. Turning it
// off hides the fields and keeps what they hold.
class ZeltoCashBankDepositFields final : public QGroupBox {
    Q_OBJECT

public:
    explicit ZeltoCashBankDepositFields(ZeltoCashBankDepositInput input, QWidget* parent = nullptr);

    const ZeltoCashBankDepositInput& input() const { return m_input; }
    void setEditable(bool editable);

Q_SIGNALS:
    void changed();

private:
    void edited();

    ZeltoCashBankDepositInput m_input;
    QCheckBox* m_enabled;
    QWidget* m_fields;
    QLineEdit* m_amount;
    QDateEdit* m_day;
    QLineEdit* m_reference;
    QLineEdit* m_note;
};
