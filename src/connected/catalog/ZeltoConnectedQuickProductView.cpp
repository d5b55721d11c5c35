/*
 * Builds a small form for an article typed by hand and turns its text into numbers for the submit
 * callback. The constructor lays out the fields and connects the buttons; add() reads the fields,
 * converts price, quantity and cost, and passes them on with the name and SKU. A failed conversion
 * and an exception from the callback meet in the same handler, which shows the message and leaves
 * the dialog open. It closes as accepted only after the callback returns.
 */
#include "connected/catalog/ZeltoConnectedQuickProductView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// A whole number exactly as typed: an optional sign and digits, no blanks,
// within 64 bits. The range of a quantity is the sale model's to judge.
std::optional<int64_t> wholeNumber(const QString& text)
{
    // toLongLong alone would accept blanks around the number, so the pattern refuses them first.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // The pattern does not limit the length: 9223372036854775808 matches it but is one past the
    // largest 64-bit value, so ok stays false and there is no result.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QLineEdit* field(const QString& title, const QString& objectName, QFormLayout* form, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(title);
    form->addRow(title, edit);
    return edit;
}

}  // namespace

ZeltoConnectedQuickProductView::ZeltoConnectedQuickProductView(Submit submit, QWidget* parent)
    : QDialog(parent), m_submit(std::move(submit))
{
    setWindowTitle(QStringLiteral("Producto rápido"));
    setMinimumSize(430, 335);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);

    auto* section = new QGroupBox(QStringLiteral("Producto rápido"), this);
    auto* sectionColumn = new QVBoxLayout(section);
    auto* form = new QFormLayout;
    m_name = field(QStringLiteral("Nombre"), QStringLiteral("zelto-quick-product-name"), form, section);
    m_price = field(QStringLiteral("Precio unitario"), QStringLiteral("zelto-quick-product-price"), form, section);
    m_quantity = field(QStringLiteral("Cantidad"), QStringLiteral("zelto-quick-product-quantity"), form, section);
    // An empty quantity does not convert, so the field starts with a value that does.
    m_quantity->setText(QStringLiteral("1"));
    m_sku = field(QStringLiteral("SKU opcional"), QStringLiteral("zelto-quick-product-sku"), form, section);
    m_cost = field(QStringLiteral("Costo opcional"), QStringLiteral("zelto-quick-product-cost"), form, section);
    sectionColumn->addLayout(form);
    sectionColumn->addWidget(ZeltoOperationWidgets::secondary(
        QStringLiteral("Quembino calcula los impuestos con el tratamiento estándar de la sucursal."), section));
    column->addWidget(section);

    // The spare height above the failure line takes it in, so the buttons
    // stay where they are when it appears.
    column->addStretch(1);
    m_failureLabel = ZeltoOperationWidgets::failureLabel(this);
    column->addWidget(m_failureLabel);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("zelto-quick-product-cancel"));
    // Push buttons in a QDialog are auto-default, which lets Enter in a text field press one.
    // Without this, Enter could press Cancel and discard what was typed.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    QPushButton* addButton = ZeltoOperationWidgets::prominentButton(QStringLiteral("Agregar a la orden"), this);
    addButton->setObjectName(QStringLiteral("zelto-quick-product-add"));
    connect(addButton, &QPushButton::clicked, this, &ZeltoConnectedQuickProductView::add);
    buttons->addWidget(addButton);
    column->addLayout(buttons);
}

void ZeltoConnectedQuickProductView::add()
{
    const auto price = ZeltoMoney::cents(m_price->text());
    const auto quantity = wholeNumber(m_quantity->text());
    // Only a completely empty cost counts as zero; other text must convert. An empty price gets no
    // such default.
    const auto cost = m_cost->text().isEmpty() ? std::optional<int64_t>(0) : ZeltoMoney::cents(m_cost->text());
    try {
        // This tests whether the conversions gave a value, not whether the value is nonzero, so a
        // cost of 0 passes. The throw sits inside the try to share the handler below.
        if (!price || !quantity || !cost)
            throw ZeltoError::invalid(QStringLiteral("Revisa el precio, costo y cantidad."));
        m_submit(m_name->text(), m_sku->text(), *price, *quantity, *cost);
    } catch (const std::exception& error) {
        m_failure = ZeltoOperationWidgets::failureText(error);
        ZeltoOperationWidgets::showFailure(m_failureLabel, *m_failure);
        // Returning before accept() keeps the dialog and its text for another attempt.
        return;
    }
    accept();
}
