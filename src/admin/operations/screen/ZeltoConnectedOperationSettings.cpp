/*
 * Shows a branch's configuration guide and, to those who can manage, its rules and terminals. The
 * constructor builds the fixed widgets once; from then on user actions go to the model, whose
 * changed signal runs render(), and render() copies the model's state back into the widgets. Field
 * rows and guide steps are rebuilt only when what they were built for changes, which Shown
 * remembers. Writing to a control during a render must not look like a user's edit, so signals are
 * blocked where a setter would send one.
 */
#include "admin/operations/screen/ZeltoConnectedOperationSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QToolButton>

#include "admin/operations/screen/ZeltoTerminalAdminSettings.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

using OperationSettingsModel = ZeltoConnectedOperationSettingsModel;
using Field = ZeltoOperationSettingsField;
using Kind = ZeltoOperationSettingsKind;
using Value = ZeltoOperationSettingsValue;
using Section = ZeltoOperationSettingsSection;
using Step = ZeltoOperationOnboardingStep;
namespace Sections = ZeltoOperationSettingsSections;
namespace Widgets = ZeltoOperationWidgets;

namespace {

// Which configuration rules this register, said at each level.
constexpr const char* kBranchRules = "Configuración de la sucursal: es la que rige esta caja.";
constexpr const char* kCompanyRules =
    "Valores de toda la empresa: rigen las sucursales sin configuración propia. La sucursal de esta caja tiene la suya.";


QPushButton* buttonOperationSettings(const QString& name, const QString& title)
{
    // Spoken by its text, whatever it later reads.
    auto* made = new QPushButton(title);
    ZeltoAccessibility::identify(made, name);
    // Inside a dialog an auto-default button could be pressed by Enter while a field is being
    // edited.
    made->setAutoDefault(false);
    return made;
}

// Starts out empty; Widgets::showOutcome() gives it the current error on each render.
QLabel* redLine(const QString& name)
{
    auto* label = new QLabel;
    ZeltoAccessibility::identify(label, name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c62828;"));
    return label;
}

// A text after its symbol, the symbol left out of what is read aloud.
QWidget* symbolLabel(const QString& symbol, QLabel* text)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* mark = new QLabel(symbol);
    ZeltoAccessibility::hide(mark);
    line->addWidget(mark);
    line->addWidget(text);
    // Takes the spare width, so that the symbol and its text stay together.
    line->addStretch(1);
    return row;
}

QProgressBar* busyIndicator()
{
    auto* indicator = new QProgressBar;
    ZeltoAccessibility::label(indicator, QStringLiteral("Actualizando configuración"));
    // A range from 0 to 0 makes Qt draw a moving bar without a percentage. It has no text to read
    // aloud, hence the label above.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(80);
    return indicator;
}

QString draftText(const ZeltoOperationSettingsDraft& draft, const QString& key)
{
    // A missing key and a value that is not a string both read as empty text.
    const auto found = draft.find(key);
    return found != draft.end() && found->second.kind() == Value::Case::string ? found->second.text() : QString();
}

// What a number field counts, beside its box: a percentage, or the minutes
// and days the service names in its keys.
QString unitOf(const ZeltoOperationSettingsField& field)
{
    if (field.kind == ZeltoOperationSettingsKind::percentage)
        return QStringLiteral("%");
    // Money and text end here without a unit; fieldRow() adds the currency itself.
    if (field.kind != ZeltoOperationSettingsKind::integer)
        return {};
    if (field.key.endsWith(QLatin1String("Minutes")))
        return QStringLiteral("minutos");
    // Endings are matched with their case, so both spellings are listed. An integer whose key has
    // another ending gets no unit.
    if (field.key.endsWith(QLatin1String("_days")) || field.key.endsWith(QLatin1String("Days")))
        return QStringLiteral("días");
    return {};
}

}  // namespace

