#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that creates a customer of the branch's directory ("Nuevo
// cliente") or edits one. Its save is not tied to the sheet: closed while
// saving, a save the service confirms still reaches `onSave`, which the
// opener makes safe for an opener gone meanwhile. A change held for
// approval, or one the service did not confirm, locks the sheet: the same
// change cannot be sent twice from it.
class ZeltoConnectedCustomerEditor final : public QDialog {
    Q_OBJECT
public:
    using OnSave = std::function<void(const ZeltoDirectoryCustomer& customer)>;

    ZeltoConnectedCustomerEditor(ZeltoConnectedDirectoryAdministration administration,
                                 std::optional<ZeltoDirectoryCustomer> customer, OnSave onSave,
                                 QWidget* parent = nullptr);

    // The form as typed now.
    ZeltoDirectoryCustomerDraft draft() const;
    bool busy() const { return m_busy; }
    bool locked() const { return m_locked; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* outcome() const { return m_outcome; }
    // The field of a draft field ("firstName", "creditLimit", …).
    QLineEdit* field(const QString& name) const;

    // "Guardar": one save at a time, none once locked.
    void save();

protected:
    void reject() override;

private:
    static QCoro::Task<> run(QPointer<ZeltoConnectedCustomerEditor> sheet, ZeltoConnectedDirectoryAdministration administration,
                             ZeltoDirectoryCustomerDraft draft, std::optional<QString> id, OnSave onSave);
    void setBusy(bool busy);
    void showOutcome(const QString& text, bool lock);
    void refresh();

    ZeltoConnectedDirectoryAdministration m_administration;
    std::optional<ZeltoDirectoryCustomer> m_customer;
    OnSave m_onSave;
    bool m_busy = false;
    bool m_locked = false;
    bool m_closing = false;

    QPushButton* m_close;
    QPushButton* m_save;
    QWidget* m_form;
    QLabel* m_outcome;
    std::vector<std::pair<QString, QLineEdit*>> m_fields;
    QComboBox* m_fiscalType = nullptr;
    QCheckBox* m_taxExempt = nullptr;
};
