/*
 * Shows a branch's categories and subcategories and turns clicks into calls on the model. The
 * model changes its state and signals, and one render pass copies that state back into the
 * widgets. The same pass opens the edit, delete and review sheets when the state asks for them,
 * and ends by requesting a load if the level or parent has changed. Those three sheets keep the id
 * of the request they were opened for, so closing one withdraws only that request. Nothing is
 * loaded until the pane is first shown.
 */
#include "admin/tax/screen/ZeltoTaxCatalogSettings.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/screen/ZeltoTaxCatalogEditor.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRowActionList.h"
#include "ui/ZeltoSegmentedRow.h"
#include "ui/ZeltoTypography.h"

namespace {

using Model = ZeltoTaxCatalogSettingsModel;
using TaxCatalogResource = ZeltoTaxCatalogResource;
namespace Resources = ZeltoTaxCatalogResources;

// Returns the widget it was given, so that creating, naming and storing fit in one expression. The
// name is read as Latin-1, so it must stay within that range.
template <class W>
W* namedCatalogSettings(W* widget, const char* name)
{
    ZeltoAccessibility::identify(widget, QString::fromLatin1(name));
    return widget;
}

// Plain text keeps any markup inside a message from being interpreted, and the palette role gives
// a subdued colour that follows the theme.
QLabel* secondaryCatalogSettings(const char* name, const QString& text = {})
{
    QLabel* label = namedCatalogSettings(new QLabel(text), name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

// The model is a child of the pane and is destroyed with it, which is why callbacks that can
// outlive the pane hold it through a QPointer. The widgets are created once here, and their
// changing texts, visibility and enabled state are left to the render call at the end.
ZeltoTaxCatalogSettings::ZeltoTaxCatalogSettings(ZeltoConnectedScope scope, QString operatorID,
                                                 ZeltoTaxAdminTransport transport, std::function<QDateTime()> now,
                                                 QWidget* parent)
    : QWidget(parent),
      m_model(new Model(std::move(scope), std::move(operatorID), std::move(transport), std::move(now), this))
{
    namedCatalogSettings(this, "zelto-settings-catalog-admin");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Clasificaciones del catálogo"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    m_progress = namedCatalogSettings(new QProgressBar, "zelto-settings-catalog-admin-progress");
    ZeltoAccessibility::label(m_progress, QStringLiteral("Actualizando clasificaciones"));
    // An equal minimum and maximum of 0 makes the bar a busy indicator, since a load has no known
    // length.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    // The header's button keeps its place while the indicator comes and goes.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    m_reload = namedCatalogSettings(new QPushButton(QStringLiteral("Actualizar")), "zelto-settings-catalog-admin-reload");
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_progress);
    header->addWidget(m_reload);
    layout->addLayout(header);

    QStringList levels;
    for (const TaxCatalogResource resource : Resources::kAll)
        levels.append(Resources::label(resource));
    m_level = namedCatalogSettings(new ZeltoSegmentedRow(levels, QStringLiteral("Clasificaciones")), "zelto-settings-catalog-admin-level");
    // The enum value serves as the segment's index here, while the selection handler uses the
    // index to look up kAll. Both work only while each resource's numeric value equals its
    // position in kAll.
    for (const TaxCatalogResource resource : Resources::kAll)
        m_level->segment(int(resource))
            ->setObjectName(QStringLiteral("zelto-settings-catalog-admin-level-") + Resources::rawValue(resource));
    layout->addWidget(m_level);

    m_parentRow = new QWidget;
    auto* parentLayout = new QHBoxLayout(m_parentRow);
    parentLayout->setContentsMargins(0, 0, 0, 0);
    m_parent = new QComboBox;
    ZeltoAccessibility::identify(m_parent, QStringLiteral("zelto-settings-catalog-admin-parent"), QStringLiteral("Categoría"));
    // Measuring thousands of names on each fill would cost more than the list.
    m_parent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_parent->setMinimumContentsLength(18);
    parentLayout->addWidget(new QLabel(QStringLiteral("Categoría")));
    parentLayout->addWidget(m_parent);
    parentLayout->addStretch(1);
    layout->addWidget(m_parentRow);

    // The add button and the pending banner share one place, so nothing
    // below them moves when a change becomes pending.
    m_action = new QStackedWidget;
    auto* addPage = new QWidget;
    auto* addLayout = new QVBoxLayout(addPage);
    addLayout->setContentsMargins(0, 0, 0, 0);
    m_add = namedCatalogSettings(new QPushButton, "zelto-settings-catalog-admin-add");
    m_add->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    addLayout->addWidget(m_add, 0, Qt::AlignLeft);
    addLayout->addStretch(1);
    // Page 0 is the add button and page 1 the pending banner; render picks between them by these
    // numbers, so the order of the two addWidget calls matters.
    m_action->addWidget(addPage);
    auto* banner = namedCatalogSettings(new QWidget, "zelto-settings-catalog-admin-pending");
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->setSpacing(6);
    auto* bannerText = secondaryCatalogSettings("zelto-settings-catalog-admin-pending-text",
                                 QStringLiteral("Hay un cambio pendiente de verificar."));
    auto* bannerLine = new QHBoxLayout;
    auto* bannerIcon = new QLabel;
    bannerIcon->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-warning")).pixmap(16, 16));
    bannerLine->addWidget(bannerIcon);
    bannerLine->addWidget(bannerText, 1);
    bannerLayout->addLayout(bannerLine);
    auto* bannerButtons = new QHBoxLayout;
    m_reviewPending = namedCatalogSettings(new QPushButton(QStringLiteral("Revisar solicitud pendiente")),
                            "zelto-settings-catalog-admin-review-pending");
    m_release = namedCatalogSettings(new QPushButton(QStringLiteral("Descartar el cambio")), "zelto-settings-catalog-admin-release");
    m_release->setToolTip(
        QStringLiteral("Para un cambio que Quembino sigue sin mostrar diez minutos después de enviarlo."));
    bannerButtons->addWidget(m_reviewPending);
    bannerButtons->addWidget(m_release);
    bannerButtons->addStretch(1);
    bannerLayout->addLayout(bannerButtons);
    m_action->addWidget(banner);
    // A stacked widget asks for the height of its tallest page, and the fixed policy holds it
    // there, so spare height goes to the rows below instead.
    m_action->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_action);

    m_empty = secondaryCatalogSettings("zelto-settings-catalog-admin-empty",
                        QStringLiteral("Todavía no hay clasificaciones en esta sección."));
    layout->addWidget(m_empty);
    m_rows = namedCatalogSettings(new ZeltoRowActionList, "zelto-settings-catalog-admin-rows");
    m_rows->setAccessibleName(QStringLiteral("Clasificaciones"));
    layout->addWidget(m_rows, 1);

    m_leftOut = secondaryCatalogSettings("zelto-settings-catalog-admin-left-out");
    layout->addWidget(m_leftOut);
    m_notice = secondaryCatalogSettings("zelto-settings-catalog-admin-notice");
    m_error = namedCatalogSettings(new QLabel, "zelto-settings-catalog-admin-error");
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_notice);
    layout->addWidget(m_error);

