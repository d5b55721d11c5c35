#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Producto rápido" sheet of the connected register: the cashier sells
// an article that is not in the catalog by typing its name, unit price,
// quantity and, optionally, its SKU and unit cost. The sheet only reads and
// converts what was typed; `submit` (the sale model's quick-product
// operation) makes the line, and its refusals show here in red.
class ZeltoConnectedQuickProductView final : public QDialog {
    Q_OBJECT
public:
    // Adds the line or throws an error whose description is the sentence to
    // show. Name and SKU come exactly as typed.
    using Submit = std::function<void(const QString& name, const QString& sku, int64_t priceCents, int64_t quantity,
                                      int64_t costCents)>;

    explicit ZeltoConnectedQuickProductView(Submit submit, QWidget* parent = nullptr);

    // The action of "Agregar a la orden": converts the fields, calls
    // `submit` and closes the sheet when it succeeds; otherwise shows why and
    // keeps everything typed.
    void add();

    // The last refusal; only ever replaced, never cleared.
    const std::optional<QString>& failure() const { return m_failure; }

private:
    Submit m_submit;
    QLineEdit* m_name;
    QLineEdit* m_price;
    QLineEdit* m_quantity;
    QLineEdit* m_sku;
    QLineEdit* m_cost;
    QLabel* m_failureLabel;
    std::optional<QString> m_failure;
};
