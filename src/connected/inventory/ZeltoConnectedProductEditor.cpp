/*
 * Shows a modal form for one connected article and sends it to the administration service. The
 * constructor builds the frame and starts load(); its coroutine read() fetches the article and the
 * tax treatments, stores a draft in m_state and has buildForm() lay out fields that write straight
 * into that draft. save() and addImage() set m_state.working, then hand over to the coroutines
 * send() and upload(), which clear it when they end. Those coroutines are static and hold a
 * QPointer to the sheet, so they can outlive it and test it before touching it. refresh() derives
 * the visible page, the enabled buttons and the failure text from m_state, so it has to follow a
 * change of that state.
 */
#include "connected/inventory/ZeltoConnectedProductEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoCachedProductPhoto.h"
#include "connected/catalog/ZeltoProductPhotoView.h"
#include "connected/directory/ZeltoDirectoryError.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoDescribedError.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Editor = ZeltoConnectedProductEditor;
using Kind = ZeltoConnectedProduct::Kind;

namespace {

// Shared start of the widget names: kPrefix + "save" gives zelto-connected-inventory-editor-save.
// Changing it renames all the widgets built from it together.
const QString kPrefix = QStringLiteral("zelto-connected-inventory-editor-");

// Paint callback handed to ZeltoProductPhotoView in refreshImages(). A null photo or a null raster
// gets the same "▢" that an image without a URL gets there.
void drawPhoto(QPainter& painter, const QRect& area, const ZeltoCachedProductPhoto* photo)
{
    if (photo && !photo->raster.isNull()) {
        const QImage scaled = photo->raster.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Subtracting the two centres gives the top-left corner that centres the image. In a 48x38
        // area at the origin a 100x100 photo scales to 38x38; the centres are (23,18) and (18,18),
        // so it is drawn at (5,0).
        painter.drawImage(area.center() - scaled.rect().center(), scaled);
        return;
    }
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("▢"));
}

}  // namespace

// Builds only the header, the loading and unavailable pages and the failure line. The form has to
// wait for read(), because its fields bind to a draft that does not exist yet.
Editor::ZeltoConnectedProductEditor(ZeltoConnectedDirectoryAdministration administration,
                                    std::optional<QString> productID,
                                    std::vector<ZeltoConnectedCatalogCategory> categories, Kind initialKind,
                                    std::function<void()> onChange, ZeltoFileChooser chooser, QWidget* parent)
    : QDialog(parent), m_administration(std::move(administration)), m_productID(std::move(productID)),
      m_categories(std::move(categories)), m_initialKind(initialKind), m_onChange(std::move(onChange)),
      m_chooser(std::move(chooser))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-inventory-editor"));
    const QString title = m_productID ? QStringLiteral("Editar artículo") : QStringLiteral("Nuevo artículo");
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(610, 540);
    resize(680, 680);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->addWidget(heading(title, TextSize::title2, this));
    header->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Push buttons inside a QDialog are auto-default, so a focused one would take the Enter key.
    // Turning that off here and on the other secondary buttons leaves Enter to Guardar.
    cancel->setAutoDefault(false);
    ZeltoAccessibility::identify(cancel, kPrefix + QStringLiteral("cancel"));
    header->addWidget(cancel);
    m_save = prominentButton(QStringLiteral("Guardar"), this);
    m_save->setDefault(true);
    ZeltoAccessibility::identify(m_save, kPrefix + QStringLiteral("save"));
    header->addWidget(m_save);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    m_loadingPage = new ZeltoCenteredLoading(QStringLiteral("Consultando datos del catálogo…"), m_content);
    m_content->addWidget(m_loadingPage);
    auto* retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setAutoDefault(false);
    ZeltoAccessibility::identify(retry, kPrefix + QStringLiteral("retry"));
    QLabel* unavailableTitle = nullptr;
    m_unavailable = emptyState(QStringLiteral("No se pudo abrir el editor"), QStringLiteral(" "), retry, m_content,
                               &unavailableTitle);
    ZeltoAccessibility::identify(m_unavailable, kPrefix + QStringLiteral("unavailable"));
    // The message is taken as the second QLabel inside the empty state, so this depends on the
    // order in which emptyState creates its labels. value(1) yields null when there are fewer than
    // two, which is why the uses of m_unavailableText test it.
    m_unavailableText = m_unavailable->findChildren<QLabel*>().value(1);
    if (m_unavailableText)
        m_unavailableText->setTextFormat(Qt::PlainText);
    m_content->addWidget(m_unavailable);
    column->addWidget(m_content, 1);
    m_failure = failureLabel(this);
    // A message of the service is never read as markup.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setContentsMargins(14, 14, 14, 14);
    ZeltoAccessibility::identify(m_failure, kPrefix + QStringLiteral("failure"));
    column->addWidget(m_failure);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &Editor::save);
    connect(retry, &QPushButton::clicked, this, &Editor::load);
    // Both calls come last because refresh() dereferences m_save, m_content, the two pages and
    // m_failure, which have no value until the lines above have run.
    refresh();
    load();
}