    // The refresh reads the state's current query, not the last one followed, and does nothing
    // while the model is busy.
    connect(m_reload, &QPushButton::clicked, this, [this] { m_model->refresh(m_model->state().query()); });
    connect(m_level, &ZeltoSegmentedRow::selected, this,
            [this](int index) { m_model->setResource(Resources::kAll[size_t(index)]); });
    // The activated signal comes only from the user's choice, so the setCurrentIndex call made
    // while rendering does not come back here as a new selection. Entry 0 is "Seleccionar" and
    // clears the parent; entry 3 stands for m_parents[2].
    connect(m_parent, &QComboBox::activated, this, [this](int index) {
        m_model->setParentID(index > 0 && size_t(index) <= m_parents.size() ? m_parents[size_t(index) - 1].first
                                                                             : QString());
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        // An editor without a row means a creation, and the same type with a row means a change to
        // that row.
        m_model->setEditor(Model::editor(m_model->state().resource, std::nullopt));
    });
    // Returns a copy, because a sheet keeps the row while a reload may replace the vector it came
    // from. The list is filled in the order of the state's rows, so its index applies here
    // directly; an index outside them yields nothing and the request is dropped.
    const auto rowAt = [this](int index) -> std::optional<ZeltoTaxCatalogRow> {
        const std::vector<ZeltoTaxCatalogRow>& rows = m_model->state().rows();
        if (index < 0 || size_t(index) >= rows.size())
            return std::nullopt;
        return rows[size_t(index)];
    };
    connect(m_rows, &ZeltoRowActionList::editRequested, this, [this, rowAt](int index) {
        if (const auto row = rowAt(index))
            m_model->setEditor(Model::editor(m_model->state().resource, row));
    });
    connect(m_rows, &ZeltoRowActionList::deleteRequested, this, [this, rowAt](int index) {
        if (const auto row = rowAt(index))
            m_model->setDeleting(Model::editor(m_model->state().resource, row));
    });
    // The pointer leads into the model's pending map, whose entry is erased once the change is
    // settled. The operation takes the intent by value, so it keeps its own copy for as long as it
    // runs.
    connect(m_reviewPending, &QPushButton::clicked, this, [this] {
        if (const ZeltoTaxAdminIntent* intent = m_model->state().pendingIntent())
            m_model->recover(*intent);
    });
    connect(m_release, &QPushButton::clicked, this, [this] {
        if (const ZeltoTaxAdminIntent* intent = m_model->state().pendingIntent())
            confirmRelease(*intent);
    });
    // Connected before the first render so that no change is missed. That first render starts no
    // load, because the pane has not been shown yet.
    connect(m_model, &Model::changed, this, &ZeltoTaxCatalogSettings::render);
    render();
}

