/*
 * Runs the dialog that creates or edits one product or service. The constructor matches the
 * article's texts to the register's category tree, fills the widgets from an initial draft and
 * then connects the signals. While the sheet is open, the category, subcategory and photograph
 * live in members that the handlers update; the other inputs stay in their widgets until draft()
 * gathers them. Saving checks the classification against the current tree, converts the draft to
 * an input, hands it to the register and closes the sheet on success. The register's change signal
 * keeps the category lists current meanwhile.
 */
#include "local/inventory/ZeltoInventoryProductSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoLocalRaster.h"
#include "domain/ZeltoSamplePictures.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoLocalRasterImage.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoSamplePictureImage.h"

using namespace ZeltoOperationWidgets;

namespace {

// Shared by the decode requests, the label's maximum height and the final scaling in refreshPhoto,
// so changing it here keeps the three in step.
constexpr int kPreviewHeight = 95;

// Returns a pointer into the caller's vector, so that vector must outlive the result. Null covers
// two cases, no id given and an id no longer in the tree; a caller that must tell them apart also
// tests the id, as save() does.
const ZeltoLocalCategory* categoryWithID(const std::vector<ZeltoLocalCategory>& tree, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    for (const ZeltoLocalCategory& category : tree)
        if (category.id == *id)
            return &category;
    return nullptr;
}

}  // namespace