// Runs at opening and again from Reintentar. The loading flag keeps two reads from overlapping,
// and the old failure is dropped so that it does not outlast the new attempt.
void Editor::load()
{
    if (m_state.loading)
        return;
    m_state.loading = true;
    m_state.failure.reset();
    refresh();
    read(this, m_administration, m_productID);
}

// Fetches the treatments and, when there is a productID, the article, then fills the sheet's state
// in one go. Both results are collected in locals first, so a failed read leaves an earlier draft
// and its treatments as they were.
QCoro::Task<> Editor::read(QPointer<Editor> sheet, ZeltoConnectedDirectoryAdministration administration,
                           std::optional<QString> productID)
{
    // The treatments are asked for first and awaited after the article.
    ZeltoCancelToken cancel;
    auto treatmentsRead = administration.taxTreatments(cancel);
    std::optional<ZeltoConnectedProduct> article;
    std::optional<QString> failure;
    try {
        if (productID) {
            auto articleRead = administration.product(*productID);
            article = co_await articleRead;
        }
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
        // The treatments are of no use without the article, so their request is cancelled. It is
        // still awaited below, and the failure kept here is what gets shown.
        cancel.cancel();
    }
    std::vector<TaxTreatment> treatments;
    try {
        treatments = co_await treatmentsRead;
    } catch (const ZeltoCancelled&) {
        // After a failed article read this cancellation is the one requested above. Returning then
        // would lose the failure before it reached the sheet.
        if (!failure)
            co_return;
    } catch (const std::exception& error) {
        // The first failure wins: an error of the article read is not replaced by a later one from
        // the treatments.
        if (!failure)
            failure = ZeltoDescribedError::shown(error);
    }
    // The sheet may have been destroyed during either co_await. Nothing suspends after this test,
    // so the plain reference taken below stays good to the end.
    if (!sheet)
        co_return;
    State& s = sheet->m_state;
    s.loading = false;
    if (failure) {
        s.failure = failure;
    } else {
        s.treatments = std::move(treatments);
        Draft draft(article, sheet->m_categories);
        // With no article to copy from, the kind comes from the opener and stock tracking follows
        // it: Kind::product starts with trackStock true, Kind::service with false.
        if (!article) {
            draft.kind = sheet->m_initialKind;
            draft.trackStock = sheet->m_initialKind == Kind::product;
        }
        // The draft has to be in m_state before buildForm() runs, since the form keeps pointers
        // into it. Pointers into the local draft would dangle as soon as this coroutine ended.
        s.draft = std::move(draft);
        // A completed read is the one place that lifts the lock set by an uncertain save, because
        // the draft again matches what the service holds.
        s.needsReload = false;
        sheet->buildForm();
    }
    sheet->refresh();
}

// Turns the draft into a payload and sends it. The guard repeats the conditions that refresh()
// uses for the button, since save() is public and can be called without a click.
void Editor::save()
{
    if (m_state.working || m_state.needsReload || !m_state.draft || m_state.loading)
        return;
    m_state.working = true;
    m_state.failure.reset();
    Draft::Payload payload;
    // payload() reports a draft it cannot convert by throwing. That is caught before anything is
    // sent: the message is shown, working is cleared and the form stays open with what was typed.
    try {
        payload = m_state.draft->payload(m_productID.has_value(), m_categories, m_state.treatments);
    } catch (const std::exception& error) {
        m_state.failure = ZeltoDescribedError::shown(error);
        m_state.working = false;
        refresh();
        return;
    }
    refresh();
    send(this, m_administration, m_productID, std::move(payload), m_onChange);
}

