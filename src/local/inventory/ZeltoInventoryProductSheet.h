#pragma once

#include <map>
#include <optional>

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QUuid>

#include "domain/ZeltoProduct.h"
#include "local/ZeltoLocalFileChooser.h"
#include "local/engine/inventory/ZeltoInventoryProductDraft.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ZeltoDemoRegister;

// The sheet that creates or edits one local article, product or service.
// The form edits a draft of texts; "Guardar" reads it in one step, resolves
// the chosen category and subcategory against the register's tree as it is
// at that moment and hands the input to the register, which merges it with
// what changed meanwhile or refuses with its message. A refusal shows in the
// failure line and nothing typed is lost.
class ZeltoInventoryProductSheet final : public QDialog {
    Q_OBJECT

public:
    using Draft = ZeltoInventoryProductDraft;

    ZeltoInventoryProductSheet(ZeltoDemoRegister& store, std::optional<ZeltoProduct> existing,
                               ZeltoLocalFileChooser chooser = ZeltoLocalFileChooser::system(),
                               QWidget* parent = nullptr);

    // The draft as the form holds it now.
    Draft draft() const;
    const std::optional<QUuid>& categoryID() const { return m_categoryID; }
    const std::optional<QUuid>& subcategoryID() const { return m_subcategoryID; }
    void chooseCategory(const std::optional<QUuid>& id);
    void chooseSubcategory(const std::optional<QUuid>& id);
    // The stored subcategory of an edited article without category.
    const std::optional<QString>& unassignedLegacySubcategory() const { return m_legacySubcategory; }
    // The failure line's text, empty when none.
    QString failure() const;

    // "Guardar": closes the sheet on success.
    void save();
    // "Elegir fotografía" (free local mode).
    void importPhoto();

private:
    void buildClassification(QFormLayout* form);
    void refreshClassification();
    void followTree();
    QWidget* buildPhotoSection();
    void refreshPhoto();
    void refreshKind();
    void setFailure(const QString& message);

    ZeltoDemoRegister& m_register;
    std::optional<ZeltoProduct> m_existing;
    ZeltoLocalFileChooser m_chooser;
    Draft m_initial;
    std::optional<QString> m_image;
    std::optional<QImage> m_photoPreview;
    std::optional<QUuid> m_categoryID;
    std::optional<QUuid> m_subcategoryID;
    std::optional<QString> m_legacySubcategory;

    QComboBox* m_kind;
    QLineEdit* m_name;
    QLineEdit* m_sku;
    QLineEdit* m_barcode;
    QComboBox* m_category = nullptr;
    QComboBox* m_subcategory = nullptr;
    QLabel* m_legacyRow = nullptr;
    QFormLayout* m_dataForm = nullptr;
    QPlainTextEdit* m_description;
    QLineEdit* m_price;
    QLineEdit* m_cost;
    QComboBox* m_tax;
    QLineEdit* m_customTax;
    QFormLayout* m_priceForm;
    QWidget* m_serviceSection;
    QLineEdit* m_duration;
    QLineEdit* m_commission;
    QCheckBox* m_requiresStaff;
    QPlainTextEdit* m_serviceNotes;
    QWidget* m_productSection;
    QCheckBox* m_tracksStock;
    QLineEdit* m_stock;
    QLineEdit* m_minimum;
    QLineEdit* m_reorder;
    QToolButton* m_measuresToggle;
    QWidget* m_measures;
    std::map<ZeltoLocalProductMeasurements::Field, QLineEdit*> m_measureFields;
    QLineEdit* m_packUnits;
    QLabel* m_preview = nullptr;
    QPushButton* m_removePhoto = nullptr;
    QComboBox* m_samplePicker = nullptr;
    QLabel* m_failure;
};
