/*
 * Builds the tax settings pane and keeps it in step with its model. The constructor lays out the
 * widgets once; afterwards each `changed` signal runs render(), which copies the model's state
 * into them and has the rows and examples rebuilt when a new snapshot or section calls for it.
 * Clicks travel the other way: they call the model directly, or first open an editor, a
 * confirmation box or the review sheet whose answer does. Saves hand their task back to the editor
 * that asked, while the other operations report through the state's error and notice.
 */
#include "admin/tax/screen/ZeltoTaxAdminSettings.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "admin/tax/screen/ZeltoTaxAdminEditor.h"
#include "admin/tax/screen/ZeltoTaxAdminTreatmentEditor.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRowActionList.h"
#include "ui/ZeltoTypography.h"

namespace {

using Resource = ZeltoTaxAdminResource;
using TaxAdminSettingsModel = ZeltoTaxAdminSettingsModel;

// Hands back the widget it identifies, so creating, naming and storing one fits a single
// expression.
template <class W>
W* named(W* widget, const QString& name)
{
    ZeltoAccessibility::identify(widget, name);
    return widget;
}

// Latin-1 is enough because the names passed as literals here are plain ASCII.
template <class W>
W* named(W* widget, const char* name)
{
    return named(widget, QString::fromLatin1(name));
}

// The format is forced because QLabel otherwise guesses it: an error text holding "<b>" would be
// drawn as markup instead of being shown as it came.
QLabel* wrapped(const char* name, const QString& text = {})
{
    QLabel* label = named(new QLabel(text), name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Dims the text through a palette role instead of a fixed colour, so it follows the theme in use.
QLabel* secondary(QLabel* label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The line under a record's title: the treatment's code, the zone's
// countries, the rate's percentage, the rule's priority.
QString rowDetail(const ZeltoTaxAdminRow& row, Resource resource)
{
    switch (resource) {
    case Resource::settings:
        return {};
    case Resource::categories:
        return row.code.value_or(QString());
    case Resource::zones:
        return row.countries.value_or(QStringList()).join(QStringLiteral(", "));
    case Resource::rates:
        // A rate without a percentage gets an empty detail, not a lone "%".
        return row.percentage ? ZeltoTaxAdminWire::percentText(*row.percentage) + QLatin1Char('%') : QString();
    case Resource::rules:
        // Only a value equal to false reads as inactive; anything else goes on to the priority,
        // which shows as 0 when the rule has none.
        if (row.active == false)
            return QStringLiteral("Inactiva");
        return QStringLiteral("Prioridad ") + QString::number(row.priority.value_or(0));
    }
    // Reached only by a value outside the cases above, as each of them returns.
    return {};
}

}  // namespace

// The model receives a copy of `now` and the pane then moves the original into m_now. That relies
// on m_model being declared before m_now, because members are initialised in declaration order;
// swapping the two would hand the model an emptied function. The model is a child of the pane and
// dies with it, which is why the submit callbacks below hold it through a QPointer.
ZeltoTaxAdminSettings::ZeltoTaxAdminSettings(ZeltoConnectedScope scope, QString operatorID,
                                             ZeltoTaxAdminTransport transport, std::function<QDateTime()> now,
                                             QTimeZone zone, QWidget* parent)
    : QWidget(parent),
      m_model(new ZeltoTaxAdminSettingsModel(std::move(scope), std::move(operatorID), std::move(transport), now, this)),
      m_now(std::move(now)),
      m_zone(std::move(zone))
{
    named(this, "zelto-settings-tax");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Impuestos"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    m_progress = named(new QProgressBar, "zelto-settings-tax-progress");
    ZeltoAccessibility::label(m_progress, QStringLiteral("Actualizando impuestos"));
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage, as the length of a
    // request is unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    m_reload = named(new QPushButton(QStringLiteral("Actualizar")), "zelto-settings-tax-reload");
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_progress);
    header->addWidget(m_reload);
    layout->addLayout(header);

    m_placeholder = secondary(
        wrapped("zelto-settings-tax-placeholder", QStringLiteral("Consulta los impuestos de la empresa desde la cuenta conectada.")));
    layout->addWidget(m_placeholder);

    m_content = named(new QWidget, "zelto-settings-tax-content");
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);

    auto* overview = new QVBoxLayout;
    overview->setSpacing(4);
    m_pricing = wrapped("zelto-settings-tax-pricing");
    m_pricing->setFont(ZeltoTypography::zelto(ZeltoTextStyle::subheadline, QFont::DemiBold));
    m_summary = secondary(wrapped("zelto-settings-tax-summary"));
    m_createTreatment = named(new QPushButton(QStringLiteral("Crear tratamiento con impuesto")),
                              "zelto-settings-tax-create-treatment");
    overview->addWidget(m_pricing);
    overview->addWidget(m_summary);
    overview->addWidget(m_createTreatment, 0, Qt::AlignLeft);
    content->addLayout(overview);

    m_examplesToggle = named(new QToolButton, "zelto-settings-tax-examples-toggle");
    m_examplesToggle->setText(QStringLiteral("Ejemplos de impuestos"));
    m_examplesToggle->setCheckable(true);
    m_examplesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_examplesToggle->setArrowType(Qt::RightArrow);
    m_examplesToggle->setAutoRaise(true);
    m_examples = named(new QListWidget, "zelto-settings-tax-examples");
    m_examples->setAccessibleName(m_examplesToggle->text());
    m_examples->setSelectionMode(QAbstractItemView::NoSelection);
    m_examples->setFocusPolicy(Qt::NoFocus);
    m_examples->setMaximumHeight(150);
    // Starts hidden to agree with the unchecked toggle and its right arrow; from here on the
    // toggled handler keeps the three in step.
    m_examples->hide();
    content->addWidget(m_examplesToggle, 0, Qt::AlignLeft);
    content->addWidget(m_examples);

    auto* picker = new QHBoxLayout;
    // Items are added in kAll order, a click turns its index back into kAll[index], and render()
    // selects int(state.resource). The three agree only while kAll lists the sections in the order
    // of their enum values.
    m_section = named(new QComboBox, "zelto-settings-tax-section");
    for (const Resource resource : ZeltoTaxAdminResources::kAll)
        m_section->addItem(ZeltoTaxAdminResources::title(resource));
    auto* sectionTitle = new QLabel(QStringLiteral("Configuración fiscal"));
    sectionTitle->setBuddy(m_section);
    picker->addWidget(sectionTitle);
    picker->addWidget(m_section);
    picker->addStretch(1);
    content->addLayout(picker);

    // The order of insertion matters: render() picks page 0 for the preferences and page 1 for the
    // records by number, so a new page must go after them.
    m_panels = new QStackedWidget;
    // Preferences.
    auto* preferences = new QWidget;
    auto* preferencesLayout = new QVBoxLayout(preferences);
    preferencesLayout->setContentsMargins(0, 0, 0, 0);
    m_shipping = wrapped("zelto-settings-tax-shipping");
    m_editPreferences =
        named(new QPushButton(QStringLiteral("Editar preferencias")), "zelto-settings-tax-edit-preferences");
    preferencesLayout->addWidget(m_shipping);
    preferencesLayout->addWidget(m_editPreferences, 0, Qt::AlignLeft);
    preferencesLayout->addStretch(1);
    m_panels->addWidget(preferences);
    // Records of the other sections.
    auto* records = new QWidget;
    auto* recordsLayout = new QVBoxLayout(records);
    recordsLayout->setContentsMargins(0, 0, 0, 0);
    auto* recordsHeader = new QHBoxLayout;
    m_recordsTitle = named(new QLabel, "zelto-settings-tax-records-title");
    m_recordsTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::subheadline, QFont::DemiBold));
    m_add = named(new QPushButton(QStringLiteral("Agregar")), "zelto-settings-tax-add");
    recordsHeader->addWidget(m_recordsTitle);
    recordsHeader->addStretch(1);
    recordsHeader->addWidget(m_add);
    recordsLayout->addLayout(recordsHeader);
    m_empty = secondary(wrapped("zelto-settings-tax-empty", QStringLiteral("Todavía no hay registros en esta sección.")));
    recordsLayout->addWidget(m_empty);
    m_rows = named(new ZeltoRowActionList, "zelto-settings-tax-rows");
    m_rows->setAccessibleName(QStringLiteral("Registros"));
    recordsLayout->addWidget(m_rows, 1);
    m_panels->addWidget(records);
    // The section's pending change.
    m_recovery = makeRecovery(QStringLiteral("zelto-settings-tax-recovery"));
    // This page is chosen by pointer, not by number, and stands in for either of the first two
    // while the current section has a pending change.
    m_panels->addWidget(m_recovery.panel);
    content->addWidget(m_panels, 1);
    // Kept outside the stack because a treatment belongs to no single section: its panel shows
    // under whichever section is open.
    m_treatmentRecovery = makeRecovery(QStringLiteral("zelto-settings-tax-treatment-recovery"));
    content->addWidget(m_treatmentRecovery.panel);
    layout->addWidget(m_content, 1);

    m_notice = secondary(wrapped("zelto-settings-tax-notice"));
    m_error = wrapped("zelto-settings-tax-error");
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_notice);
    layout->addWidget(m_error);

    // The returned task is dropped on purpose. A QCoro task starts running when called and goes on
    // without its Task object, and reload() puts its own failures in the state, so nothing is left
    // to await.
    connect(m_reload, &QPushButton::clicked, this, [this] { m_model->reload(); });
    // `activated` fires only for a choice made by the user. With currentIndexChanged, the
    // setCurrentIndex() in render() would call back into the model.
    connect(m_section, &QComboBox::activated, this,
            [this](int index) { m_model->setResource(ZeltoTaxAdminResources::kAll[size_t(index)]); });
    connect(m_examplesToggle, &QToolButton::toggled, this, [this](bool open) {
        m_examplesToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_examples->setVisible(open);
    });
    connect(m_createTreatment, &QPushButton::clicked, this, &ZeltoTaxAdminSettings::openTreatment);
    connect(m_editPreferences, &QPushButton::clicked, this, [this] { openEditor(Resource::settings, std::nullopt); });
    // Reads the section at the time of the click, so one button serves all record sections; the
    // empty row asks for a new record.
    connect(m_add, &QPushButton::clicked, this, [this] { openEditor(m_model->state().resource, std::nullopt); });
    // Maps a list index to its record. renderRows() adds rows in snapshot order, so the index is
    // the same in both. The row is returned as a copy, because an editor or a confirmation box
    // outlives the click and a reload may replace the snapshot meanwhile.
    const auto rowAt = [this](int index) -> std::optional<ZeltoTaxAdminRow> {
        const auto& state = m_model->state();
        if (!state.snapshot)
            return std::nullopt;
        const std::vector<ZeltoTaxAdminRow>& rows = state.snapshot->rows(state.resource);
        // The sign is tested first: cast to size_t, -1 would become a huge number, and the two
        // tests together admit 0 to size - 1.
        if (index < 0 || size_t(index) >= rows.size())
            return std::nullopt;
        return rows[size_t(index)];
    };
    connect(m_rows, &ZeltoRowActionList::editRequested, this, [this, rowAt](int index) {
        if (const auto row = rowAt(index))
            openEditor(m_model->state().resource, row);
    });
    connect(m_rows, &ZeltoRowActionList::deleteRequested, this, [this, rowAt](int index) {
        if (const auto row = rowAt(index))
            confirmDelete(*row, m_model->state().resource);
    });
    // Runs synchronously inside the model's update(), so the widgets already show the new state
    // when the model carries on.
    connect(m_model, &TaxAdminSettingsModel::changed, this, &ZeltoTaxAdminSettings::render);
    // No signal has been emitted yet, so the first state, without a snapshot, must be drawn by
    // hand; it hides the content and shows the placeholder.
    render();
}