// Only the first show starts a load. Later ones keep what is there, and the reload button or a
// changed query brings fresh data.
void ZeltoTaxCatalogSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        followQuery();
    }
}

// Starts a load when the shown level or parent differs from the one last followed. A load already
// running does not hold it back, because the model lets the newer load replace it. For example,
// moving from the categories to the subcategories of "c1" changes the query and loads, while a
// render with the same query returns at once.
void ZeltoTaxCatalogSettings::followQuery()
{
    const Model::State& state = m_model->state();
    // A change under way reloads at its end; the query is followed after.
    if (!m_shown || (state.busy && !m_model->loading()) || m_followed == state.query())
        return;
    // Recorded before the call, because follow changes the state at once and that renders again.
    // The nested pass then finds the query already followed and stops, where it would otherwise
    // start loads without end. A failed load is not retried for the same query either.
    m_followed = state.query();
    m_model->follow(*m_followed);
}

// Runs on each change of the model and must give the same result when repeated, so it only copies
// state and opens sheets that are not already open. The costly parts, the parent picker and the
// rows, check for themselves whether they need rebuilding.
void ZeltoTaxCatalogSettings::render()
{
    const Model::State& state = m_model->state();
    const bool subcategories = state.resource == TaxCatalogResource::subcategories;
    m_progress->setVisible(state.busy);
    m_reload->setEnabled(!state.busy);
    m_level->segment(int(state.resource))->setChecked(true);
    m_level->setEnabled(!state.busy);
    m_parentRow->setVisible(subcategories);
    renderParents();
    m_parent->setEnabled(!state.busy);
    const bool pending = state.pendingIntent() != nullptr;
    m_action->setCurrentIndex(pending ? 1 : 0);
    m_add->setText(subcategories ? QStringLiteral("Agregar subcategoría") : QStringLiteral("Agregar categoría"));
    // A subcategory needs a parent, so with no categories loaded there is nothing to add it to,
    // even when the model would accept a change.
    m_add->setEnabled(!state.disabled() && !(subcategories && state.categories.empty()));
    m_reviewPending->setEnabled(!state.busy);
    m_release->setEnabled(!state.busy);
    // An empty list means something only after a finished load. During a load, or after a failed
    // one, the rows are not known to be absent.
    m_empty->setVisible(state.ready && state.rows().empty());
    renderRows();
    m_rows->setEnabled(!state.disabled());
    // The counts belong to the last finished load, so they are hidden while a new one is under
    // way. A count of 1 takes the singular sentence, 3 takes the plural one with the number
    // formatted for the locale, and 0 hides the label.
    const int leftOut = state.ready ? state.leftOut() : 0;
    m_leftOut->setText(leftOut == 1 ? QStringLiteral("Quembino devolvió una clasificación que no se puede verificar; "
                                                     "no se muestra aquí.")
                                    : QStringLiteral("Quembino devolvió %1 clasificaciones que no se pueden verificar; "
                                                     "no se muestran aquí.")
                                          .arg(ZeltoMoney::locale().toString(leftOut)));
    m_leftOut->setVisible(leftOut > 0);
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());
    // A sheet on its way out (closed, not yet deleted) counts as gone.
    const auto gone = [](QWidget* sheet) { return !sheet || !sheet->isVisible(); };
    // The request stays in the state while its sheet is open, so this test keeps further renders
    // from stacking a second sheet on it.
    if (state.editor && gone(m_editor))
        showEditor();
    if (state.deleting && gone(m_deleting))
        showDeleting();
    if (state.review && gone(m_review))
        showReview();
    // Comes last because a load started here renders the pane again before the call returns.
    followQuery();
}