// The optional product is moved into m_existing, and m_initial is then built from that member, not
// from the emptied parameter. Members are initialised in declaration order, so m_existing has to
// stay declared before m_initial.
ZeltoInventoryProductSheet::ZeltoInventoryProductSheet(ZeltoDemoRegister& store, std::optional<ZeltoProduct> existing,
                                                       ZeltoLocalFileChooser chooser, QWidget* parent)
    : QDialog(parent),
      m_register(store),
      m_existing(std::move(existing)),
      m_chooser(std::move(chooser)),
      m_initial(m_existing)
{
    const QString title =
        m_existing ? QStringLiteral("Editar producto o servicio") : QStringLiteral("Nuevo producto o servicio");
    setWindowTitle(title);
    setModal(true);
    setFixedSize(520, 610);
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-product-sheet"));

    // Initial classification: tree entries whose names match the article's
    // texts once folded.
    const std::vector<ZeltoLocalCategory> tree = m_register.localCategories();
    const QString categoryKey = ZeltoLocalClassification::key(m_existing ? m_existing->category : QString());
    const QString subcategoryKey = ZeltoLocalClassification::key(m_existing ? m_existing->subcategory() : QString());
    for (const ZeltoLocalCategory& category : tree) {
        // Names are compared through key() on both sides, so the stored text need not equal the
        // tree's spelling exactly. The first matching category wins, and its subcategories are the
        // only ones searched.
        if (ZeltoLocalClassification::key(category.name) != categoryKey)
            continue;
        m_categoryID = category.id;
        for (const ZeltoLocalCategory::Subcategory& subcategory : category.subcategories)
            if (ZeltoLocalClassification::key(subcategory.name) == subcategoryKey) {
                m_subcategoryID = subcategory.id;
                break;
            }
        break;
    }
    // A subcategory text stored without any category has no place in the tree, where each
    // subcategory sits under a category. It is kept apart here so that the form can show it and
    // save() can write it back.
    if (m_existing && ZeltoLocalClassification::key(m_existing->category).isEmpty()
        && !m_existing->subcategory().isEmpty())
        m_legacySubcategory = m_existing->subcategory();
    // The stored image value is kept even when it does not decode, so opening and saving an
    // article does not drop its photograph. Without a decoded preview, refreshPhoto tries the
    // value as a sample name, unless it is inline image data.
    m_image = m_initial.image;
    if (m_image) {
        const QImage decoded = ZeltoLocalRaster::image(*m_image, QSize(400, kPreviewHeight));
        if (!decoded.isNull())
            m_photoPreview = decoded;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(heading(title, TextSize::title2, this));

    // The dialog has a fixed size, so the sections go inside a scroll area. The title, the failure
    // message and the buttons are added to the outer column and stay in view while the form
    // scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Datos.
    QGroupBox* data = section(QStringLiteral("Datos"), content);
    // This form must exist before buildClassification runs, because refreshClassification, called
    // at its end, shows and hides rows through m_dataForm.
    m_dataForm = new QFormLayout(data);
    m_kind = new QComboBox(data);
    m_kind->addItem(QStringLiteral("Producto"));
    m_kind->addItem(QStringLiteral("Servicio"));
    m_kind->setCurrentIndex(m_initial.kind == ZeltoInventoryProductKind::service ? 1 : 0);
    ZeltoAccessibility::identify(m_kind, QStringLiteral("zelto-local-product-kind"));
    m_dataForm->addRow(QStringLiteral("Tipo"), m_kind);
    m_name = textField(m_initial.name, QString(), data);
    ZeltoAccessibility::identify(m_name, QStringLiteral("zelto-local-product-name"));
    m_dataForm->addRow(QStringLiteral("Nombre"), m_name);
    m_sku = textField(m_initial.sku, QString(), data);
    ZeltoAccessibility::identify(m_sku, QStringLiteral("zelto-local-product-sku"));
    m_dataForm->addRow(QStringLiteral("SKU"), m_sku);
    m_barcode = textField(m_initial.barcode, QString(), data);
    ZeltoAccessibility::identify(m_barcode, QStringLiteral("zelto-local-product-barcode"));
    m_dataForm->addRow(QStringLiteral("Código de barras / GTIN"), m_barcode);
    // Called at this point because addRow appends: the classification rows land between the
    // barcode and the description.
    buildClassification(m_dataForm);
    m_description = growingTextBox(2, 4, data);
    m_description->setPlainText(m_initial.productDescription);
    ZeltoAccessibility::identify(m_description, QStringLiteral("zelto-local-product-description"));
    m_dataForm->addRow(QStringLiteral("Descripción"), m_description);
    form->addWidget(data);

    // Fotografía.
    form->addWidget(buildPhotoSection());

    // Precio e impuestos.
    QGroupBox* prices = section(QStringLiteral("Precio e impuestos"), content);
    m_priceForm = new QFormLayout(prices);
    m_price = textField(m_initial.price, QStringLiteral("0.00"), prices);
    ZeltoAccessibility::identify(m_price, QStringLiteral("zelto-local-product-price"));
    m_priceForm->addRow(QStringLiteral("Precio con impuestos"), m_price);
    m_cost = textField(m_initial.cost, QStringLiteral("0.00"), prices);
    ZeltoAccessibility::identify(m_cost, QStringLiteral("zelto-local-product-cost"));
    m_priceForm->addRow(QStringLiteral("Costo"), m_cost);
    m_tax = new QComboBox(prices);
    // The first entry carries no data and stands for "nothing chosen". Code that reads this box
    // therefore tests for an index above 0 before it uses the data.
    m_tax->addItem(QStringLiteral("Selecciona un tratamiento"));
    for (const ZeltoLocalInventoryTaxChoice choice : ZeltoLocalInventoryTaxChoices::kAll)
        m_tax->addItem(ZeltoLocalInventoryTaxChoices::title(choice), ZeltoLocalInventoryTaxChoices::rawValue(choice));
    if (m_initial.tax)
        m_tax->setCurrentIndex(m_tax->findData(ZeltoLocalInventoryTaxChoices::rawValue(*m_initial.tax)));
    ZeltoAccessibility::identify(m_tax, QStringLiteral("zelto-local-product-tax"));
    m_priceForm->addRow(QStringLiteral("Impuesto"), m_tax);
    m_customTax = textField(m_initial.customTax, QStringLiteral("10.50"), prices);
    ZeltoAccessibility::identify(m_customTax, QStringLiteral("zelto-local-product-custom-tax"));
    m_priceForm->addRow(QStringLiteral("Tasa (%)"), m_customTax);
    form->addWidget(prices);

    // Configuración del servicio.
    auto* service = section(QStringLiteral("Configuración del servicio"), content);
    // The service and product sections are both built whatever the kind, so the user can switch
    // kind at will and refreshKind only has to change their visibility.
    m_serviceSection = service;
    auto* serviceForm = new QFormLayout(service);
    m_duration = textField(m_initial.durationMinutes, QStringLiteral("Opcional"), service);
    serviceForm->addRow(QStringLiteral("Duración en minutos"), m_duration);
    m_commission = textField(m_initial.commission, QStringLiteral("Opcional"), service);
    serviceForm->addRow(QStringLiteral("Comisión (%)"), m_commission);
    m_requiresStaff = new QCheckBox(QStringLiteral("Requiere responsable"), service);
    m_requiresStaff->setChecked(m_initial.requiresStaff);
    serviceForm->addRow(m_requiresStaff);
    m_serviceNotes = growingTextBox(2, 5, service);
    m_serviceNotes->setPlainText(m_initial.serviceNotes);
    serviceForm->addRow(QStringLiteral("Plantilla de notas"), m_serviceNotes);
    form->addWidget(service);

    // Inventario, then the measures.
    m_productSection = new QWidget(content);
    // The stock group, the measures toggle and the measures share this one parent, so hiding
    // m_productSection takes them all away for a service.
    auto* productColumn = new QVBoxLayout(m_productSection);
    productColumn->setContentsMargins(0, 0, 0, 0);
    QGroupBox* stock = section(QStringLiteral("Inventario"), m_productSection);
    auto* stockForm = new QFormLayout(stock);
    m_tracksStock = new QCheckBox(QStringLiteral("Seguir existencias"), stock);
    m_tracksStock->setChecked(m_initial.tracksStock);
    ZeltoAccessibility::identify(m_tracksStock, QStringLiteral("zelto-local-product-tracks-stock"));
    stockForm->addRow(m_tracksStock);
    m_stock = textField(m_initial.stock, QString(), stock);
    ZeltoAccessibility::identify(m_stock, QStringLiteral("zelto-local-product-stock"));
    stockForm->addRow(m_existing ? QStringLiteral("Existencia actual") : QStringLiteral("Existencia inicial"), m_stock);
    m_minimum = textField(m_initial.minimumStock, QStringLiteral("Opcional"), stock);
    ZeltoAccessibility::identify(m_minimum, QStringLiteral("zelto-local-product-minimum"));
    stockForm->addRow(QStringLiteral("Existencia mínima"), m_minimum);
    m_reorder = textField(m_initial.reorderPoint, QStringLiteral("Opcional"), stock);
    ZeltoAccessibility::identify(m_reorder, QStringLiteral("zelto-local-product-reorder"));
    stockForm->addRow(QStringLiteral("Punto de reorden"), m_reorder);
    productColumn->addWidget(stock);
    m_measuresToggle = new QToolButton(m_productSection);
    m_measuresToggle->setText(QStringLiteral("Medidas y empaque"));
    m_measuresToggle->setCheckable(true);
    m_measuresToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_measuresToggle->setArrowType(Qt::RightArrow);
    m_measuresToggle->setAutoRaise(true);
    ZeltoAccessibility::identify(m_measuresToggle, QStringLiteral("zelto-local-product-measures"));
    productColumn->addWidget(m_measuresToggle);
    m_measures = new QWidget(m_productSection);
    auto* measuresForm = new QFormLayout(m_measures);
    // Each edit is stored under its field so that draft() can read the texts back by the same key.
    // A field added to kFields gets its row and its place in the draft without further changes
    // here.
    for (const ZeltoLocalProductMeasurements::Field field : ZeltoLocalProductMeasurements::kFields) {
        QLineEdit* edit = textField(m_initial.measurements.at(field), QStringLiteral("Opcional"), m_measures);
        edit->setAccessibleName(ZeltoLocalProductMeasurements::label(field));
        measuresForm->addRow(ZeltoLocalProductMeasurements::label(field), edit);
        m_measureFields[field] = edit;
    }
    m_packUnits = textField(m_initial.packUnits, QStringLiteral("Opcional"), m_measures);
    m_packUnits->setAccessibleName(QStringLiteral("Unidades por paquete"));
    measuresForm->addRow(QStringLiteral("Unidades por paquete"), m_packUnits);
    // The measures start folded, matching the unchecked toggle and its right arrow. Folding only
    // hides the edits; draft() reads their texts either way.
    m_measures->hide();
    productColumn->addWidget(m_measures);
    form->addWidget(m_productSection);
    form->addStretch(1);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take over the
    // Enter key when focused. Turning that off here leaves Enter to the save button.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    QPushButton* saveButton = prominentButton(QStringLiteral("Guardar"), this);
    saveButton->setDefault(true);
    ZeltoAccessibility::identify(saveButton, QStringLiteral("zelto-local-product-save"));
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &ZeltoInventoryProductSheet::save);
    // The handlers are connected after the boxes have received their starting values, so filling
    // the form does not trigger them. In particular, refreshKind needs both section widgets, which
    // do not exist yet when m_kind gets its index.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &ZeltoInventoryProductSheet::refreshKind);
    connect(m_tax, &QComboBox::currentIndexChanged, this, [this] {
        // The rate row is shown for the custom treatment only. The raw value tested here must stay
        // equal to the one the choice list stores for custom, which the starting state below
        // compares by name.
        m_priceForm->setRowVisible(m_customTax, m_tax->currentData().toInt() == -2 && m_tax->currentIndex() > 0);
    });
    connect(m_measuresToggle, &QToolButton::toggled, this, [this](bool open) {
        m_measuresToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_measures->setVisible(open);
    });
    connect(&m_register, &ZeltoDemoRegister::stateChanged, this, &ZeltoInventoryProductSheet::followTree);
    // Nothing has fired the handlers yet, so the starting visibility of the rate row and of the
    // two sections is set by hand.
    m_priceForm->setRowVisible(m_customTax, m_initial.tax == ZeltoLocalInventoryTaxChoice::custom);
    refreshKind();
    m_name->setFocus();
}