// What the last render built, kept to compare with the next one. The rows own the controls and the
// maps only point at them, so the maps must be emptied whenever the rows are discarded.
struct ZeltoConnectedOperationSettings::Shown {
    // The section, level and fields the rows were built for.
    std::optional<std::tuple<Section, bool, std::vector<Field>>> built;
    // The maps go by field key. A field is in just one of them, and text, money, percentage and
    // integer fields share the line edits.
    std::map<QString, QCheckBox*> toggles;
    std::map<QString, QLineEdit*> lines;
    std::map<QString, QPlainTextEdit*> boxes;
    std::map<QString, QComboBox*> pickers;
    std::optional<ZeltoOperationOnboarding> onboarding;
    // Tells "never drawn" from "drawn without any progress", since the onboarding above is empty
    // in both cases.
    bool onboardingShown = false;
};

// Without the right to manage, the rules box and the terminal pane are not built and m_rules stays
// null. Code that touches their widgets has to test m_rules first.
ZeltoConnectedOperationSettings::ZeltoConnectedOperationSettings(OperationSettingsModel::Inputs inputs, QWidget* parent)
    : QScrollArea(parent), m_shown(std::make_unique<Shown>())
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-operation-settings"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_model = new OperationSettingsModel(std::move(inputs), this);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);

    // The configuration guide.
    auto* guideBox = new QGroupBox;
    auto* guideLayout = new QVBoxLayout(guideBox);
    m_guideToggle = new QToolButton;
    ZeltoAccessibility::identify(m_guideToggle, QStringLiteral("zelto-operation-guide"),
                                 QStringLiteral("Guía de configuración de la sucursal"));
    m_guideToggle->setText(QStringLiteral("Guía de configuración de la sucursal"));
    m_guideToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_guideToggle->setCheckable(true);
    m_guideToggle->setAutoRaise(true);
    // toggled also fires when code changes the button, so renderOnboarding() blocks signals while
    // it sets it.
    connect(m_guideToggle, &QToolButton::toggled, this, [this](bool shown) { m_model->setShowOnboarding(shown); });
    guideLayout->addWidget(m_guideToggle, 0, Qt::AlignLeft);
    m_guide = new QWidget;
    m_guideColumn = new QVBoxLayout(m_guide);
    m_guideColumn->setContentsMargins(0, 8, 0, 8);
    m_guideColumn->setSpacing(12);
    // Holds nothing but the step rows, so renderOnboarding() can empty its layout without touching
    // the load button or the error line.
    m_guideSteps = new QWidget;
    new QVBoxLayout(m_guideSteps);
    m_guideSteps->layout()->setContentsMargins(0, 0, 0, 0);
    m_guideColumn->addWidget(m_guideSteps);
    m_loadOnboarding = buttonOperationSettings(QStringLiteral("zelto-operation-onboarding-load"), QStringLiteral("Consultar progreso"));
    connect(m_loadOnboarding, &QPushButton::clicked, this, [this] { m_model->loadOnboarding(); });
    m_guideColumn->addWidget(m_loadOnboarding, 0, Qt::AlignLeft);
    m_guideError = redLine(QStringLiteral("zelto-operation-guide-error"));
    m_guideColumn->addWidget(m_guideError);
    guideLayout->addWidget(m_guide);
    column->addWidget(guideBox);

    if (m_model->canManage()) {
        auto* rulesBox = new QGroupBox(QStringLiteral("Configuración POS"));
        m_rules = rulesBox;
        auto* rules = new QVBoxLayout(rulesBox);
        rules->setContentsMargins(12, 4, 12, 4);
        rules->setSpacing(14);

        m_section = new QComboBox;
        ZeltoAccessibility::identify(m_section, QStringLiteral("zelto-operation-section"), QStringLiteral("Sección"));
        // Each entry carries its section as data. Both the handler and render() go by that data,
        // so the order of the list can change freely.
        for (const Section section : Sections::kAll)
            m_section->addItem(Sections::title(section), int(section));
        // activated fires only for a user's choice, not when render() sets the index. Choosing a
        // section always starts at branch level.
        connect(m_section, &QComboBox::activated, this,
                [this](int index) { m_model->setLocation(Section(m_section->itemData(index).toInt()), false); });
        auto* sectionRow = new QFormLayout;
        sectionRow->addRow(QStringLiteral("Sección"), m_section);
        rules->addLayout(sectionRow);

        m_global = new QCheckBox(QStringLiteral("Configuración global de la empresa"));
        ZeltoAccessibility::identify(m_global, QStringLiteral("zelto-operation-global"), m_global->text());
        connect(m_global, &QCheckBox::toggled, this,
                [this](bool global) { m_model->setLocation(m_model->state().section, global); });
        rules->addWidget(m_global);
        m_governs = Widgets::secondary(QString());
        ZeltoAccessibility::identify(m_governs, QStringLiteral("zelto-operation-governs"));
        // The load button under it stays where it is for either sentence.
        Widgets::keepTallestOf(m_governs, {QString::fromUtf8(kCompanyRules), QString::fromUtf8(kBranchRules)});
        rules->addWidget(m_governs);

        auto* loadRow = new QHBoxLayout;
        m_load = buttonOperationSettings(QStringLiteral("zelto-operation-load"), QStringLiteral("Cargar configuración"));
        // Goes through requestLoad() because a reload may have to be confirmed first: render()
        // asks when the state says so, and only the discard button calls loadConfiguration()
        // directly.
        connect(m_load, &QPushButton::clicked, this, [this] { m_model->requestLoad(); });
        loadRow->addWidget(m_load);
        m_busy = busyIndicator();
        loadRow->addWidget(m_busy);
        loadRow->addStretch(1);
        rules->addLayout(loadRow);

        m_description = Widgets::secondary(QString());
        ZeltoAccessibility::identify(m_description, QStringLiteral("zelto-operation-description"));
        rules->addWidget(m_description);
        m_allBranches = Widgets::secondary(QStringLiteral("Se aplica a todas las sucursales"));
        m_allBranches->setObjectName(QStringLiteral("zelto-operation-all-branches"));
        rules->addWidget(m_allBranches);
        // As with the guide steps, this widget holds only the rows that renderFields() discards
        // and rebuilds.
        m_fields = new QWidget;
        m_fieldsColumn = new QVBoxLayout(m_fields);
        m_fieldsColumn->setContentsMargins(0, 0, 0, 0);
        m_fieldsColumn->setSpacing(10);
        rules->addWidget(m_fields);
        m_save = Widgets::prominentButton(QStringLiteral("Guardar configuración"));
        ZeltoAccessibility::identify(m_save, QStringLiteral("zelto-operation-save"), m_save->text());
        connect(m_save, &QPushButton::clicked, this, [this] { m_model->saveConfiguration(); });
        rules->addWidget(m_save, 0, Qt::AlignLeft);
        m_retry = buttonOperationSettings(QStringLiteral("zelto-operation-retry-refresh"), QStringLiteral("Reintentar lectura del POS"));
        connect(m_retry, &QPushButton::clicked, this, [this] { m_model->retryRefresh(); });
        rules->addWidget(m_retry, 0, Qt::AlignLeft);
        m_error = redLine(QStringLiteral("zelto-operation-error"));
        rules->addWidget(m_error);
        m_notice = Widgets::secondary(QString());
        ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-operation-notice"));
        rules->addWidget(m_notice);
        column->addWidget(rulesBox);

        // The terminal pane shares the transport and the re-read; it keeps
        // its own busy flag.
        const auto& inputs = m_model->inputs();
        // The constructor's own parameter was moved into the model above, so the values are copied
        // back out of the model.
        ZeltoTerminalAdminSettingsModel::Inputs terminalInputs;
        terminalInputs.scope = inputs.scope;
        terminalInputs.canManageProviders = m_model->canManageProviders();
        terminalInputs.transport = inputs.transport;
        terminalInputs.didSave = inputs.didSave;
        m_terminals = new ZeltoTerminalAdminSettings(std::move(terminalInputs));
        column->addWidget(m_terminals);
    } else {
        auto* only = Widgets::secondary(
            QStringLiteral("Administración puede cambiar las reglas de venta y las terminales de esta sucursal."));
        ZeltoAccessibility::identify(only, QStringLiteral("zelto-operation-not-admin"));
        column->addWidget(only);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the content and, through it, of the widgets placed in its
    // layouts.
    setWidget(content);

    connect(m_model, &OperationSettingsModel::changed, this, &ZeltoConnectedOperationSettings::render);
    // Nothing has changed yet, so no signal has come; without this call the pane would show its
    // unfilled widgets until the first change.
    render();
}