// Makes one recovery panel; called once for the sections and once for treatments. The panel holds
// no intent of its own: its buttons look up the pending change when clicked, and render() decides
// whether the panel is seen.
ZeltoTaxAdminSettings::Recovery ZeltoTaxAdminSettings::makeRecovery(const QString& name)
{
    Recovery recovery{named(new QWidget, name), nullptr, nullptr};
    auto* layout = new QVBoxLayout(recovery.panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(secondary(wrapped("zelto-settings-tax-recovery-text",
                                        QStringLiteral("Hay un cambio fiscal pendiente de verificación."))));
    auto* buttons = new QHBoxLayout;
    // Button names derive from the panel's, so the two panels stay distinguishable:
    // "zelto-settings-tax-recovery" gives "zelto-settings-tax-recovery-verify".
    recovery.verify = named(new QPushButton, name + QStringLiteral("-verify"));
    recovery.release = named(new QPushButton(QStringLiteral("Descartar el cambio")), name + QStringLiteral("-release"));
    recovery.release->setToolTip(
        QStringLiteral("Para un cambio que Quembino sigue sin mostrar diez minutos después de enviarlo."));
    buttons->addWidget(recovery.verify);
    buttons->addWidget(recovery.release);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // Finds the intent this panel stands for at the moment of the click. Comparing panels must
    // wait until then, since m_treatmentRecovery is assigned only after this function has
    // returned. The section panel follows the section on screen, while the treatment panel keeps
    // its fixed key.
    const auto intentOf = [this, panel = recovery.panel]() -> std::optional<ZeltoTaxAdminIntent> {
        const auto& state = m_model->state();
        const QString section = panel == m_treatmentRecovery.panel
                                    ? QString::fromLatin1(TaxAdminSettingsModel::kTreatments)
                                    : ZeltoTaxAdminResources::rawValue(state.resource);
        // The change may have been settled since the panel was drawn; then nothing is found and
        // the click does nothing.
        const auto found = state.prepared.find(section);
        if (found == state.prepared.end())
            return std::nullopt;
        return found->second;
    };
    // The intent is passed by value, and the model compares it with the stored one before going
    // on.
    connect(recovery.verify, &QPushButton::clicked, this, [this, intentOf] {
        if (const auto intent = intentOf())
            m_model->reconcile(*intent);
    });
    connect(recovery.release, &QPushButton::clicked, this, [this, intentOf] {
        if (const auto intent = intentOf())
            confirmRelease(*intent);
    });
    return recovery;
}

// Puts off the first request until the tab is really seen. Show events come again on each return
// to the tab, so the flag limits this to one load; it is set before the request, hence a failed
// first load is retried with the reload button and not by switching tabs.
void ZeltoTaxAdminSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_model->reload();
    }
}