// Adds the category and subcategory boxes, the row for a subcategory saved without a category and,
// where allowed, the button that opens the category manager. The boxes start empty;
// refreshClassification fills them at the end and decides which rows show.
void ZeltoInventoryProductSheet::buildClassification(QFormLayout* form)
{
    m_category = new QComboBox(this);
    ZeltoAccessibility::identify(m_category, QStringLiteral("zelto-local-product-category"));
    form->addRow(QStringLiteral("Categoría"), m_category);
    m_subcategory = new QComboBox(this);
    ZeltoAccessibility::identify(m_subcategory, QStringLiteral("zelto-local-product-subcategory"));
    form->addRow(QStringLiteral("Subcategoría"), m_subcategory);
    // Built even when there is no such text, so that refreshClassification can address the row
    // without a null check.
    m_legacyRow = new QLabel(m_legacySubcategory.value_or(QString()), this);
    form->addRow(QStringLiteral("Subcategoría guardada"), m_legacyRow);
    if (m_register.canManageLocalSettings()) {
        auto* manage = new QPushButton(QStringLiteral("Administrar categorías y subcategorías"), this);
        manage->setAutoDefault(false);
        form->addRow(manage);
        // Opens the category settings in a dialog above the sheet. The result of that dialog is
        // not read: changes come back through the register's stateChanged signal, which runs
        // followTree.
        connect(manage, &QPushButton::clicked, this, [this] {
            auto* pane = new QDialog(this);
            pane->setWindowTitle(QStringLiteral("Categorías y subcategorías"));
            pane->setModal(true);
            pane->setFixedSize(550, 475);
            auto* paneColumn = new QVBoxLayout(pane);
            paneColumn->setContentsMargins(0, 0, 0, 0);
            paneColumn->setSpacing(0);
            auto* back = new QHBoxLayout;
            back->setContentsMargins(15, 15, 15, 0);
            back->addStretch(1);
            auto* backButton = new QPushButton(QStringLiteral("Volver al artículo"), pane);
            back->addWidget(backButton);
            paneColumn->addLayout(back);
            paneColumn->addWidget(new ZeltoLocalClassificationSettings(m_register, pane), 1);
            connect(backButton, &QPushButton::clicked, pane, &QDialog::reject);
            // The pane is a child of the sheet, so without this each opening would leave a
            // finished dialog in memory until the sheet itself is destroyed.
            connect(pane, &QDialog::finished, pane, &QObject::deleteLater);
            pane->open();
        });
    }
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refilling
    // the box in code does not count as choosing. The "Sin categoría" entry has no data, its
    // variant is invalid, and the choice becomes nullopt.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_category->itemData(index);
        chooseCategory(value.isValid() ? std::optional(value.toUuid()) : std::nullopt);
    });
    connect(m_subcategory, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_subcategory->itemData(index);
        chooseSubcategory(value.isValid() ? std::optional(value.toUuid()) : std::nullopt);
    });
    refreshClassification();
}

