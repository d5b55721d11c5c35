#pragma once

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ZeltoRowActionList;
class ZeltoTaxAdminEditor;
class ZeltoTaxAdminTreatmentEditor;

// The "Impuestos" tab: the company's tax preferences and records by
// section, the worked examples, the editors, and the recovery panel of a
// change awaiting verification. It only shows the model's state and calls
// its operations; a change under way when the tab goes runs to its end in
// the model.
class ZeltoTaxAdminSettings final : public QWidget {
public:
    // Dates are picked in the branch's `zone`.
    ZeltoTaxAdminSettings(ZeltoConnectedScope scope, QString operatorID, ZeltoTaxAdminTransport transport,
                          std::function<QDateTime()> now, QTimeZone zone, QWidget* parent = nullptr);

    ZeltoTaxAdminSettingsModel& model() { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Recovery {
        QWidget* panel;
        QPushButton* verify;
        QPushButton* release;
    };

    Recovery makeRecovery(const QString& name);
    void render();
    void renderRecovery(const Recovery& recovery, const QString& section, bool locked);
    void renderRows();
    void renderExamples();
    void openEditor(ZeltoTaxAdminResource resource, std::optional<ZeltoTaxAdminRow> row);
    void openTreatment();
    void confirmDelete(const ZeltoTaxAdminRow& row, ZeltoTaxAdminResource resource);
    void confirmRelease(const ZeltoTaxAdminIntent& intent);
    void showReview();

    ZeltoTaxAdminSettingsModel* m_model;
    std::function<QDateTime()> m_now;
    QTimeZone m_zone;
    QProgressBar* m_progress;
    QPushButton* m_reload;
    QLabel* m_placeholder;
    QWidget* m_content;
    QLabel* m_pricing;
    QLabel* m_summary;
    QPushButton* m_createTreatment;
    QToolButton* m_examplesToggle;
    QListWidget* m_examples;
    QComboBox* m_section;
    QStackedWidget* m_panels;
    QLabel* m_shipping;
    QPushButton* m_editPreferences;
    QLabel* m_recordsTitle;
    QPushButton* m_add;
    QLabel* m_empty;
    ZeltoRowActionList* m_rows;
    Recovery m_recovery;
    Recovery m_treatmentRecovery;
    QLabel* m_notice;
    QLabel* m_error;
    QPointer<ZeltoTaxAdminEditor> m_editor;
    QPointer<ZeltoTaxAdminTreatmentEditor> m_treatment;
    bool m_loadedOnce = false;
    bool m_reviewShown = false;
    // What the rows and examples were last built from.
    int m_rowsGeneration = -1;
    std::optional<ZeltoTaxAdminResource> m_rowsResource;
    int m_examplesGeneration = -1;
};
