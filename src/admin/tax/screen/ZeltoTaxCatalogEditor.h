#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxCatalogDraft.h"
#include "admin/tax/ZeltoTaxCatalogResource.h"
#include "admin/tax/ZeltoTaxCatalogRow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that creates or edits one category or subcategory. It checks
// nothing itself: the submission validates, records and sends, and its
// refusal comes back here. "Cerrar" and Escape close it even while a
// submission runs; the submission runs to its end without the sheet.
class ZeltoTaxCatalogEditor final : public QDialog {
public:
    using Submit = std::function<QCoro::Task<>(ZeltoTaxCatalogDraft draft)>;

    // `selectedParent` is the category the pane shows; it only seeds the
    // draft's parent when the row names none.
    ZeltoTaxCatalogEditor(ZeltoTaxCatalogResource resource, std::optional<ZeltoTaxCatalogRow> row,
                          const QString& selectedParent, std::vector<ZeltoTaxCatalogRow> categories, Submit submit,
                          QWidget* parent = nullptr);

    const ZeltoTaxCatalogDraft& draft() const { return m_draft; }
    bool saving() const { return m_saving; }
    QCoro::Task<> save();

    // The draft a sheet opens with.
    static ZeltoTaxCatalogDraft initialDraft(const std::optional<ZeltoTaxCatalogRow>& row, const QString& selectedParent,
                                             const std::vector<ZeltoTaxCatalogRow>& categories);

private:
    void setSaving(bool saving);

    ZeltoTaxCatalogDraft m_draft;
    Submit m_submit;
    bool m_saving = false;
    QWidget* m_form;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QCheckBox* m_global;
    QComboBox* m_parent = nullptr;
    QLabel* m_error;
    QPushButton* m_save;
};
