#pragma once

#include <functional>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminTreatmentDraft.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// "Crear tratamiento fiscal": name, code and percentage of a treatment the
// service creates with its tax and rule in one request. The country field
// or the zone picker appears only when the service asks for one; a
// creation under way runs on in the pane when the sheet is closed.
class ZeltoTaxAdminTreatmentEditor final : public QDialog {
public:
    using Submit = std::function<QCoro::Task<>(ZeltoTaxAdminTreatmentDraft draft)>;

    ZeltoTaxAdminTreatmentEditor(const ZeltoTaxAdminSnapshot& snapshot, Submit submit, QWidget* parent = nullptr);

    const ZeltoTaxAdminTreatmentDraft& draft() const { return m_draft; }
    bool saving() const { return m_saving; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showLocation();
    QCoro::Task<> create();

    ZeltoTaxAdminTreatmentDraft m_draft;
    Submit m_submit;
    QWidget* m_form;
    QFormLayout* m_rows;
    QLineEdit* m_country;
    QComboBox* m_zone;
    QLabel* m_error;
    QPushButton* m_close;
    QPushButton* m_create;
    bool m_saving = false;
    // "Cerrar" was pressed while saving: the sheet goes, the creation runs on.
    bool m_closing = false;
};