// Sends the payload and settles the sheet. onChange travels as a copy in the coroutine, so the
// opener hears of the result even when the sheet was closed or destroyed in the meantime.
QCoro::Task<> Editor::send(QPointer<Editor> sheet, ZeltoConnectedDirectoryAdministration administration,
                           std::optional<QString> productID, Draft::Payload payload, std::function<void()> onChange)
{
    try {
        auto saving = administration.saveProduct(std::move(productID), std::move(payload.body),
                                                 std::move(payload.confirmation));
        co_await saving;
        if (onChange)
            onChange();
        // The pointer is tested after onChange, not before, because the opener's callback may
        // itself destroy the sheet.
        if (sheet) {
            sheet->m_state.working = false;
            sheet->accept();
        }
        co_return;
    } catch (const ZeltoCancelled&) {
    } catch (const ZeltoDirectoryError& error) {
        // An uncertain outcome means the article may or may not have been stored. The sheet is
        // locked through needsReload so that the same save is not sent twice, and onChange still
        // runs so that the opener reads the real state. Other errors leave the form editable for
        // another try.
        const bool uncertain = error.kind() == ZeltoDirectoryError::Case::uncertain;
        if (sheet) {
            sheet->m_state.needsReload = sheet->m_state.needsReload || uncertain;
            sheet->m_state.failure = error.description();
        }
        if (uncertain && onChange)
            onChange();
    } catch (const std::exception& error) {
        if (sheet)
            sheet->m_state.failure = ZeltoDescribedError::shown(error);
    }
    // Common end for the failed and cancelled paths; a cancellation arrives here without a
    // message. The sheet is tested again because onChange may have run just above.
    if (sheet) {
        sheet->m_state.working = false;
        sheet->refresh();
    }
}

// Lets the operator pick a file and starts its upload. It shares the working flag with save(), so
// an article cannot be saved while one of its images is still on the way.
void Editor::addImage()
{
    if (m_state.working || m_state.needsReload || !m_chooser.importPath)
        return;
    const std::optional<QString> file = m_chooser.importPath(
        this, QStringLiteral("Añadir imagen"), QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif *.avif)"));
    // No file means the chooser was dismissed. Returning before working is set leaves the sheet as
    // it was.
    if (!file)
        return;
    m_state.working = true;
    refresh();
    upload(this, m_administration, *file);
}

