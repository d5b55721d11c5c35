#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "admin/tax/screen/ZeltoTaxCatalogSettingsModel.h"

class QComboBox;
class QDialog;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ZeltoRowActionList;
class ZeltoSegmentedRow;
class ZeltoTaxCatalogEditor;

// "Clasificaciones del catálogo": the branch's categories and subcategories
// with their add, edit and delete actions, the pending change of the shown
// level with its review, and the sheets these open. It only shows the
// model's state and calls its operations; a change under way when the pane
// goes runs to its end without it.
class ZeltoTaxCatalogSettings final : public QWidget {
public:
    ZeltoTaxCatalogSettings(ZeltoConnectedScope scope, QString operatorID, ZeltoTaxAdminTransport transport,
                            std::function<QDateTime()> now, QWidget* parent = nullptr);

    ZeltoTaxCatalogSettingsModel& model() { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderRows();
    void renderParents();
    void followQuery();
    void showEditor();
    void showDeleting();
    void showReview();
    void confirmRelease(const ZeltoTaxAdminIntent& intent);

    ZeltoTaxCatalogSettingsModel* m_model;
    QProgressBar* m_progress;
    QPushButton* m_reload;
    ZeltoSegmentedRow* m_level;
    QWidget* m_parentRow;
    QComboBox* m_parent;
    QStackedWidget* m_action;
    QPushButton* m_add;
    QPushButton* m_reviewPending;
    QPushButton* m_release;
    QLabel* m_empty;
    ZeltoRowActionList* m_rows;
    QLabel* m_leftOut;
    QLabel* m_notice;
    QLabel* m_error;
    QPointer<ZeltoTaxCatalogEditor> m_editor;
    QPointer<QMessageBox> m_deleting;
    QPointer<QDialog> m_review;
    bool m_shown = false;
    // The query the pane's load last ran for.
    std::optional<ZeltoTaxCatalogSettingsModel::Query> m_followed;
    // What the rows and the parent picker were last built from.
    int m_rowsGeneration = -1;
    std::optional<ZeltoTaxCatalogResource> m_rowsResource;
    // The categories the parent picker holds, in its order after "Seleccionar".
    std::vector<std::pair<QString, QString>> m_parents;
};
