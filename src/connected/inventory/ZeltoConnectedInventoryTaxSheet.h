#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

class QComboBox;
class QLabel;
class QPushButton;

// The sheet that gives one of the service's tax treatments to every
// selected article in one batch. A refusal lets the operator try again; a
// batch the service did not confirm locks the sheet (it never sends a second
// one) and tells the opener to read the catalog again.
class ZeltoConnectedInventoryTaxSheet final : public QDialog {
    Q_OBJECT
public:
    using TaxTreatment = ZeltoConnectedDirectoryAdministration::TaxTreatment;

    ZeltoConnectedInventoryTaxSheet(ZeltoConnectedDirectoryAdministration administration, std::set<QString> selection,
                                    std::function<void()> onChange, QWidget* parent = nullptr);

    const std::vector<TaxTreatment>& treatments() const { return m_treatments; }
    bool working() const { return m_working; }
    bool locked() const { return m_locked; }
    std::optional<QString> failure() const { return m_failure; }
    QComboBox* picker() const { return m_picker; }
    QPushButton* applyButton() const { return m_apply; }

    // "Aplicar tratamiento": one batch at a time, none once locked.
    void apply();

protected:
    void reject() override;

private:
    static QCoro::Task<> loadTreatments(QPointer<ZeltoConnectedInventoryTaxSheet> sheet,
                                        ZeltoConnectedDirectoryAdministration administration);
    static QCoro::Task<> send(QPointer<ZeltoConnectedInventoryTaxSheet> sheet,
                              ZeltoConnectedDirectoryAdministration administration, std::set<QString> selection,
                              TaxTreatment treatment, std::function<void()> onChange);
    void refresh();

    ZeltoConnectedDirectoryAdministration m_administration;
    std::set<QString> m_selection;
    std::function<void()> m_onChange;
    std::vector<TaxTreatment> m_treatments;
    bool m_working = false;
    bool m_locked = false;
    std::optional<QString> m_failure;

    QComboBox* m_picker;
    QLabel* m_failureLabel;
    QPushButton* m_close;
    QPushButton* m_apply;
};