// Uploads the file and adds the returned id to the draft. The article itself is not changed on the
// service until save() sends the draft.
QCoro::Task<> Editor::upload(QPointer<Editor> sheet, ZeltoConnectedDirectoryAdministration administration, QString file)
{
    try {
        auto uploading = administration.uploadProductImage(std::move(file));
        const int64_t id = co_await uploading;
        if (sheet && sheet->m_state.draft) {
            std::vector<int64_t>& ids = sheet->m_state.draft->imageIDs;
            // The service may answer with an id the draft already has. With ids {7, 9} a returned
            // 9 changes nothing, while an 11 goes last and so does not displace the main image.
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (sheet)
            sheet->m_state.failure = ZeltoDescribedError::shown(error);
    }
    if (sheet) {
        sheet->m_state.working = false;
        sheet->refreshImages();
        sheet->refresh();
    }
}

void Editor::closeEvent(QCloseEvent* event)
{
    // The window's own close waits while a save or an upload runs;
    // "Cancelar" and Escape always close (a request already sent is not
    // withdrawn, and its outcome still reaches the opener).
    if (m_state.working) {
        event->ignore();
        return;
    }
    // QDialog answers a close by calling reject(), so from here on the window's button does the
    // same as Cancelar.
    QDialog::closeEvent(event);
}

// Creates the form page from m_state.draft, which must hold a value. Each control is given its
// starting value before its signal is connected, so filling the form neither writes to the draft
// nor calls refresh().
void Editor::buildForm()
{
    if (m_formPage) {
        m_content->removeWidget(m_formPage);
        discard(m_formPage);
    }
    Draft& draft = *m_state.draft;
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // From this point refresh() would take the form for finished and dereference section pointers
    // that are still null on the first build. It must therefore not be called until buildForm()
    // has returned.
    m_formPage = scroll;
    auto* form = new QWidget(scroll);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(18, 12, 18, 12);
    scroll->setWidget(form);

    // Adds a titled box to the page and gives it a form layout. The images box further down is
    // added by hand because it needs a vertical layout and a widget can have only one.
    const auto rows = [&](QGroupBox* box) {
        sections->addWidget(box);
        return new QFormLayout(box);
    };
    // Makes a labelled line bound to one string of the draft. The handler copies the pointer, not
    // a reference to this function's locals, which are gone by the time the operator types. No
    // refresh() is needed, as no page or button depends on the text.
    const auto field = [&](QFormLayout* layout, const QString& title, const QString& name, QString* value) {
        QLineEdit* line = textField(*value, QString(), layout->parentWidget());
        ZeltoAccessibility::identify(line, kPrefix + name, title);
        connect(line, &QLineEdit::textEdited, this, [value](const QString& text) { *value = text; });
        layout->addRow(title, line);
        return line;
    };
    // Same binding for a bool, but with a refresh(), because trackStock decides whether the stock
    // details are visible.
    const auto toggle = [&](QFormLayout* layout, const QString& title, const QString& name, bool* value) {
        auto* box = new QCheckBox(title, layout->parentWidget());
        box->setChecked(*value);
        ZeltoAccessibility::identify(box, kPrefix + name);
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
            *value = on;
            refresh();
        });
        layout->addRow(box);
        return box;
    };

    // The strings the draft's fields point into live in m_state.draft, which
    // stays put for the life of the form.
    QFormLayout* article = rows(section(QStringLiteral("Artículo"), form));
    auto* kind = new QComboBox(form);
    kind->addItem(QStringLiteral("Producto"), int(Kind::product));
    kind->addItem(QStringLiteral("Servicio"), int(Kind::service));
    // Relies on the order of the two addItem calls: row 0 is the product and row 1 the service.
    // The handler reads the kind from the item data, so only this line depends on the positions.
    kind->setCurrentIndex(draft.kind == Kind::product ? 0 : 1);
    ZeltoAccessibility::identify(kind, kPrefix + QStringLiteral("kind"), QStringLiteral("Tipo"));
    connect(kind, &QComboBox::currentIndexChanged, this, [this, kind](int index) {
        m_state.draft->kind = Kind(kind->itemData(index).toInt());
        refresh();
    });
    article->addRow(QStringLiteral("Tipo"), kind);
    field(article, QStringLiteral("Nombre"), QStringLiteral("name"), &draft.name);
    QPlainTextEdit* description = growingTextBox(2, 4, form);
    description->setPlainText(draft.description);
    ZeltoAccessibility::identify(description, kPrefix + QStringLiteral("description"), QStringLiteral("Descripción"));
    connect(description, &QPlainTextEdit::textChanged, this,
            [this, description] { m_state.draft->description = description->toPlainText(); });
    article->addRow(QStringLiteral("Descripción"), description);
    field(article, QStringLiteral("SKU"), QStringLiteral("sku"), &draft.sku);
    field(article, QStringLiteral("Código de barras"), QStringLiteral("barcode"), &draft.barcode);
    field(article, QStringLiteral("Precio"), QStringLiteral("price"), &draft.price);
    field(article, QStringLiteral("Costo"), QStringLiteral("cost"), &draft.cost);
    auto* subcategory = new QComboBox(form);
    subcategory->addItem(QStringLiteral("Seleccionar"), QString());
    for (const ZeltoConnectedCatalogCategory& category : m_categories)
        for (const ZeltoConnectedCatalogCategory::Subcategory& sub : category.subcategories)
            subcategory->addItem(category.name + QStringLiteral(" · ") + sub.name, sub.documentId);
    // findData returns -1 for an id that is not in the list; max turns that into 0, the
    // "Seleccionar" row. The treatment box below does the same with its code.
    subcategory->setCurrentIndex(std::max(0, subcategory->findData(draft.subcategory)));
    ZeltoAccessibility::identify(subcategory, kPrefix + QStringLiteral("subcategory"), QStringLiteral("Subcategoría"));
    connect(subcategory, &QComboBox::currentIndexChanged, this,
            [this, subcategory](int index) { m_state.draft->subcategory = subcategory->itemData(index).toString(); });
    article->addRow(QStringLiteral("Subcategoría"), subcategory);
    auto* treatment = new QComboBox(form);
    treatment->addItem(QStringLiteral("Seleccionar"), QString());
    for (const TaxTreatment& t : m_state.treatments)
        treatment->addItem(t.name, t.code);
    treatment->setCurrentIndex(std::max(0, treatment->findData(draft.fiscalCode)));
    ZeltoAccessibility::identify(treatment, kPrefix + QStringLiteral("treatment"), QStringLiteral("Tratamiento fiscal"));
    connect(treatment, &QComboBox::currentIndexChanged, this,
            [this, treatment](int index) { m_state.draft->fiscalCode = treatment->itemData(index).toString(); });
    article->addRow(QStringLiteral("Tratamiento fiscal"), treatment);

    QGroupBox* service = section(QStringLiteral("Servicio"), form);
    // The section is kept as a member so that refresh() can hide it by kind. Hiding does not clear
    // anything: values typed as a service are still in the draft after switching to product and
    // back.
    m_serviceSection = service;
    QFormLayout* serviceRows = rows(service);
    toggle(serviceRows, QStringLiteral("Requiere responsable"), QStringLiteral("requires-staff"), &draft.requiresStaff);
    toggle(serviceRows, QStringLiteral("Disponible para todas las sucursales"), QStringLiteral("global"), &draft.isGlobal);
    field(serviceRows, QStringLiteral("Duración (minutos)"), QStringLiteral("duration"), &draft.duration);
    field(serviceRows, QStringLiteral("Comisión (%)"), QStringLiteral("commission"), &draft.commission);
    field(serviceRows, QStringLiteral("Plantilla de notas"), QStringLiteral("notes"), &draft.serviceNotes);

    QGroupBox* stock = section(QStringLiteral("Existencias"), form);
    m_stockSection = stock;
    QFormLayout* stockRows = rows(stock);
    toggle(stockRows, QStringLiteral("Controlar existencias"), QStringLiteral("track-stock"), &draft.trackStock);
    m_stockDetails = new QWidget(stock);
    auto* details = new QFormLayout(m_stockDetails);
    details->setContentsMargins(0, 0, 0, 0);
    // The opening stock can be typed only for a new article. For an existing one it is a plain
    // label, since its stock changes through inventory movements and not through this form.
    if (m_productID) {
        auto* recorded = new QLabel(draft.initialStock, m_stockDetails);
        ZeltoAccessibility::identify(recorded, kPrefix + QStringLiteral("recorded-stock"));
        details->addRow(QStringLiteral("Existencia registrada"), recorded);
        details->addRow(secondary(QStringLiteral("Registra entradas y salidas en Inventario."), m_stockDetails));
    } else {
        field(details, QStringLiteral("Existencia inicial"), QStringLiteral("initial-stock"), &draft.initialStock);
    }
    field(details, QStringLiteral("Existencia mínima"), QStringLiteral("minimum"), &draft.minimum);
    field(details, QStringLiteral("Punto de reorden"), QStringLiteral("reorder"), &draft.reorder);
    stockRows->addRow(m_stockDetails);

    QGroupBox* measures = section(QStringLiteral("Medidas y empaque"), form);
    m_measuresSection = measures;
    QFormLayout* measureRows = rows(measures);
    // The handler of each field keeps the address of its entry in measures, so that container must
    // not move its elements while the form exists.
    for (const Measure measure : ZeltoConnectedProductMeasures::kAll)
        field(measureRows, ZeltoConnectedProductMeasures::label(measure),
              QString::fromLatin1(ZeltoConnectedProductMeasures::rawValue(measure)), &draft.measures[measure]);

    QGroupBox* images = section(QStringLiteral("Imágenes"), form);
    sections->addWidget(images);
    auto* imageColumn = new QVBoxLayout(images);
    m_imageRows = new QVBoxLayout;
    imageColumn->addLayout(m_imageRows);
    m_addImage = new QPushButton(QStringLiteral("Añadir imagen"), images);
    m_addImage->setAutoDefault(false);
    ZeltoAccessibility::identify(m_addImage, kPrefix + QStringLiteral("add-image"));
    connect(m_addImage, &QPushButton::clicked, this, &Editor::addImage);
    imageColumn->addWidget(m_addImage, 0, Qt::AlignLeft);
    sections->addStretch(1);

    m_content->addWidget(m_formPage);
    refreshImages();
}

