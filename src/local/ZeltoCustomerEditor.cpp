#include "local/ZeltoCustomerEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoCustomerEditor::ZeltoCustomerEditor(const std::optional<ZeltoCustomer>& customer, OnSave onSave,
                                         QWidget* parent)
    : QDialog(parent), m_onSave(std::move(onSave))
{
    const QString title = customer ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente");
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(420);

    const ZeltoCustomerInput typed(customer);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(heading(title, TextSize::title2, this));
    auto* form = new QFormLayout;
    auto field = [&](const QString& label, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setAccessibleName(label);
        form->addRow(label, edit);
        return edit;
    };
    m_name = field(QStringLiteral("Nombre"), typed.name);
    m_email = field(QStringLiteral("Correo"), typed.email);
    m_phone = field(QStringLiteral("Teléfono"), typed.phone);
    m_whatsapp = field(QStringLiteral("WhatsApp"), typed.whatsapp);
    m_address = field(QStringLiteral("Dirección"), typed.address);
    column->addLayout(form);

    m_failure = failureLabel(this);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-customer-error"));
    column->addWidget(m_failure);

    auto* saveButton = addSheetButtons(column, this, QStringLiteral("Guardar y seleccionar"));
    ZeltoAccessibility::identify(saveButton, QStringLiteral("zelto-save-customer"));
    connect(saveButton, &QPushButton::clicked, this, &ZeltoCustomerEditor::save);
}

ZeltoCustomerInput ZeltoCustomerEditor::input() const
{
    ZeltoCustomerInput typed;
    typed.name = m_name->text();
    typed.email = m_email->text();
    typed.phone = m_phone->text();
    typed.whatsapp = m_whatsapp->text();
    typed.address = m_address->text();
    return typed;
}

void ZeltoCustomerEditor::save()
{
    const ZeltoCustomerInput typed = input();
    if (attempt(m_failure, [&] { m_onSave(typed); }))
        accept();
}