// Redraws everything from the state and keeps nothing back, so it can run after any change, in any
// order. It runs often, also for a mere busy flag, which is why the two lists guard themselves
// against needless rebuilding.
void ZeltoTaxAdminSettings::render()
{
    const TaxAdminSettingsModel::State& state = m_model->state();
    // Loading and changing both lock the controls: the model ignores or refuses most requests
    // during a change, and a reload is about to replace the rows being shown.
    const bool locked = state.loading || state.busy;
    m_progress->setVisible(locked);
    m_reload->setEnabled(!locked);
    // During the first load neither the placeholder nor the content shows, just the progress bar;
    // if that load fails the placeholder returns.
    m_placeholder->setVisible(!state.snapshot && !state.loading);
    // Depends on the snapshot alone, so the last good data stays on screen through a reload and
    // after a failed one.
    m_content->setVisible(state.snapshot.has_value());
    if (state.snapshot) {
        const ZeltoTaxAdminSnapshot::Preferences& settings = state.snapshot->settings;
        // Only the exact text "taxInclusive" counts as inclusive; any other mode is described as
        // tax added to the price.
        m_pricing->setText(settings.pricingMode == QLatin1String("taxInclusive")
                               ? QStringLiteral("Tus precios incluyen impuestos")
                               : QStringLiteral("Los impuestos se añaden al precio"));
        // Joins zone and rounding in one line: without a default zone and with "perOrder" it reads
        // "Sin zona predeterminada · Redondeo por orden". Any rounding mode other than "perOrder"
        // reads as by line.
        m_summary->setText((settings.defaultZone ? settings.defaultZone->title()
                                                 : QStringLiteral("Sin zona predeterminada")) +
                           QStringLiteral(" · Redondeo ") +
                           (settings.roundingMode == QLatin1String("perOrder") ? QStringLiteral("por orden")
                                                                              : QStringLiteral("por línea")));
        m_shipping->setText(QStringLiteral("Impuesto de envío: ") + (settings.appliesToShippingDefault
                                                                        ? QStringLiteral("Activado")
                                                                        : QStringLiteral("Desactivado")));
    }
    // Stricter than the other buttons: a pending change in any section blocks it, which mirrors
    // the check in createTreatment().
    m_createTreatment->setEnabled(!locked && state.prepared.empty());
    m_section->setCurrentIndex(int(state.resource));
    const QString section = ZeltoTaxAdminResources::rawValue(state.resource);
    // A section with a pending change shows its recovery panel in place of its records, so it
    // offers no further edit until that change is verified or released. Other sections stay
    // usable.
    if (state.prepared.contains(section))
        m_panels->setCurrentWidget(m_recovery.panel);
    else
        m_panels->setCurrentIndex(state.resource == Resource::settings ? 0 : 1);
    renderRecovery(m_recovery, section, locked);
    const QString treatments = QString::fromLatin1(TaxAdminSettingsModel::kTreatments);
    // Hidden rather than disabled without a pending treatment, as it sits below the stack and
    // would otherwise take up room.
    m_treatmentRecovery.panel->setVisible(state.prepared.contains(treatments));
    renderRecovery(m_treatmentRecovery, treatments, locked);
    m_editPreferences->setEnabled(!locked);
    m_add->setEnabled(!locked);
    m_rows->setEnabled(!locked);
    m_recordsTitle->setText(ZeltoTaxAdminResources::title(state.resource));
    renderRows();
    renderExamples();
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());
    // The review stays in the state while its sheet is open, and render() runs again on each
    // change; the flag keeps those runs from opening a second sheet on top.
    if (state.review && !m_reviewShown)
        showReview();
}