// Defined here because the unique_ptr needs the complete Shown to delete it, and that type is
// known only in this file.
ZeltoConnectedOperationSettings::~ZeltoConnectedOperationSettings() = default;

// spontaneous() is true for shows that come from the window system, such as restoring a minimised
// window, and false for the application's own. Without m_rules there is no section to set.
void ZeltoConnectedOperationSettings::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // A window brought back keeps what it showed; the section chosen again
    // starts from the branch, the company's edits parked until chosen.
    if (!event->spontaneous() && m_rules)
        m_model->setLocation(m_model->state().section, false);
}

// Runs after each change of the model and must give the same result when repeated. The guide comes
// first because it is there for everyone; the rest needs the rules box.
void ZeltoConnectedOperationSettings::render()
{
    const auto& state = m_model->state();
    renderOnboarding();
    if (!m_rules)
        return;
    // Disabling the box disables everything in it, so the section, level and load controls need no
    // busy check of their own.
    m_rules->setEnabled(!state.busy);
    const int index = m_section->findData(int(state.section));
    if (m_section->currentIndex() != index) {
        const QSignalBlocker blocker(m_section);
        m_section->setCurrentIndex(index);
    }
    m_global->setVisible(Sections::allowsGlobal(state.section));
    // Setting the box unblocked would fire toggled and call setLocation() in the middle of this
    // render.
    if (m_global->isChecked() != state.global) {
        const QSignalBlocker blocker(m_global);
        m_global->setChecked(state.global);
    }
    // The register reads its branch's configuration; the company's rules
    // govern the branches that have none of their own, which this
    // register's branch, read by branch, always has.
    m_governs->setVisible(Sections::allowsGlobal(state.section));
    m_governs->setText(state.global ? QString::fromUtf8(kCompanyRules) : QString::fromUtf8(kBranchRules));
    m_load->setText(state.configuration ? QStringLiteral("Actualizar configuración") : QStringLiteral("Cargar configuración"));
    // The button was given its name once, while its text changes with the state, so the spoken
    // description has to follow the text.
    m_load->setAccessibleDescription(m_load->text());
    m_busy->setVisible(state.busy);
    const auto& configuration = state.configuration;
    m_description->setVisible(configuration.has_value());
    m_description->setText(configuration ? configuration->description : QString());
    // Any scope other than "branch" shows the line.
    m_allBranches->setVisible(configuration && configuration->scope != QLatin1String("branch"));
    renderFields();
    m_fields->setVisible(configuration.has_value());
    // When a reload is needed, the fields and the save button lock, but the load button stays
    // usable because it is the way out.
    m_fields->setEnabled(!state.needsReload && !state.busy);
    m_save->setVisible(configuration.has_value());
    // Saving also needs a difference to save: an untouched draft leaves the button disabled.
    m_save->setEnabled(!state.needsReload && !state.busy && m_model->dirty());
    m_retry->setVisible(state.pendingPOSRefresh);
    Widgets::showOutcome(m_error, state.error);
    Widgets::showOutcome(m_notice, state.notice);

    // Renders go on while the question is open; testing m_confirmation keeps them from opening a
    // second box over it.
    if (state.confirmingReload && !m_confirmation) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Descartar los cambios sin guardar?"),
                                    QStringLiteral("¿Descartar los cambios sin guardar?"), QMessageBox::Cancel, this);
        ZeltoAccessibility::identify(box, QStringLiteral("zelto-operation-discard"));
        box->setInformativeText(QStringLiteral("Se consultarán nuevamente los valores vigentes de esta configuración."));
        QPushButton* discard = box->addButton(QStringLiteral("Descartar y actualizar"), QMessageBox::DestructiveRole);
        ZeltoAccessibility::identify(discard, QStringLiteral("zelto-operation-discard-confirm"), discard->text());
        box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // finished also comes when the box is closed with Escape. Whatever is not the discard
        // button counts as cancelling, so the edits are kept.
        connect(box, &QMessageBox::finished, this, [this, box, discard] {
            if (box->clickedButton() == discard)
                m_model->loadConfiguration();
            else
                m_model->cancelReload();
        });
        m_confirmation = box;
        // open() returns at once, unlike exec(), so this render ends and the answer arrives later
        // through finished.
        box->open();
    }
}