void ZeltoInventoryProductSheet::chooseCategory(const std::optional<QUuid>& id)
{
    // Picking the category that is already chosen must not go on, since the next step would clear
    // a subcategory that still belongs to it.
    if (id == m_categoryID)
        return;
    // The old subcategory belongs to the previous category. If it stayed, save() would not find it
    // under the new one and would refuse, and the next followTree would move the category back.
    m_subcategoryID.reset();
    m_categoryID = id;
    refreshClassification();
}

void ZeltoInventoryProductSheet::chooseSubcategory(const std::optional<QUuid>& id)
{
    m_subcategoryID = id;
    refreshClassification();
}

// Rebuilds both boxes from the register's current tree and the two chosen ids. It changes only
// what is shown, never the ids, so it can run after any choice or tree change.
void ZeltoInventoryProductSheet::refreshClassification()
{
    const std::vector<ZeltoLocalCategory> tree = m_register.localCategories();
    // Clearing and refilling moves the current index several times; the blockers keep those steps
    // from being signalled as changes until the function returns.
    const QSignalBlocker blockCategory(m_category);
    const QSignalBlocker blockSubcategory(m_subcategory);
    m_category->clear();
    m_category->addItem(QStringLiteral("Sin categoría"));
    for (const ZeltoLocalCategory& category : tree)
        m_category->addItem(category.name, category.id);
    // A chosen category that left the tree stays chosen (saving refuses it)
    // but cannot be shown.
    const int categoryIndex = m_categoryID ? m_category->findData(*m_categoryID) : 0;
    // findData returns -1 for an id that is not listed, and max(-1, 0) selects entry 0, "Sin
    // categoría", instead of leaving the box blank.
    m_category->setCurrentIndex(std::max(categoryIndex, 0));

    // The pointer refers to the local tree above, which lives until the end of this function. A
    // missing category gives null, and the subcategory row is then hidden while m_subcategoryID
    // keeps its value.
    const ZeltoLocalCategory* category = categoryWithID(tree, m_categoryID);
    const bool subcategories = category && !category->subcategories.empty();
    m_subcategory->clear();
    if (subcategories) {
        m_subcategory->addItem(QStringLiteral("Sin subcategoría"));
        for (const ZeltoLocalCategory::Subcategory& subcategory : category->subcategories)
            m_subcategory->addItem(subcategory.name, subcategory.id);
        const int index = m_subcategoryID ? m_subcategory->findData(*m_subcategoryID) : 0;
        m_subcategory->setCurrentIndex(std::max(index, 0));
    }
    m_dataForm->setRowVisible(m_subcategory, subcategories);
    // The saved text is shown only while no category is chosen, the same condition under which
    // save() writes it back.
    m_dataForm->setRowVisible(m_legacyRow, !subcategories && !m_categoryID && m_legacySubcategory);
}