// The two labels reflect what the model does with a pending change: a treatment is sent again as
// it was, whereas a section's change is only looked for in a fresh read.
void ZeltoTaxAdminSettings::renderRecovery(const Recovery& recovery, const QString& section, bool locked)
{
    recovery.verify->setText(section == QLatin1String(TaxAdminSettingsModel::kTreatments) ? QStringLiteral("Recuperar el mismo tratamiento")
                                                                          : QStringLiteral("Verificar el cambio"));
    recovery.verify->setEnabled(!locked);
    recovery.release->setEnabled(!locked);
}

// Fills the list for the current section. It leaves early for the preferences without touching the
// two marks: going from zones at generation 3 to the preferences and back finds 3 and zones still
// noted, and the list, still valid, is kept.
void ZeltoTaxAdminSettings::renderRows()
{
    const TaxAdminSettingsModel::State& state = m_model->state();
    if (!state.snapshot || state.resource == Resource::settings)
        return;
    // Both must match: a new generation means new data, and another section means other rows from
    // the same data.
    if (m_rowsGeneration == state.generation && m_rowsResource == state.resource)
        return;
    m_rowsGeneration = state.generation;
    m_rowsResource = state.resource;
    std::vector<ZeltoRowActionList::Row> rows;
    for (const ZeltoTaxAdminRow& row : state.snapshot->rows(state.resource)) {
        ZeltoRowActionList::Row shown;
        shown.title = row.title(state.resource);
        shown.detail = rowDetail(row, state.resource);
        // Tells the user why such a row can't be changed: save() throws for it and remove()
        // ignores it.
        if (row.legacyReference == true)
            shown.note = QStringLiteral("Referencia compartida");
        rows.push_back(std::move(shown));
    }
    // Both visibilities must be settled before setRows(), because `rows` is moved from there.
    m_empty->setVisible(rows.empty());
    m_rows->setVisible(!rows.empty());
    m_rows->setRows(std::move(rows));
}