void ZeltoTaxCatalogSettings::renderParents()
{
    const Model::State& state = m_model->state();
    // Thousands of categories: the picker is filled in one step, and only
    // when they changed.
    const bool same = std::equal(m_parents.begin(), m_parents.end(), state.categories.begin(), state.categories.end(),
                                 [](const std::pair<QString, QString>& shown, const ZeltoTaxCatalogRow& row) {
                                     return shown.first == row.documentId && shown.second == row.name;
                                 });
    // The count check covers the first pass: with no categories, two empty lists compare equal,
    // yet the "Seleccionar" entry has still to be added.
    if (!same || m_parent->count() == 0) {
        m_parents.clear();
        m_parents.reserve(state.categories.size());
        QStringList names{QStringLiteral("Seleccionar")};
        names.reserve(qsizetype(state.categories.size()) + 1);
        for (const ZeltoTaxCatalogRow& category : state.categories) {
            m_parents.emplace_back(category.documentId, category.name);
            names.append(category.name);
        }
        m_parent->clear();
        m_parent->addItems(names);
    }
    // Entry 0 remains selected when no parent is set or the parent is not among the categories. A
    // parent found at position 2 selects entry 3, one further on because of "Seleccionar".
    int current = 0;
    for (size_t index = 0; index < m_parents.size() && !state.parentID.isEmpty(); ++index)
        if (m_parents[index].first == state.parentID) {
            current = int(index) + 1;
            break;
        }
    m_parent->setCurrentIndex(current);
}

// The generation rises only when a load succeeds, so a failed reload leaves the previous rows on
// view. The resource is compared as well, because switching level changes which rows are shown
// without a new generation.
void ZeltoTaxCatalogSettings::renderRows()
{
    const Model::State& state = m_model->state();
    if (m_rowsGeneration == state.generation && m_rowsResource == state.resource)
        return;
    m_rowsGeneration = state.generation;
    m_rowsResource = state.resource;
    std::vector<ZeltoRowActionList::Row> rows;
    rows.reserve(state.rows().size());
    for (const ZeltoTaxCatalogRow& row : state.rows()) {
        ZeltoRowActionList::Row shown;
        shown.title = row.name;
        if (row.description && !row.description->isEmpty())
            shown.detail = *row.description;
        if (row.is_global == true)
            shown.badge = QStringLiteral("Global");
        rows.push_back(std::move(shown));
    }
    m_rows->setRows(std::move(rows));
}