// Brings the guide up to date. Its steps are rebuilt only when the progress differs from the one
// last drawn; otherwise the existing buttons just follow the busy flag.
void ZeltoConnectedOperationSettings::renderOnboarding()
{
    const auto& state = m_model->state();
    if (m_guideToggle->isChecked() != state.showOnboarding) {
        const QSignalBlocker blocker(m_guideToggle);
        m_guideToggle->setChecked(state.showOnboarding);
    }
    m_guideToggle->setArrowType(state.showOnboarding ? Qt::DownArrow : Qt::RightArrow);
    m_guide->setVisible(state.showOnboarding);
    m_loadOnboarding->setEnabled(!state.busy);
    // Those who can manage see the error in the rules box, so it appears here only for the others,
    // who have no such box.
    Widgets::showOutcome(m_guideError, m_model->canManage() ? std::nullopt : state.error);
    if (m_shown->onboardingShown && m_shown->onboarding == state.onboarding) {
        for (QPushButton* mark : m_guideSteps->findChildren<QPushButton*>())
            mark->setEnabled(!state.busy);
        return;
    }
    m_shown->onboardingShown = true;
    m_shown->onboarding = state.onboarding;
    auto* steps = static_cast<QVBoxLayout*>(m_guideSteps->layout());
    // Comes before the test for missing progress, so that progress that is gone leaves no old rows
    // behind.
    while (steps->count() > 0)
        Widgets::discard(steps->takeAt(0)->widget());
    if (!state.onboarding)
        return;
    const auto& onboarding = *state.onboarding;
    // This line is added above the steps and does not replace them.
    if (onboarding.completed) {
        QWidget* done = symbolLabel(QStringLiteral("✓"), Widgets::secondaryLine(QStringLiteral("Configuración revisada")));
        done->setObjectName(QStringLiteral("zelto-operation-guide-done"));
        steps->addWidget(done);
        done->show();
    }
    for (const Step step : ZeltoOperationOnboarding::kSteps) {
        const bool reviewed = onboarding.isReviewed(step);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(symbolLabel(reviewed ? QStringLiteral("✓") : QStringLiteral("○"), new QLabel(title(step))));
        line->addStretch(1);
        // This right comes with the progress itself and is separate from the model's canManage().
        // Without it, an unreviewed step reads "Pendiente" instead of offering a button.
        if (onboarding.canManage && !reviewed) {
            auto* mark = buttonOperationSettings(QStringLiteral("zelto-operation-review-") + rawValue(step), QStringLiteral("Marcar revisado"));
            // Every step not yet reviewed has one: each is heard with its step.
            mark->setAccessibleName(QStringLiteral("Marcar revisado: ") + title(step));
            mark->setEnabled(!state.busy);
            // The step is captured by value because the loop variable is gone by the time of the
            // click.
            connect(mark, &QPushButton::clicked, this, [this, step] { m_model->markReviewed(step); });
            line->addWidget(mark);
        } else {
            line->addWidget(Widgets::secondaryLine(reviewed ? QStringLiteral("Revisado") : QStringLiteral("Pendiente")));
        }
        steps->addWidget(row);
        row->show();
    }
}

