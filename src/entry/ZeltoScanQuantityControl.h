#pragma once

#include <functional>

#include <QToolButton>

class QDialog;
class QLineEdit;
class QPushButton;

// The per-scan quantity beside the code field: shows "×N" and opens a small
// editor ("Cantidad al escanear") that accepts 1 to 9 999 units.
class ZeltoScanQuantityControl final : public QToolButton {
    Q_OBJECT

public:
    // `restoreFocus` runs whenever the editor closes, by "Listo" or "Cancelar".
    ZeltoScanQuantityControl(int64_t quantity, const QString& identifier, std::function<void()> restoreFocus,
                             QWidget* parent = nullptr);

    int64_t quantity() const { return m_quantity; }
    // Sets the shown quantity without telling anyone (the owner resets it).
    void setQuantity(int64_t quantity);
    // The editor while it is open, else nothing.
    QDialog* editor() const { return m_editor; }

Q_SIGNALS:
    // The user confirmed a new quantity in the editor.
    void quantityChanged(int64_t quantity);

private:
    void openEditor();
    void closeEditor(bool confirmed);

    int64_t m_quantity;
    std::function<void()> m_restoreFocus;
    QDialog* m_editor = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_done = nullptr;
};
