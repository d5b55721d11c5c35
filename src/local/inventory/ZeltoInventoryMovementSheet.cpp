/*
 * Runs a modal sheet of two pages that records one inventory movement. The form page gathers
 * direction, quantity, reason and an optional unit cost; save() checks the quantity and the cost
 * and hands the input to the register. Once a movement comes back it is kept in m_receipt, and
 * showReceipt() fills the second page from it and moves there. Nothing here leads back to the
 * form.
 */
#include "local/inventory/ZeltoInventoryMovementSheet.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

const QString kWholeQuantity = QStringLiteral("Ingresa una cantidad entera.");

// For display only: a figure shown with separators cannot be typed back that way, as save() takes
// plain digits.
QString grouped(int64_t number)
{
    return displayLocale().toString(qlonglong(number));
}

}  // namespace

ZeltoInventoryMovementSheet::ZeltoInventoryMovementSheet(ZeltoDemoRegister& store, ZeltoProduct product,
                                                         QWidget* parent)
    : QDialog(parent), m_register(store), m_product(std::move(product))
{
    setWindowTitle(QStringLiteral("Entrada o salida de inventario"));
    setModal(true);
    setFixedWidth(460);
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-inventory-movement-sheet"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(heading(QStringLiteral("Entrada o salida de inventario"), TextSize::title2, this));

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    // The form.
    auto* formPage = new QWidget(m_pages);
    auto* formColumn = new QVBoxLayout(formPage);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(16);
    m_form = new QFormLayout;
    m_form->addRow(QStringLiteral("Producto"), new QLabel(m_product.name, formPage));
    // A product without a stock figure gets no row. The figure comes from the sheet's own copy of
    // the product, so it does not follow changes made while the sheet is open.
    if (m_product.stock)
        m_form->addRow(QStringLiteral("Existencia"), new QLabel(grouped(*m_product.stock), formPage));
    auto* directions = new QHBoxLayout;
    directions->setSpacing(0);
    m_incoming = new QPushButton(QStringLiteral("Entrada"), formPage);
    m_outgoing = new QPushButton(QStringLiteral("Salida"), formPage);
    // A button group is exclusive by default: checking one direction unchecks the other, and a
    // click on the checked one leaves it checked.
    auto* group = new QButtonGroup(formPage);
    for (QPushButton* button : {m_incoming, m_outgoing}) {
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Return away from "Registrar movimiento".
        button->setAutoDefault(false);
        group->addButton(button);
        directions->addWidget(button);
    }
    ZeltoAccessibility::identify(m_incoming, QStringLiteral("zelto-local-inventory-movement-incoming"));
    ZeltoAccessibility::identify(m_outgoing, QStringLiteral("zelto-local-inventory-movement-outgoing"));
    // setChecked() sends no clicked(), so setDirection() does not run at this point: m_direction
    // must already be incoming, and the cost row is visible from the start.
    m_incoming->setChecked(true);
    directions->addStretch(1);
    m_form->addRow(QStringLiteral("Movimiento"), directions);
    m_quantity = new QLineEdit(formPage);
    ZeltoAccessibility::identify(m_quantity, QStringLiteral("zelto-local-inventory-movement-quantity"));
    m_form->addRow(QStringLiteral("Unidades"), m_quantity);
    m_reason = growingTextBox(1, 3, formPage);
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-local-inventory-movement-reason"));
    m_form->addRow(QStringLiteral("Motivo"), m_reason);
    m_cost = new QLineEdit(formPage);
    m_cost->setPlaceholderText(QStringLiteral("Opcional"));
    ZeltoAccessibility::identify(m_cost, QStringLiteral("zelto-local-inventory-movement-cost"));
    m_form->addRow(QStringLiteral("Costo unitario"), m_cost);
    formColumn->addLayout(m_form);
    m_failure = failureLabel(formPage);
    formColumn->addWidget(m_failure);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), formPage);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    QPushButton* record = prominentButton(QStringLiteral("Registrar movimiento"), formPage);
    ZeltoAccessibility::identify(record, QStringLiteral("zelto-local-inventory-movement-save"));
    buttons->addWidget(record);
    formColumn->addLayout(buttons);
    // Added first, so it is page 0 and the one shown at the start; showReceipt() relies on the
    // receipt being page 1.
    m_pages->addWidget(formPage);

    // The receipt.
    auto* receiptPage = new QWidget(m_pages);
    auto* receiptColumn = new QVBoxLayout(receiptPage);
    receiptColumn->setContentsMargins(0, 0, 0, 0);
    receiptColumn->setSpacing(16);
    QLabel* recorded = label(QStringLiteral("✓ Movimiento registrado"), TextSize::body, true, receiptPage);
    ZeltoAccessibility::identify(recorded, QStringLiteral("zelto-local-inventory-movement-receipt"));
    receiptColumn->addWidget(recorded);
    m_receiptRows = new QFormLayout;
    receiptColumn->addLayout(m_receiptRows);
    auto* doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    m_done = prominentButton(QStringLiteral("Listo"), receiptPage);
    ZeltoAccessibility::identify(m_done, QStringLiteral("zelto-local-inventory-movement-done"));
    doneRow->addWidget(m_done);
    receiptColumn->addLayout(doneRow);
    receiptColumn->addStretch(1);
    m_pages->addWidget(receiptPage);
    // The receipt's "Listo", made after it, took the default while hidden,
    // where Return presses nothing: the form's action is the default until
    // the receipt shows.
    record->setDefault(true);

    connect(m_incoming, &QPushButton::clicked, this, [this] { setDirection(ZeltoInventoryDirection::incoming); });
    connect(m_outgoing, &QPushButton::clicked, this, [this] { setDirection(ZeltoInventoryDirection::outgoing); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(record, &QPushButton::clicked, this, &ZeltoInventoryMovementSheet::save);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    m_quantity->setFocus();
}

// Keeps m_direction, the checked button and the cost row in step. After a click the button is
// already checked; setting it here covers a direct call too, and cannot loop, because the buttons
// are wired to clicked() alone.
void ZeltoInventoryMovementSheet::setDirection(ZeltoInventoryDirection direction)
{
    m_direction = direction;
    (direction == ZeltoInventoryDirection::incoming ? m_incoming : m_outgoing)->setChecked(true);
    // The cost keeps its text while hidden; an exit never sends it.
    m_form->setRowVisible(m_cost, direction == ZeltoInventoryDirection::incoming);
}

QString ZeltoInventoryMovementSheet::failure() const
{
    return m_failure->text();
}

// Stops at the first problem: the quantity, then the cost, then whatever the register refuses. A
// zero or negative quantity and an empty reason are not stopped here but passed on to
// moveInventory() as they are.
void ZeltoInventoryMovementSheet::save()
{
    const QString quantityText = ZeltoLocalText::trimmed(m_quantity->text());
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // `ok` stays false when the pattern fails, since the conversion is then skipped, and
    // toLongLong() clears it on overflow. So "12" gives 12, while "2.5", an empty field and
    // "9223372036854775808" all end in the same message.
    const qlonglong quantity = whole.match(quantityText).hasMatch() ? quantityText.toLongLong(&ok, 10) : 0;
    if (!ok) {
        showFailure(m_failure, kWholeQuantity);
        return;
    }
    std::optional<int64_t> unitCost;
    const QString costText = ZeltoLocalText::trimmed(m_cost->text());
    // Text left in the hidden field after a switch to an exit is not even parsed, so a malformed
    // cost there cannot block the exit. A blank cost on an entry leaves unitCost empty, which is
    // different from a cost of zero.
    if (m_direction == ZeltoInventoryDirection::incoming && !costText.isEmpty()) {
        unitCost = ZeltoMoney::cents(costText);
        if (!unitCost) {
            showFailure(m_failure, QStringLiteral("Revisa el costo unitario de la entrada."));
            return;
        }
    }
    // The reason goes in untrimmed. m_requestID is not renewed here, so a second try from the same
    // sheet carries the same one.
    const ZeltoInventoryMovementInput input{m_requestID, m_product.id, m_direction, int64_t(quantity),
                                            m_reason->toPlainText(), unitCost};
    // m_receipt is assigned only if moveInventory() returns; when it throws, the receipt stays
    // empty and the form stays on screen with what was typed.
    attempt(m_failure, [&] { m_receipt = m_register.moveInventory(input); });
    if (m_receipt)
        showReceipt();
}

void ZeltoInventoryMovementSheet::showReceipt()
{
    // The rows are appended, not replaced, so a second pass would list them twice.
    if (m_pages->currentIndex() == 1)
        return;
    const ZeltoInventoryMovement& movement = *m_receipt;
    // The labels are made without a parent; the form layout, already installed on the receipt
    // page, hands them to that page, which then owns them.
    m_receiptRows->addRow(QStringLiteral("Producto"), new QLabel(movement.productName));
    m_receiptRows->addRow(QStringLiteral("Existencia anterior"), new QLabel(grouped(movement.before)));
    m_receiptRows->addRow(QStringLiteral("Existencia actual"), new QLabel(grouped(movement.after)));
    // Read from the recorded movement and not from the cost field, which may hold text that was
    // not sent.
    if (movement.input.unitCostCents)
        m_receiptRows->addRow(QStringLiteral("Costo unitario recibido"),
                              new QLabel(ZeltoMoney::formatted(*movement.input.unitCostCents)));
    m_pages->setCurrentIndex(1);
    // The form's button held the default until now; with the default and the focus moved, Return
    // presses "Listo" and closes the sheet.
    m_done->setDefault(true);
    m_done->setFocus();
}