// Rebuilds the rows only when the section, the level or the field list differs from what they were
// built for. Typing changes the draft but none of these, so the control being typed in survives
// and keeps its focus.
void ZeltoConnectedOperationSettings::renderFields()
{
    const auto& state = m_model->state();
    // Stays empty without a configuration. That differs from any built rows, so they are removed
    // and none take their place.
    std::optional<std::tuple<Section, bool, std::vector<Field>>> wanted;
    if (state.configuration)
        wanted = std::make_tuple(state.section, state.global, state.configuration->fields);
    if (wanted != m_shown->built) {
        while (m_fieldsColumn->count() > 0)
            Widgets::discard(m_fieldsColumn->takeAt(0)->widget());
        // The controls went with their rows; syncFields() would otherwise write through pointers
        // to discarded widgets.
        m_shown->toggles.clear();
        m_shown->lines.clear();
        m_shown->boxes.clear();
        m_shown->pickers.clear();
        m_shown->built = wanted;
        if (state.configuration)
            for (const Field& field : state.configuration->fields) {
                QWidget* row = fieldRow(field);
                m_fieldsColumn->addWidget(row);
                // Shown now, not on the event loop's next pass.
                row->show();
            }
    }
    syncFields();
}

// Builds the row of one field and enters its control in m_shown. The control is left without a
// value, and a picker without options, because syncFields() fills both in right after.
QWidget* ZeltoConnectedOperationSettings::fieldRow(const Field& field)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("zelto-operation-field-") + field.key);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The handlers below outlive the field reference, so they capture this copy of the key.
    const QString key = field.key;
    const QString name = QStringLiteral("zelto-operation-value-") + key;
    // Puts the title to the left, where it takes the spare width, and the control to the right
    // with its unit, if any. Toggles do not use it because a check box carries its own title.
    const auto labelled = [&](QWidget* control, QWidget* after = nullptr) {
        auto* line = new QHBoxLayout;
        auto* title = new QLabel(field.title);
        title->setWordWrap(true);
        line->addWidget(title, 1);
        line->addWidget(control);
        if (after) {
            line->addSpacing(6);
            line->addWidget(after);
        }
        column->addLayout(line);
    };
    switch (field.kind) {
    case Kind::toggle: {
        auto* toggle = new QCheckBox(field.title);
        ZeltoAccessibility::identify(toggle, name, field.title);
        connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) { m_model->setValue(key, Value::boolean(on)); });
        m_shown->toggles[key] = toggle;
        column->addWidget(toggle);
        break;
    }
    case Kind::select: {
        auto* picker = new QComboBox;
        ZeltoAccessibility::identify(picker, name, field.title);
        // Sizes the picker for 18 characters instead of its longest option, so a long label does
        // not widen the pane.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(18);
        // The option is looked up at the moment of choice, since syncFields() may have refilled
        // the list after this connection was made.
        connect(picker, &QComboBox::activated, this,
                [this, key, picker](int index) { m_model->setValue(key, Value::string(picker->itemData(index).toString())); });
        m_shown->pickers[key] = picker;
        labelled(picker);
        break;
    }
    case Kind::multiline: {
        QPlainTextEdit* box = Widgets::growingTextBox(3, 6);
        ZeltoAccessibility::identify(box, name, field.title);
        box->setMaximumWidth(420);
        // textChanged fires for text set by code as well, so syncFields() has to block signals
        // when it fills the box.
        connect(box, &QPlainTextEdit::textChanged, this,
                [this, key, box] { m_model->setValue(key, Value::string(box->toPlainText())); });
        m_shown->boxes[key] = box;
        labelled(box);
        break;
    }
    case Kind::text:
    case Kind::money:
    case Kind::percentage:
    case Kind::integer: {
        auto* line = new QLineEdit;
        ZeltoAccessibility::identify(line, name, field.title);
        line->setMaximumWidth(field.kind == Kind::text ? 280 : 120);
        // textEdited fires only for typing, not for setText(). Numbers go to the draft as the text
        // typed, so an unfinished entry is kept as it stands.
        connect(line, &QLineEdit::textEdited, this,
                [this, key](const QString& typed) { m_model->setValue(key, Value::string(typed)); });
        m_shown->lines[key] = line;
        QLabel* unit = nullptr;
        // Without a known currency, money falls through to unitOf(), which has no unit for it, and
        // the box stands alone.
        if (field.kind == Kind::money && m_model->inputs().currency) {
            unit = Widgets::secondaryLine(*m_model->inputs().currency);
            unit->setObjectName(QStringLiteral("zelto-operation-currency-") + key);
        } else if (const QString shown = unitOf(field); !shown.isEmpty()) {
            unit = Widgets::secondaryLine(shown);
            unit->setObjectName(QStringLiteral("zelto-operation-unit-") + key);
        }
        // One width for every unit, so that the boxes line up.
        if (unit)
            unit->setMinimumWidth(unit->fontMetrics().horizontalAdvance(QStringLiteral("minutos")) + 12);
        labelled(line, unit);
        break;
    }
    }
    if (field.hint) {
        auto* hint = Widgets::secondary(*field.hint);
        hint->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption));
        column->addWidget(hint);
    }
    return row;
}