// One entry per treatment plus a closing note on the assumptions. Unlike the rows it depends on
// the generation alone, since the examples cover all treatments whatever section is open.
void ZeltoTaxAdminSettings::renderExamples()
{
    const TaxAdminSettingsModel::State& state = m_model->state();
    if (!state.snapshot || m_examplesGeneration == state.generation)
        return;
    m_examplesGeneration = state.generation;
    m_examples->clear();
    if (state.snapshot->categories.empty())
        m_examples->addItem(QStringLiteral("Agrega un tratamiento fiscal para ver un ejemplo."));
    for (const ZeltoTaxAdminRow& treatment : state.snapshot->categories) {
        QStringList lines{treatment.title(Resource::categories)};
        // The map holds either a worked example or the message of a failed calculation. get_if
        // gives null for a message, so a failed treatment and one without an entry both end in the
        // general hint below.
        const auto found = state.examples.find(treatment.documentId);
        const ZeltoTaxAdminExample* example =
            found == state.examples.end() ? nullptr : std::get_if<ZeltoTaxAdminExample>(&found->second);
        if (!example) {
            lines.append(QStringLiteral("Revisa la zona y las reglas vigentes del tratamiento."));
        } else {
            // No labels means no tax applied, yet the amounts are still listed on the next line.
            lines.append(example->labels.isEmpty() ? QStringLiteral("Sin impuestos activos")
                                                   : example->labels.join(QStringLiteral(" · ")));
            lines.append(QStringLiteral("Base %1 · Impuestos %2 · Total %3")
                             .arg(ZeltoMoney::formatted(example->baseCents), ZeltoMoney::formatted(example->taxCents),
                                  ZeltoMoney::formatted(example->totalCents)));
        }
        m_examples->addItem(lines.join(QLatin1Char('\n')));
    }
    m_examples->addItem(QStringLiteral("Precio de ejemplo: 100. Cliente general, sin descuentos."));
}

