#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "local/engine/ZeltoCustomerInput.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The sheet that creates a local customer ("Nuevo cliente") or edits one
// ("Editar cliente"). It only collects the five fields: `onSave` stores them
// and may refuse, in which case its message is shown and the sheet stays
// open with what was typed; a successful save closes the sheet.
class ZeltoCustomerEditor final : public QDialog {
    Q_OBJECT

public:
    // Receives the fields as typed; throws to refuse.
    using OnSave = std::function<void(const ZeltoCustomerInput& input)>;

    // Without a customer the sheet creates one.
    ZeltoCustomerEditor(const std::optional<ZeltoCustomer>& customer, OnSave onSave, QWidget* parent = nullptr);

    ZeltoCustomerInput input() const;

private:
    void save();

    OnSave m_onSave;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QLineEdit* m_phone;
    QLineEdit* m_whatsapp;
    QPlainTextEdit* m_address;
    QLabel* m_failure;
};
