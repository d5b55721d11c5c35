#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "domain/ZeltoOrderLine.h"

class QLabel;
class QLineEdit;
class QSpinBox;

// The small sheet that adds a quick product (an article that is not in the
// catalog: name, unit price, quantity) or edits the quantity and unit price
// of an order line. It only collects and parses: `onSave` does the change
// and throws the store's error, which the sheet shows while keeping every
// typed value.
class ZeltoProductSheet final : public QDialog {
    Q_OBJECT

public:
    // Receives the name as typed, the quantity and the parsed unit price.
    using OnSave = std::function<void(const QString& name, int64_t quantity, int64_t priceCents)>;

    // Quick-product mode exactly when `line` is none.
    ZeltoProductSheet(std::optional<ZeltoOrderLine> line, OnSave onSave, QWidget* parent = nullptr);

    // The primary button's action: closes the sheet on success.
    void save();

    std::optional<QString> error() const { return m_error; }

private:
    void showError(const QString& message);

    std::optional<ZeltoOrderLine> m_line;
    OnSave m_onSave;
    std::optional<QString> m_error;
    QLineEdit* m_name = nullptr;
    QLabel* m_readOnlyName = nullptr;
    QLineEdit* m_price = nullptr;
    QSpinBox* m_quantity = nullptr;
    // A typed quantity was brought into range since the last save.
    bool m_quantityCorrected = false;
    QLabel* m_errorLabel = nullptr;
};