// The editor request is copied, since the one in the state is cleared when the sheet closes while
// a submission may still need it.
void ZeltoTaxCatalogSettings::showEditor()
{
    const Model::State& state = m_model->state();
    const Model::Editor editor = *state.editor;
    QPointer<Model> model(m_model);
    auto submit = [model, editor](ZeltoTaxCatalogDraft draft) -> QCoro::Task<> {
        // The pane, and the model with it, may be gone by the time the sheet submits. The
        // exception takes the same way back to the sheet as a refusal from save.
        if (!model)
            throw ZeltoTaxAdminFailure(QStringLiteral("Verifica el catálogo antes de guardar."));
        return model->save(std::move(draft), editor);
    };
    m_editor = new ZeltoTaxCatalogEditor(editor.resource, editor.row, state.parentID, state.categories,
                                         std::move(submit), this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Comparing ids keeps a late close from clearing a newer request, even one for the same row.
    connect(m_editor, &QDialog::finished, this, [this, id = editor.id] {
        if (m_model->state().editor && m_model->state().editor->id == id)
            m_model->setEditor(std::nullopt);
    });
    m_editor->open();
}

// Opens the confirmation without blocking. The button's handler holds its own copy of the request,
// so the deletion does not depend on whether the finished handler has already cleared it from the
// state.
void ZeltoTaxCatalogSettings::showDeleting()
{
    const Model::Editor deleting = *m_model->state().deleting;
    const QString title = QStringLiteral("¿Eliminar la clasificación?");
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("zelto-settings-catalog-admin-delete-confirmation"));
    box->setInformativeText(deleting.row ? deleting.row->name : QString());
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QPushButton* remove = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("zelto-settings-catalog-admin-delete-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(remove, &QPushButton::clicked, this, [this, deleting] { m_model->remove(deleting); });
    connect(box, &QMessageBox::finished, this, [this, id = deleting.id] {
        if (m_model->state().deleting && m_model->state().deleting->id == id)
            m_model->setDeleting(std::nullopt);
    });
    m_deleting = box;
    box->open();
}

// Offers the rows that match a creation whose result is unknown, one button each. The review is
// copied, so the buttons stay valid after the model clears its own.
void ZeltoTaxCatalogSettings::showReview()
{
    const Model::Review review = *m_model->state().review;
    auto* sheet = namedCatalogSettings(new QDialog(this), "zelto-settings-catalog-admin-review");
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Confirma la clasificación creada"));
    sheet->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Confirma la clasificación creada"));
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    layout->addWidget(heading);
    layout->addWidget(secondaryCatalogSettings("zelto-settings-catalog-admin-review-text",
                                QStringLiteral("Elige el registro que corresponde a tu solicitud.")));
    std::vector<QPushButton*> candidates;
    for (const ZeltoTaxCatalogRow& row : review.rows) {
        auto* button = namedCatalogSettings(new QPushButton(row.name), "zelto-settings-catalog-admin-review-candidate");
        QPointer<Model> model(m_model);
        connect(button, &QPushButton::clicked, sheet, [model, sheet = QPointer<QDialog>(sheet), row, review]() {
            if (!model)
                return;
            // The sheet closes once the adoption returns, whatever it found.
            [](QPointer<Model> model, QPointer<QDialog> sheet, ZeltoTaxCatalogRow row,
               ZeltoTaxAdminIntent intent) -> QCoro::Task<> {
                // The adoption stores its failure in the model's state instead of throwing, so the
                // lines after the await run in both cases and the pane shows the error once the
                // sheet is gone. Both pointers are checked again because either object can
                // disappear during the wait.
                auto adopting = model->adopt(std::move(row), std::move(intent));
                co_await adopting;
                if (model)
                    model->clearReview();
                if (sheet)
                    sheet->close();
            }(model, sheet, row, review.intent);
        });
        layout->addWidget(button);
        candidates.push_back(button);
    }
    auto* close = namedCatalogSettings(new QPushButton(QStringLiteral("Cerrar")), "zelto-settings-catalog-admin-review-close");
    connect(close, &QPushButton::clicked, sheet, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    const auto enable = [this, candidates] {
        for (QPushButton* button : candidates)
            button->setEnabled(!m_model->state().busy);
    };
    // The sheet opens while the recovery that found the rows still counts as busy, so the first
    // call disables the buttons and the model's next change enables them. With the sheet as
    // context, the connection ends before the button pointers dangle.
    connect(m_model, &Model::changed, sheet, enable);
    enable();
    connect(sheet, &QDialog::finished, this, [this, id = review.intent.id] {
        if (m_model->state().review && m_model->state().review->intent.id == id)
            m_model->clearReview();
    });
    m_review = sheet;
    sheet->open();
}

// The reference leads into the model's pending map, which can change while the box is open, so the
// click handler captures a copy. The model compares that copy with the journal before it lets
// anything go.
void ZeltoTaxCatalogSettings::confirmRelease(const ZeltoTaxAdminIntent& intent)
{
    const QString title = QStringLiteral("¿Descartar el cambio pendiente?");
    auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("zelto-settings-catalog-admin-release-confirmation"));
    box->setInformativeText(QStringLiteral("Zelto comprueba primero que Quembino no muestra el cambio y no lo vuelve a "
                                           "enviar. Después podrás hacerlo de nuevo."));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QPushButton* release = box->addButton(QStringLiteral("Descartar el cambio"), QMessageBox::DestructiveRole);
    release->setObjectName(QStringLiteral("zelto-settings-catalog-admin-release-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(release, &QPushButton::clicked, this, [this, intent] { m_model->release(intent); });
    box->open();
}