// Rebuilds the image rows from draft.imageIDs, whose order is the order shown. Any change of that
// list has to be followed by this call and then by refresh(), which updates the state of the add
// button.
void Editor::refreshImages()
{
    if (!m_imageRows || !m_state.draft)
        return;
    // takeAt only detaches an item, so the widget and the layout item are disposed of separately.
    // This loop also runs from a click on a button inside one of these rows, so discard has to
    // leave the widget alive until that click has been handled.
    while (QLayoutItem* item = m_imageRows->takeAt(0)) {
        discard(item->widget());
        delete item;
    }
    const Draft& draft = *m_state.draft;
    QWidget* owner = m_imageRows->parentWidget();
    for (size_t index = 0; index < draft.imageIDs.size(); ++index) {
        const int64_t id = draft.imageIDs[index];
        auto* row = new QWidget(owner);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QWidget* thumbnail = nullptr;
        // An image just uploaded usually has no entry in imageURLs, since upload() adds only its
        // id. Its row then shows the placeholder.
        if (const auto url = draft.imageURLs.find(id); url != draft.imageURLs.end())
            thumbnail = new ZeltoProductPhotoView({url->second, id}, 0, drawPhoto, row);
        else
            thumbnail = new QLabel(QStringLiteral("▢"), row);
        thumbnail->setFixedSize(48, 38);
        line->addWidget(thumbnail);
        line->addWidget(new QLabel(index == 0 ? QStringLiteral("Imagen principal") : QStringLiteral("Imagen del artículo"), row));
        line->addStretch(1);
        const QString suffix = QString::number(id);
        // Position 0 is the main image, so its row has no button to make it main.
        if (index > 0) {
            auto* main = new QPushButton(QStringLiteral("Hacer principal"), row);
            main->setAutoDefault(false);
            ZeltoAccessibility::identify(main, kPrefix + QStringLiteral("make-main-") + suffix);
            // The id is captured rather than the index, because earlier changes to the list may
            // have shifted the positions. The names use it too: for id 42 the other button ends in
            // remove-image-42.
            connect(main, &QPushButton::clicked, this, [this, id] {
                m_state.draft->makeMain(id);
                refreshImages();
                refresh();
            });
            line->addWidget(main);
        }
        auto* remove = new QPushButton(QStringLiteral("Quitar"), row);
        remove->setAutoDefault(false);
        ZeltoAccessibility::identify(remove, kPrefix + QStringLiteral("remove-image-") + suffix);
        connect(remove, &QPushButton::clicked, this, [this, id] {
            m_state.draft->remove(id);
            refreshImages();
            refresh();
        });
        line->addWidget(remove);
        m_imageRows->addWidget(row);
    }
}

