#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "domain/ZeltoSale.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// A customer's file: the customer's data and purchases. "Editar" (not for
// the general public customer) asks for the editor, "Usar en la orden" asks
// to put the customer on the current order and a purchase's folio asks for
// that sale's receipt; what happens then is the opener's. "Cerrar" closes
// the file and asks for nothing.
class ZeltoCustomerDetail final : public QDialog {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    using OnReceipt = std::function<void(const ZeltoSale& sale)>;

    ZeltoCustomerDetail(const ZeltoCustomer& customer, std::vector<ZeltoSale> purchases, Action onEdit, Action onUse,
                        OnReceipt onReceipt, QWidget* parent = nullptr);

    // Shows a newer version of the customer and purchases (after an edit).
    void setContent(const ZeltoCustomer& customer, std::vector<ZeltoSale> purchases);

    const ZeltoCustomer& customer() const { return m_customer; }
    const std::vector<ZeltoSale>& purchases() const { return m_purchases; }

private:
    void refresh();

    ZeltoCustomer m_customer;
    std::vector<ZeltoSale> m_purchases;
    Action m_onEdit;
    Action m_onUse;
    OnReceipt m_onReceipt;

    QLabel* m_name;
    QPushButton* m_edit;
    // "Datos" and "Compras".
    QStackedWidget* m_pages;
    QFormLayout* m_contact;
    QFormLayout* m_address;
    // "Sin compras" or the table.
    QStackedWidget* m_purchasePages;
    QTableWidget* m_table;
};