// Opens the form for one record, for a new one when `row` is empty, or for the preferences. The
// section and row are fixed in the callback here, so changing section behind the form can't
// redirect the save.
void ZeltoTaxAdminSettings::openEditor(ZeltoTaxAdminResource resource, std::optional<ZeltoTaxAdminRow> row)
{
    const TaxAdminSettingsModel::State& state = m_model->state();
    // m_editor is a QPointer that clears itself once the dialog is deleted, so this admits one
    // editor at a time without any reset on closing.
    if (!state.snapshot || m_editor)
        return;
    QPointer<TaxAdminSettingsModel> model(m_model);
    // An ordinary function that returns save()'s task, not a coroutine, so its captures need not
    // outlive the call: save() takes its arguments by value into its own frame. For the same
    // reason the throw leaves directly from the call and not from the awaited task.
    auto submit = [model, resource, row](ZeltoTaxAdminDraft draft) -> QCoro::Task<> {
        if (!model)
            throw ZeltoTaxAdminFailure(QStringLiteral("El registro fiscal ya no está disponible para editar."));
        return model->save(std::move(draft), resource, row);
    };
    m_editor = new ZeltoTaxAdminEditor(resource, *state.snapshot, ZeltoTaxAdminDraft(row, state.snapshot->settings),
                                       std::move(submit), m_zone, m_now, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and leaves the dialog modal to its window, so no nested event loop
    // runs while the model's coroutines are under way.
    m_editor->open();
}

// Same pattern as openEditor(), with a separate pointer and no row: a treatment is always new
// here, and the callback leads to createTreatment().
void ZeltoTaxAdminSettings::openTreatment()
{
    const TaxAdminSettingsModel::State& state = m_model->state();
    if (!state.snapshot || m_treatment)
        return;
    QPointer<TaxAdminSettingsModel> model(m_model);
    auto submit = [model](ZeltoTaxAdminTreatmentDraft draft) -> QCoro::Task<> {
        if (!model)
            throw ZeltoTaxAdminFailure(QStringLiteral("Verifica los cambios fiscales pendientes antes de continuar."));
        return model->createTreatment(std::move(draft));
    };
    m_treatment = new ZeltoTaxAdminTreatmentEditor(*state.snapshot, std::move(submit), this);
    m_treatment->setAttribute(Qt::WA_DeleteOnClose);
    m_treatment->open();
}

// Asks before deleting. The box is not waited for: the handler keeps its own copies of the row and
// section, so what is deleted is the record named in the box even if the section or snapshot
// changes behind it.
void ZeltoTaxAdminSettings::confirmDelete(const ZeltoTaxAdminRow& row, ZeltoTaxAdminResource resource)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Eliminar este registro fiscal?"),
                                QStringLiteral("¿Eliminar este registro fiscal?"), QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("zelto-settings-tax-delete-confirmation"));
    box->setInformativeText(row.title(resource));
    // Relabelled by hand, so the text is Spanish whatever translation Qt has loaded; it keeps its
    // standard role, and Esc still acts as this button.
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QPushButton* remove = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("zelto-settings-tax-delete-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Safe to drop the task, as remove() catches its failures and writes them to the state. It
    // also checks that the row is still in the snapshot.
    connect(remove, &QPushButton::clicked, this, [this, row, resource] { m_model->remove(row, resource); });
    box->open();
}