// Brings the widgets in line with m_state. A running read takes precedence over everything, then
// the lack of a draft, then the form.
void Editor::refresh()
{
    const State& s = m_state;
    m_save->setEnabled(!s.loading && !s.working && !s.needsReload && s.draft.has_value());
    if (s.loading) {
        m_content->setCurrentWidget(m_loadingPage);
    } else if (!s.draft) {
        if (m_unavailableText)
            m_unavailableText->setText(s.failure.value_or(QStringLiteral("Vuelve a consultar el catálogo.")));
        m_content->setCurrentWidget(m_unavailable);
    } else if (m_formPage) {
        m_content->setCurrentWidget(m_formPage);
        // Locks the whole page while a request runs or after an uncertain save. Cancelar sits in
        // the header, outside this page, and stays usable.
        m_formPage->setEnabled(!s.working && !s.needsReload);
        const bool service = s.draft->kind == Kind::service;
        m_serviceSection->setVisible(service);
        m_stockSection->setVisible(!service);
        m_measuresSection->setVisible(!service);
        m_stockDetails->setVisible(s.draft->trackStock);
        // With 9 images the button still works; at 10 the test 10 < 10 is false and it goes off
        // until one is removed.
        m_addImage->setEnabled(s.draft->imageIDs.size() < kLargestImageCount);
    }
    // Without a draft the failure is already on the unavailable page, so the line at the bottom is
    // left empty to avoid showing it twice.
    showFailure(m_failure, s.draft ? s.failure.value_or(QString()) : QString());
}
