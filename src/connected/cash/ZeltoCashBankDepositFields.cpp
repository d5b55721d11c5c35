/*
 * Builds a switch with a small form under it and keeps an input struct in step with what the
 * widgets hold. The struct fills the widgets once, in the constructor; from then on data flows
 * only the other way. A change in one of them runs edited(), which copies the widgets into the
 * struct and then signals changed(), so a listener that calls input() reads the new values.
 */
#include "connected/cash/ZeltoCashBankDepositFields.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoCashBankDepositFields::ZeltoCashBankDepositFields(ZeltoCashBankDepositInput input, QWidget* parent)
    : QGroupBox(parent), m_input(std::move(input))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(8);
    m_enabled = new QCheckBox(QStringLiteral("Incluir un depósito bancario"), this);
    ZeltoAccessibility::identify(m_enabled, QStringLiteral("zelto-connected-cash-bank-deposit"),
                                 QStringLiteral("Incluir un depósito bancario"));
    // Set before the signals are connected: toggled would otherwise run edited() while m_amount
    // and the other fields do not exist yet.
    m_enabled->setChecked(m_input.enabled);
    column->addWidget(m_enabled);

    m_fields = new QWidget(this);
    auto* form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    m_amount = new QLineEdit(m_input.amount, m_fields);
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    ZeltoAccessibility::label(m_amount, QStringLiteral("Importe del depósito"));
    form->addRow(QStringLiteral("Importe del depósito"), m_amount);
    m_day = new QDateEdit(m_input.day, m_fields);
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ZeltoAccessibility::label(m_day, QStringLiteral("Fecha del depósito"));
    form->addRow(QStringLiteral("Fecha del depósito"), m_day);
    m_reference = new QLineEdit(m_input.reference, m_fields);
    ZeltoAccessibility::label(m_reference, QStringLiteral("Referencia bancaria"));
    form->addRow(QStringLiteral("Referencia bancaria"), m_reference);
    m_note = new QLineEdit(m_input.note, m_fields);
    ZeltoAccessibility::label(m_note, QStringLiteral("Nota del depósito"));
    form->addRow(QStringLiteral("Nota del depósito"), m_note);
    QLabel* hint = label(QStringLiteral("Comprueba el registro del depósito en Quembino después del cierre."),
                         TextSize::caption, false, m_fields);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(hint);
    column->addWidget(m_fields);
    m_fields->setVisible(m_input.enabled);

    connect(m_enabled, &QCheckBox::toggled, this, &ZeltoCashBankDepositFields::edited);
    for (QLineEdit* field : {m_amount, m_reference, m_note})
        connect(field, &QLineEdit::textChanged, this, &ZeltoCashBankDepositFields::edited);
    connect(m_day, &QDateEdit::dateChanged, this, &ZeltoCashBankDepositFields::edited);
}

// Locks the switch and the fields without touching visibility or values: input() still answers
// with what was typed, and disabling m_fields disables the editors inside it.
void ZeltoCashBankDepositFields::setEditable(bool editable)
{
    m_enabled->setEnabled(editable);
    m_fields->setEnabled(editable);
}

// Rereads the five widgets whichever one changed. With the switch off the texts are still copied,
// so turning it on again brings back, say, an amount of "120.00".
void ZeltoCashBankDepositFields::edited()
{
    m_input.enabled = m_enabled->isChecked();
    m_input.amount = m_amount->text();
    m_input.day = m_day->date();
    m_input.reference = m_reference->text();
    m_input.note = m_note->text();
    m_fields->setVisible(m_input.enabled);
    Q_EMIT changed();
}