// Same shape as confirmDelete(), but for giving up a pending change. The intent is copied into the
// handler, and release() compares that copy with the stored one before it does anything.
void ZeltoTaxAdminSettings::confirmRelease(const ZeltoTaxAdminIntent& intent)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Descartar el cambio pendiente?"),
                                QStringLiteral("¿Descartar el cambio pendiente?"), QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("zelto-settings-tax-release-confirmation"));
    box->setInformativeText(QStringLiteral("Zelto comprueba primero que Quembino no muestra el cambio y no lo vuelve a "
                                           "enviar. Después podrás hacerlo de nuevo."));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QPushButton* release = box->addButton(QStringLiteral("Descartar el cambio"), QMessageBox::DestructiveRole);
    release->setObjectName(QStringLiteral("zelto-settings-tax-release-confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(release, &QPushButton::clicked, this, [this, intent] { m_model->release(intent); });
    box->open();
}

// Lets the user say which record a pending creation produced when several fit. Called from
// render(), so it must set its flag before anything here could cause another redraw.
void ZeltoTaxAdminSettings::showReview()
{
    m_reviewShown = true;
    // A copy, because the model may clear or replace its review while the buttons still need this
    // one.
    const TaxAdminSettingsModel::Review review = *m_model->state().review;
    auto* sheet = named(new QDialog(this), "zelto-settings-tax-review");
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Confirma el registro fiscal creado"));
    sheet->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Confirma el registro fiscal creado"));
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    layout->addWidget(heading);
    layout->addWidget(secondary(wrapped("zelto-settings-tax-review-text",
                                        QStringLiteral("Quembino muestra varios registros que coinciden con la solicitud."))));
    std::vector<QPushButton*> buttons;
    for (const ZeltoTaxAdminRow& candidate : review.candidates) {
        // The id goes under the title because candidates match the same request and may well share
        // a title.
        auto* button = named(new QPushButton(candidate.title(review.resource) + QLatin1Char('\n') + candidate.documentId),
                             "zelto-settings-tax-review-candidate");
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        connect(button, &QPushButton::clicked, sheet, [this, sheet, candidate, review] {
            sheet->close();
            m_model->adopt(candidate, review);
        });
        layout->addWidget(button);
        buttons.push_back(button);
    }
    auto* close = named(new QPushButton(QStringLiteral("Cerrar")), "zelto-settings-tax-review-close");
    connect(close, &QPushButton::clicked, sheet, [this, sheet] {
        sheet->close();
        m_model->clearReview();
    });
    layout->addWidget(close, 0, Qt::AlignRight);
    buttons.push_back(close);
    // Every choice waits while a change runs.
    connect(m_model, &TaxAdminSettingsModel::changed, sheet, [this, buttons] {
        // The sheet is the connection's context object, so the connection ends with it and the
        // captured button pointers are not used after their parent is gone.
        for (QPushButton* button : buttons)
            button->setEnabled(!m_model->state().busy);
    });
    connect(sheet, &QDialog::finished, this, [this] { m_reviewShown = false; });
    sheet->open();
}
