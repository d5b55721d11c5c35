#pragma once

#include <optional>

#include <QDialog>
#include <QUuid>

#include "domain/ZeltoInventoryMovement.h"
#include "domain/ZeltoProduct.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class ZeltoDemoRegister;

// The sheet that records one manual stock entry or exit of one product and
// then shows its receipt. Every attempt from one sheet carries the same
// request identity, so a repeated press records the movement once; a failed
// attempt stores nothing and keeps what was typed.
class ZeltoInventoryMovementSheet final : public QDialog {
    Q_OBJECT

public:
    ZeltoInventoryMovementSheet(ZeltoDemoRegister& store, ZeltoProduct product, QWidget* parent = nullptr);

    const QUuid& requestID() const { return m_requestID; }
    ZeltoInventoryDirection direction() const { return m_direction; }
    void setDirection(ZeltoInventoryDirection direction);
    QLineEdit* quantityField() const { return m_quantity; }
    QPlainTextEdit* reasonField() const { return m_reason; }
    QLineEdit* costField() const { return m_cost; }
    const std::optional<ZeltoInventoryMovement>& receipt() const { return m_receipt; }
    // The last failure's message, empty when none.
    QString failure() const;

    // "Registrar movimiento": reads the form and records the movement.
    void save();

private:
    void showReceipt();

    ZeltoDemoRegister& m_register;
    ZeltoProduct m_product;
    QUuid m_requestID = QUuid::createUuid();
    ZeltoInventoryDirection m_direction = ZeltoInventoryDirection::incoming;
    std::optional<ZeltoInventoryMovement> m_receipt;

    QStackedWidget* m_pages;
    QPushButton* m_incoming;
    QPushButton* m_outgoing;
    QLineEdit* m_quantity;
    QPlainTextEdit* m_reason;
    QLineEdit* m_cost;
    QFormLayout* m_form;
    QLabel* m_failure;
    QFormLayout* m_receiptRows;
    QPushButton* m_done;
};
