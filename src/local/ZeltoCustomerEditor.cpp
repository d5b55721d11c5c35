/*
 * Builds the form for one customer and turns its widgets back into plain input on saving. The
 * constructor fills the fields from an input made from the optional customer, so creating and
 * editing share one path. Saving reads the widgets afresh, runs the callback through attempt() and
 * accepts the dialog only when that reports success. The customer is stored by that callback
 * alone.
 */
#include "local/ZeltoCustomerEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    setFixedWidth(465);

    // The same type prefills the form and carries it back, so a field added to it needs a widget
    // here and a line in input().
    const ZeltoCustomerInput typed(customer);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    column->addWidget(heading(title, TextSize::title2, this));
    auto* form = new QFormLayout;
    auto field = [&](const QString& label, const QString& text, const QString& identifier) {
        auto* edit = new QLineEdit(text, this);
        // A field given no identifier gets just its accessible label, as WhatsApp does below.
        if (identifier.isEmpty())
            ZeltoAccessibility::label(edit, label);
        else
            ZeltoAccessibility::identify(edit, identifier, label);
        form->addRow(label, edit);
        return edit;
    };
    m_name = field(QStringLiteral("Nombre"), typed.name, QStringLiteral("zelto-customer-name"));
    m_email = field(QStringLiteral("Correo"), typed.email, QStringLiteral("zelto-customer-email"));
    m_phone = field(QStringLiteral("Teléfono"), typed.phone, QStringLiteral("zelto-customer-phone"));
    m_whatsapp = field(QStringLiteral("WhatsApp"), typed.whatsapp, QString());
    m_address = growingTextBox(2, 4, this);
    m_address->setPlainText(typed.address);
    ZeltoAccessibility::label(m_address, QStringLiteral("Dirección"));
    form->addRow(QStringLiteral("Dirección"), m_address);
    column->addLayout(form);

    m_failure = failureLabel(this);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-customer-error"));
    column->addWidget(m_failure);

    auto* saveButton = addSheetButtons(column, this, QStringLiteral("Guardar y seleccionar"));
    ZeltoAccessibility::identify(saveButton, QStringLiteral("zelto-save-customer"));
    connect(saveButton, &QPushButton::clicked, this, &ZeltoCustomerEditor::save);
    m_name->setFocus();
}

// Takes the widgets as they stand: nothing is trimmed or checked here, and the address keeps its
// line breaks. A rule on the values belongs in the save callback, which refuses by throwing.
ZeltoCustomerInput ZeltoCustomerEditor::input() const
{
    ZeltoCustomerInput typed;
    typed.name = m_name->text();
    typed.email = m_email->text();
    typed.phone = m_phone->text();
    typed.whatsapp = m_whatsapp->text();
    typed.address = m_address->toPlainText();
    return typed;
}

void ZeltoCustomerEditor::save()
{
    const ZeltoCustomerInput typed = input();
    if (attempt(m_failure, [&] { m_onSave(typed); }))
        accept();
}