// Runs on each stateChanged of the register. If the chosen subcategory now sits under another
// category, the category choice follows it: with subcategory S moved from A to B, m_categoryID
// changes from A to B. If S is gone, both ids stay as they are and save() reports it. The refresh
// runs in either case, to pick up new names and entries.
void ZeltoInventoryProductSheet::followTree()
{
    if (m_subcategoryID) {
        for (const ZeltoLocalCategory& category : m_register.localCategories()) {
            const bool holds = std::any_of(category.subcategories.begin(), category.subcategories.end(),
                                           [&](const auto& subcategory) { return subcategory.id == *m_subcategoryID; });
            if (holds) {
                m_categoryID = category.id;
                break;
            }
        }
    }
    refreshClassification();
}

// Builds one of two forms. Unless the register is free local, the user picks from the sample
// pictures and the function returns early, with no preview or remove button. Otherwise the user
// imports a file and sees a preview.
QWidget* ZeltoInventoryProductSheet::buildPhotoSection()
{
    QGroupBox* photo = section(QStringLiteral("Fotografía"), this);
    auto* photoColumn = new QVBoxLayout(photo);
    if (!m_register.isFreeLocal()) {
        m_samplePicker = new QComboBox(photo);
        ZeltoAccessibility::identify(m_samplePicker, QStringLiteral("zelto-local-product-photo"));
        m_samplePicker->addItem(QStringLiteral("Sin fotografía"));
        // A photograph stored as inline data is not among the samples, so it gets its own entry
        // with the full text as data. The lookup below can then select it, and choosing it again
        // after trying a sample restores it.
        if (m_existing && m_existing->image && m_existing->image->startsWith(QLatin1String("data:image/")))
            m_samplePicker->addItem(QStringLiteral("Fotografía guardada"), *m_existing->image);
        for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll)
            m_samplePicker->addItem(QIcon(QPixmap::fromImage(ZeltoSamplePictures::image(QLatin1String(sample.name)))),
                                    QString::fromUtf16(sample.label), QLatin1String(sample.name));
        const int index = m_image ? m_samplePicker->findData(*m_image) : 0;
        m_samplePicker->setCurrentIndex(std::max(index, 0));
        auto* row = new QFormLayout;
        row->addRow(QStringLiteral("Fotografía"), m_samplePicker);
        photoColumn->addLayout(row);
        connect(m_samplePicker, &QComboBox::activated, this, [this](int index) {
            const QVariant value = m_samplePicker->itemData(index);
            m_image = value.isValid() ? std::optional(value.toString()) : std::nullopt;
        });
        return photo;
    }
    m_preview = new QLabel(photo);
    m_preview->setAccessibleName(QStringLiteral("Fotografía del artículo"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMaximumHeight(kPreviewHeight);
    photoColumn->addWidget(m_preview);
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Elegir fotografía"), photo);
    choose->setAutoDefault(false);
    ZeltoAccessibility::identify(choose, QStringLiteral("zelto-local-product-choose-photo"));
    buttons->addWidget(choose);
    m_removePhoto = new QPushButton(QStringLiteral("Quitar fotografía"), photo);
    m_removePhoto->setAutoDefault(false);
    buttons->addWidget(m_removePhoto);
    buttons->addStretch(1);
    photoColumn->addLayout(buttons);
    QLabel* hint = secondaryLine(QStringLiteral("PNG, JPEG o WebP de hasta 2 MB"), photo);
    photoColumn->addWidget(hint);
    connect(choose, &QPushButton::clicked, this, &ZeltoInventoryProductSheet::importPhoto);
    // Both values must go together: refreshPhoto prefers the decoded preview, so clearing m_image
    // alone would leave the removed picture on screen.
    connect(m_removePhoto, &QPushButton::clicked, this, [this] {
        m_image.reset();
        m_photoPreview.reset();
        refreshPhoto();
    });
    refreshPhoto();
    return photo;
}

void ZeltoInventoryProductSheet::refreshPhoto()
{
    // The sample-picker form has no preview label, so there is nothing to update.
    if (!m_preview)
        return;
    // A decoded picture comes first, then a sample looked up by name. Inline data that could not
    // be decoded is not tried as a name and leaves the image null, which hides the label.
    QImage shown;
    if (m_photoPreview)
        shown = *m_photoPreview;
    else if (m_image && !m_image->startsWith(QLatin1String("data:image/")))
        shown = ZeltoSamplePictures::image(*m_image);
    m_preview->setVisible(!shown.isNull());
    // Fits the picture inside 440 by 95 without distorting it. An 800 by 400 picture is limited by
    // its height, 95 / 400 = 0.2375, and is shown at 190 by 95.
    if (!shown.isNull())
        m_preview->setPixmap(QPixmap::fromImage(shown.scaled(QSize(440, kPreviewHeight), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)));
    // Depends on the stored value and not on the preview, so a photograph that cannot be displayed
    // can still be removed.
    m_removePhoto->setVisible(m_image.has_value());
}

// Asks the chooser for a path, reads the file into inline text and decodes that text for the
// preview. With no chooser callback or no path returned, it leaves the photograph and the message
// untouched.
void ZeltoInventoryProductSheet::importPhoto()
{
    if (!m_chooser.importPath)
        return;
    const std::optional<QString> path = m_chooser.importPath(
        this, QStringLiteral("Elegir fotografía"), QStringLiteral("Fotografías (*.png *.jpg *.jpeg *.webp)"));
    if (!path)
        return;
    try {
        const ZeltoLocalRaster::File file = ZeltoLocalRaster::importFile(*path);
        const QString inlineText = file.inlineText();
        // The text that will be stored is decoded before any member changes. If reading or
        // decoding throws, the previous photograph and preview remain, and the catch block shows
        // the reason.
        const QImage decoded = ZeltoLocalRaster::image(inlineText, QSize(440, kPreviewHeight));
        if (decoded.isNull())
            throw ZeltoError::invalid(QStringLiteral("No se pudo abrir la fotografía."));
        m_image = inlineText;
        m_photoPreview = decoded;
        // An empty message removes the failure left by an earlier attempt.
        showFailure(m_failure, QString());
    } catch (const std::exception& error) {
        setFailure(failureText(error));
    }
    refreshPhoto();
}

// Index 1 is "Servicio", by the order in which the constructor adds the entries; draft() relies on
// the same order. The hidden section keeps its contents, so switching back and forth loses nothing
// typed.
void ZeltoInventoryProductSheet::refreshKind()
{
    const bool service = m_kind->currentIndex() == 1;
    m_serviceSection->setVisible(service);
    m_productSection->setVisible(!service);
}

// Collects the form as typed, without checking it; save() turns the result into an input. Fields
// in hidden rows and sections are read as well.
ZeltoInventoryProductSheet::Draft ZeltoInventoryProductSheet::draft() const
{
    // Starting from the initial draft keeps the value of any field that has no widget in this
    // sheet.
    Draft draft = m_initial;
    draft.name = m_name->text();
    draft.kind = m_kind->currentIndex() == 1 ? ZeltoInventoryProductKind::service : ZeltoInventoryProductKind::product;
    draft.price = m_price->text();
    draft.cost = m_cost->text();
    draft.sku = m_sku->text();
    draft.barcode = m_barcode->text();
    draft.productDescription = m_description->toPlainText();
    draft.image = m_image;
    // The placeholder's empty variant would convert to 0, which could pass for a raw value, so the
    // index decides whether a treatment was chosen.
    draft.tax = m_tax->currentIndex() > 0
                    ? ZeltoLocalInventoryTaxChoices::fromRaw(m_tax->currentData().toInt())
                    : std::nullopt;
    draft.customTax = m_customTax->text();
    draft.tracksStock = m_tracksStock->isChecked();
    draft.stock = m_stock->text();
    draft.minimumStock = m_minimum->text();
    draft.reorderPoint = m_reorder->text();
    for (const auto& [field, edit] : m_measureFields)
        draft.measurements[field] = edit->text();
    draft.packUnits = m_packUnits->text();
    draft.durationMinutes = m_duration->text();
    draft.requiresStaff = m_requiresStaff->isChecked();
    draft.commission = m_commission->text();
    draft.serviceNotes = m_serviceNotes->toPlainText();
    return draft;
}

QString ZeltoInventoryProductSheet::failure() const
{
    return m_failure->text();
}

void ZeltoInventoryProductSheet::setFailure(const QString& message)
{
    showFailure(m_failure, message);
}

// Runs the whole save inside attempt(), with m_failure as the label for the message. The sheet is
// accepted only when attempt() returns true, so after a failure it stays open with the user's
// entries.
void ZeltoInventoryProductSheet::save()
{
    const bool saved = attempt(m_failure, [&] {
        // The category and subcategory pointers below point into this local vector, so it must
        // stay in scope until their names have been read.
        const std::vector<ZeltoLocalCategory> tree = m_register.localCategories();
        const ZeltoLocalCategory* category = categoryWithID(tree, m_categoryID);
        const ZeltoLocalCategory::Subcategory* subcategory = nullptr;
        if (category && m_subcategoryID)
            for (const ZeltoLocalCategory::Subcategory& candidate : category->subcategories)
                if (candidate.id == *m_subcategoryID) {
                    subcategory = &candidate;
                    break;
                }
        // An id that is set but not found means the entry left the tree, or the subcategory left
        // its category, after it was chosen. Saving stops here, because going on would store the
        // article without the classification the user picked.
        if ((m_categoryID && !category) || (m_subcategoryID && !subcategory))
            throw ZeltoError::invalid(QStringLiteral("La clasificación cambió. Selecciona una categoría vigente."));
        QString subcategoryName;
        // There are three outcomes: a chosen subcategory gives its name, no category at all gives
        // back the text saved earlier, and a category without a subcategory gives an empty name.
        // The earlier text is thus never placed under a category it did not belong to.
        if (subcategory)
            subcategoryName = subcategory->name;
        else if (!category)
            subcategoryName = m_legacySubcategory.value_or(QString());
        // The article receives names, not ids, which is why the constructor has to find the tree
        // entries again by comparing names.
        const ZeltoInventoryProductInput input =
            draft().input(category ? category->name : QString(), subcategoryName);
        // m_existing is the product as it was when the sheet opened, or empty for a new article.
        m_register.saveInventoryProduct(input, m_existing);
    });
    if (saved)
        accept();
}