// Copies the draft into the controls and writes only where they differ. It runs on each render,
// also on those that typing sets off, when the control already holds the new text and must be left
// alone.
void ZeltoConnectedOperationSettings::syncFields()
{
    const auto& state = m_model->state();
    if (!state.configuration)
        return;
    for (const auto& [key, toggle] : m_shown->toggles) {
        // A missing value, or one that is not a boolean, shows as unchecked.
        const auto found = state.draft.find(key);
        const bool on = found != state.draft.end() && found->second.isBool(true);
        if (toggle->isChecked() != on) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(on);
        }
    }
    for (const auto& [key, line] : m_shown->lines) {
        const QString text = draftText(state.draft, key);
        // setText() would move the cursor to the end, so a digit typed in the middle of a number
        // would throw the cursor out of place.
        if (line->text() != text) {
            const QSignalBlocker blocker(line);
            line->setText(text);
        }
    }
    for (const auto& [key, box] : m_shown->boxes) {
        const QString text = draftText(state.draft, key);
        // setPlainText() would also drop the undo history, not just the cursor position.
        if (box->toPlainText() != text) {
            const QSignalBlocker blocker(box);
            box->setPlainText(text);
        }
    }
    // Goes by the fields rather than by the map, because the options belong to the field.
    for (const Field& field : state.configuration->fields) {
        const auto picker = m_shown->pickers.find(field.key);
        if (picker == m_shown->pickers.end())
            continue;
        QComboBox* box = picker->second;
        const QString current = draftText(state.draft, field.key);
        // Entries: the placeholder for a text that names no option, then the options.
        std::vector<std::pair<QString, QString>> entries;
        bool known = false;
        for (const auto& option : field.options.value_or(std::vector<Field::Option>{}))
            known = known || option.value == current;
        // The placeholder carries the draft's own text as data, so it can be selected without
        // changing the draft. With options "a" and "b", a draft of "x" gives placeholder, a, b
        // with the placeholder chosen; a draft of "b" gives a, b with the second chosen.
        if (!known && field.options)
            entries.emplace_back(QStringLiteral("Selecciona una opción"), current);
        for (const auto& option : field.options.value_or(std::vector<Field::Option>{}))
            entries.emplace_back(option.label, option.value);
        // The counts are compared first, so the loop never reads past the entries; it stops at the
        // first label or value that differs.
        bool same = box->count() == int(entries.size());
        for (int i = 0; same && i < box->count(); ++i)
            same = box->itemText(i) == entries[size_t(i)].first && box->itemData(i).toString() == entries[size_t(i)].second;
        const QSignalBlocker blocker(box);
        if (!same) {
            box->clear();
            for (const auto& [label, value] : entries)
                box->addItem(label, value);
        }
        // findData() gives -1 when there are no entries, which leaves the picker without a
        // selection.
        box->setCurrentIndex(box->findData(current));
    }
}
