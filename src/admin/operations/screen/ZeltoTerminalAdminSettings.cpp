/*
 * Builds the card-terminal pane once, then redraws it from its model each time the model signals a
 * change. User input goes only to the model, and render() brings the result back to the controls.
 * To keep focus and cursor, and to stay quick with hundreds of rows, it compares the state with a
 * record of what is on screen, rebuilds a block only when its structure changed and otherwise just
 * syncs values. Controls whose signals also fire on programmatic changes are synced with signals
 * blocked, so a redraw does not come back as an edit. The pickers share one item model whose first
 * two rows are fixed.
 */
#include "admin/operations/screen/ZeltoTerminalAdminSettings.h"

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QSet>
#include <QStandardItemModel>

#include "connected/session/ZeltoConnectedRole.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

using Model = ZeltoTerminalAdminSettingsModel;
using Provider = ZeltoConnectedTerminalProvider;
using Terminal = ZeltoTerminalAdminAssignments::Terminal;
using ProviderDraft = ZeltoTerminalAdminProviderDraft;
namespace Widgets = ZeltoOperationWidgets;

namespace {

// The fixed rows ahead of the inventory in the pickers' shared list.
constexpr int kSharedRow = 0;
// Selected when a member's stored key is not in the inventory, so a lost terminal is not shown as
// the shared choice. It carries no key.
constexpr int kUnavailableRow = 1;
// Terminal i of the inventory sits at row 2 + i, so the third one (i = 2) is row 4. The order in
// which renderAssignments appends the rows must match these constants.
constexpr int kFirstTerminalRow = 2;
// The item role that holds the terminal key; the visible text is only a title.
constexpr int kValueRole = Qt::UserRole + 1;

// Joins a fixed Latin-1 prefix and a key or position into a control's identifier, as in
// "zelto-terminal-point-id-" and "1" giving "zelto-terminal-point-id-1".
QString named(const char* prefix, const QString& suffix)
{
    return QString::fromLatin1(prefix) + suffix;
}

QLabel* headline(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    label->setWordWrap(true);
    return label;
}

// Installing the layout on the owner also makes the owner the Qt parent of the widgets added
// later, which is why the helpers here create widgets without a parent. The vertical margin
// applies to both top and bottom.
QVBoxLayout* stack(QWidget* owner, int spacing, int vertical = 0)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, vertical, 0, vertical);
    column->setSpacing(spacing);
    return column;
}

QPushButton* button(const QString& name, const QString& title)
{
    // Spoken by its text, whatever it later reads.
    auto* made = new QPushButton(title);
    ZeltoAccessibility::identify(made, name);
    // In a dialog, an auto-default button could be pressed by Enter typed in a text field; this
    // keeps Enter from starting a load or a save.
    made->setAutoDefault(false);
    return made;
}

// Sets a field's text only when it differs, so the cursor of the field
// being typed in stays where it is.
void sync(QLineEdit* field, const QString& text)
{
    if (field && field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

// The check boxes report through toggled, which setChecked also emits. Without the blocker each
// redraw would send the model's own value back to it as an edit.
void sync(QCheckBox* box, bool checked)
{
    if (box && box->isChecked() != checked) {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
}

// A labelled row: the title, then the control.
QWidget* labelled(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QFormLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    auto* label = new QLabel(title);
    label->setWordWrap(true);
    layout->addRow(label, control);
    return row;
}

QLineEdit* textField(const QString& name, const QString& title, int maximumWidth = 360)
{
    auto* field = new QLineEdit;
    ZeltoAccessibility::identify(field, name, title);
    field->setPlaceholderText(title);
    field->setMaximumWidth(maximumWidth);
    return field;
}

// A picker of the shared list that decides which rows it offers only when
// its list is about to open: hundreds of pickers share one list of
// hundreds of terminals, and hiding rows in each on every change would
// cost far more than the one list that is ever open.
class TerminalPicker final : public QComboBox {
public:
    std::function<void()> beforePopup;
    // The rows must be hidden before the base class opens the list, since it sizes the popup by
    // what the view shows.
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

}  // namespace

// The record that render() compares with the state to choose between rebuilding and syncing. The
// control pointers are borrowed: the Qt parents own the widgets, so an entry must go when its row
// is discarded.
struct ZeltoTerminalAdminSettings::Shown {
    // The inventory's keys, texts and readiness the shared toggles and the
    // pickers were built from, and the members.
    std::vector<std::tuple<QString, QString, bool>> inventory;
    // Kept apart from the inventory so that a change in the members alone remakes the pickers
    // without refilling their shared list.
    std::vector<ZeltoTerminalAdminAssignments::Member> members;
    bool assignmentsShown = false;
    size_t points = 0;
    std::map<QString, QCheckBox*> sharedToggles;
    std::map<QString, QComboBox*> pickers;
    // Indexed by position like the draft's point terminals: ID, label, enabled. renderPoints keeps
    // both lists the same length.
    std::vector<std::tuple<QLineEdit*, QLineEdit*, QCheckBox*>> pointRows;

    // The provider details were built for this provider and summary.
    std::optional<std::pair<Provider, ZeltoTerminalAdminProviderSummary>> provider;
    // How many Clip devices the details were built with. A different count forces a rebuild, while
    // an edit inside a device does not.
    size_t clips = 0;
    std::map<QString, QLineEdit*> providerTexts;
    QCheckBox* providerEnabled = nullptr;
    QComboBox* printMode = nullptr;
    // Serial, label, enabled and default, in the order in which syncProviderDetails unpacks them.
    std::vector<std::tuple<QLineEdit*, QLineEdit*, QCheckBox*, QCheckBox*>> clipRows;
    QPushButton* addClip = nullptr;
    QPushButton* saveProvider = nullptr;
};

// Lays out the parts that last for the pane's lifetime and connects them to the model. Rows that
// depend on loaded data are left to render(), and nothing is requested here.
ZeltoTerminalAdminSettings::ZeltoTerminalAdminSettings(ZeltoTerminalAdminSettingsModel::Inputs inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Terminales de cobro"), parent), m_shown(std::make_unique<Shown>())
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-settings-terminal-admin"));
    m_model = new Model(std::move(inputs), this);
    // One list for all member pickers, filled by renderAssignments. It belongs to the pane, so it
    // outlasts the pickers that are discarded and remade.
    m_pickerRows = new QStandardItemModel(this);

    auto* column = stack(this, 18, 4);
    column->setContentsMargins(12, 4, 12, 4);

    auto* assignments = new QWidget;
    auto* assignmentsColumn = stack(assignments, 12);
    m_loadAssignments = button(QStringLiteral("zelto-terminal-load-assignments"), QStringLiteral("Cargar asignaciones"));
    connect(m_loadAssignments, &QPushButton::clicked, this, [this] { m_model->loadAssignments(); });
    assignmentsColumn->addWidget(m_loadAssignments, 0, Qt::AlignLeft);
    m_assignmentBlocks = new QWidget;
    auto* blocks = stack(m_assignmentBlocks, 12);
    // The pairs hold addresses of the column members, so the loop sets the members themselves.
    // Each heading becomes item 0 of its column, and renderShared and renderMembers rely on that
    // when they clear from index 1.
    for (auto [place, heading] : {std::pair{&m_sharedColumn, "Terminales compartidas"},
                                  std::pair{&m_membersColumn, "Terminal por usuario"},
                                  std::pair{&m_pointsColumn, "Terminales Point adicionales"}}) {
        auto* block = new QWidget;
        *place = stack(block, 8);
        (*place)->addWidget(headline(QString::fromUtf8(heading)));
        blocks->addWidget(block);
    }
    // Made after the loop because m_pointsColumn is set there. It has to remain the column's last
    // item, as renderPoints finds its rows by counting back from it.
    m_addPoint = button(QStringLiteral("zelto-terminal-point-add"), QStringLiteral("Añadir Point adicional"));
    connect(m_addPoint, &QPushButton::clicked, this, [this] { m_model->addPoint(); });
    m_pointsColumn->addWidget(m_addPoint, 0, Qt::AlignLeft);
    m_saveAssignments = Widgets::prominentButton(QStringLiteral("Guardar asignaciones"));
    ZeltoAccessibility::identify(m_saveAssignments, QStringLiteral("zelto-terminal-save-assignments"));
    connect(m_saveAssignments, &QPushButton::clicked, this, [this] { m_model->saveAssignments(); });
    blocks->addWidget(m_saveAssignments, 0, Qt::AlignLeft);
    assignmentsColumn->addWidget(m_assignmentBlocks);
    column->addWidget(assignments);
    column->addWidget(Widgets::divider());

    // The provider controls exist only with this permission. render() makes the same test before
    // renderProvider, which uses them without a null check.
    if (m_model->inputs().canManageProviders) {
        auto* provider = new QWidget;
        m_providerColumn = stack(provider, 12);
        m_providerColumn->addWidget(headline(QStringLiteral("Conexión de Clip y Mercado Pago Point")));
        m_provider = new QComboBox;
        ZeltoAccessibility::identify(m_provider, QStringLiteral("zelto-terminal-provider"), QStringLiteral("Proveedor de terminal"));
        // The enum value is stored as item data, so both the handler and renderProvider find a
        // provider by value and not by its place in the list.
        for (const Provider each : {Provider::clip, Provider::mercadoPago})
            m_provider->addItem(::title(each), int(each));
        // activated fires for a user's choice and not for setCurrentIndex, so selecting the
        // model's provider in a redraw does not call setProvider.
        connect(m_provider, &QComboBox::activated, this,
                [this](int index) { m_model->setProvider(Provider(m_provider->itemData(index).toInt())); });
        m_providerColumn->addWidget(labelled(QStringLiteral("Proveedor de terminal"), m_provider));
        // Left without text here because the caption names the chosen provider; renderProvider
        // writes it on each pass.
        m_loadProvider = button(QStringLiteral("zelto-terminal-provider-load"), QString());
        connect(m_loadProvider, &QPushButton::clicked, this, [this] { m_model->loadProvider(); });
        m_providerColumn->addWidget(m_loadProvider, 0, Qt::AlignLeft);
        column->addWidget(provider);
    } else {
        column->addWidget(Widgets::secondary(
            QStringLiteral("Admin o Administrador puede guardar las credenciales de Clip y Mercado Pago Point.")));
    }

    m_retry = button(QStringLiteral("zelto-terminal-retry-refresh"), QStringLiteral("Reintentar lectura del POS"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model->retryRefresh(); });
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    m_error = new QLabel;
    ZeltoAccessibility::identify(m_error, QStringLiteral("zelto-terminal-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    column->addWidget(m_error);
    m_notice = Widgets::secondary(QString());
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-terminal-notice"));
    column->addWidget(m_notice);
    auto* busy = new QProgressBar;
    ZeltoAccessibility::label(busy, QStringLiteral("Actualizando terminales"));
    // An empty range makes the bar an endless busy indicator, as the length of an exchange is not
    // known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(80);
    m_busy = busy;
    column->addWidget(m_busy);

    // Connected before the first render(), which draws the unloaded state, since no signal has
    // come yet.
    connect(m_model, &Model::changed, this, &ZeltoTerminalAdminSettings::render);
    render();
}

// Defined here, where Shown is a complete type, as destroying it through its smart pointer
// requires.
ZeltoTerminalAdminSettings::~ZeltoTerminalAdminSettings() = default;

// Runs when the pane or a parent of it is hidden, so moving to another settings section is enough
// to ask the model to clear typed credentials.
void ZeltoTerminalAdminSettings::hideEvent(QHideEvent* event)
{
    m_model->clearCredentials();
    QGroupBox::hideEvent(event);
}

// Redraws everything from the current state, whatever changed. It can run after each keystroke, so
// the steps below must leave unchanged controls alone.
void ZeltoTerminalAdminSettings::render()
{
    const auto& state = m_model->state();
    // Disabling a direct child disables everything inside it. Re-enabling it leaves controls that
    // were disabled on their own as they were, so the finer rules set below survive a busy period.
    for (QWidget* part : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        part->setEnabled(!state.busy);
    m_loadAssignments->setText(state.assignments ? QStringLiteral("Actualizar asignaciones")
                                                 : QStringLiteral("Cargar asignaciones"));
    renderAssignments();
    if (m_model->inputs().canManageProviders)
        renderProvider();
    m_retry->setVisible(state.pendingPOSRefresh);
    Widgets::showOutcome(m_error, state.error);
    Widgets::showOutcome(m_notice, state.notice);
    m_busy->setVisible(state.busy);
}

// Works in a fixed order: compare with the record, rebuild what differs, match the number of Point
// rows, then sync values. The sync relies on the rows already fitting the state.
void ZeltoTerminalAdminSettings::renderAssignments()
{
    const auto& state = m_model->state();
    // Both the service's assignments and the editable draft are needed, because members come from
    // the first and choices from the second.
    const bool shown = state.assignments && state.assignmentDraft;
    m_assignmentBlocks->setVisible(shown);
    if (!shown)
        return;
    // The load button lies outside these blocks, so it stays usable when a required reload locks
    // the editing.
    m_assignmentBlocks->setEnabled(!state.assignmentsNeedReload && !state.busy);
    std::vector<std::tuple<QString, QString, bool>> inventory;
    for (const Terminal& terminal : m_model->inventory())
        inventory.emplace_back(terminal.key, terminal.title() + QStringLiteral(" · ") + terminal.status(), terminal.ready());
    // Compares the displayed text and readiness as well as the key, so a terminal that only
    // changes status still gets a new toggle caption.
    const bool rebuild = !m_shown->assignmentsShown || inventory != m_shown->inventory;
    const bool rebuildMembers = rebuild || state.assignments->members != m_shown->members;
    // The record is updated before the rebuilds because renderShared and renderMembers read it
    // instead of the model.
    m_shown->assignmentsShown = true;
    m_shown->inventory = std::move(inventory);
    m_shown->members = state.assignments->members;
    if (rebuild) {
        m_pickerRows->clear();
        auto* shared = new QStandardItem(QStringLiteral("Usar terminales compartidas"));
        // An empty key means no terminal of one's own. Choosing this row passes the empty key to
        // assign(), and the sync below maps it back to the same row.
        shared->setData(QString(), kValueRole);
        m_pickerRows->appendRow(shared);
        m_pickerRows->appendRow(new QStandardItem(QStringLiteral("Asignación no disponible")));
        for (const Terminal& terminal : m_model->inventory()) {
            auto* row = new QStandardItem(terminal.title());
            row->setData(terminal.key, kValueRole);
            m_pickerRows->appendRow(row);
        }
        renderShared();
    }
    if (rebuildMembers)
        renderMembers();
    // Must come before the values are written, as the loop over pointRows indexes the draft's list
    // by row number.
    renderPoints();

    // The values of what is on screen.
    const auto& draft = *state.assignmentDraft;
    const auto terminals = m_model->inventory();
    // Hashed sets: hundreds of toggles against hundreds of keys.
    QSet<QString> ready;
    for (const Terminal& terminal : terminals)
        if (terminal.ready())
            ready.insert(terminal.key);
    const QSet<QString> shared(draft.sharedTerminalKeys.begin(), draft.sharedTerminalKeys.end());
    for (const auto& [key, toggle] : m_shown->sharedToggles) {
        const bool isShared = shared.contains(key);
        sync(toggle, isShared);
        // A shared terminal that is no longer ready can still be unticked, but once it is off it
        // cannot be ticked again until it is ready.
        toggle->setEnabled(ready.contains(key) || isShared);
    }
    for (const auto& member : state.assignments->members) {
        // Has an entry for each member, because a change in the members has just rebuilt the
        // pickers.
        QComboBox* picker = m_shown->pickers[member.userId];
        const auto assigned = draft.userAssignments.find(member.userId);
        const QString current = assigned == draft.userAssignments.end() ? QString() : assigned->second;
        // Turns the stored key into a row. No key gives row 0, the key of the inventory's first
        // terminal gives row 2, and a key found nowhere stays at row 1.
        int selected = current.isEmpty() ? kSharedRow : kUnavailableRow;
        for (size_t i = 0; i < terminals.size() && !current.isEmpty(); ++i)
            if (terminals[i].key == current)
                selected = kFirstTerminalRow + int(i);
        if (picker->currentIndex() != selected) {
            const QSignalBlocker blocker(picker);
            picker->setCurrentIndex(selected);
        }
        // A member who may not operate terminals keeps an enabled picker while a terminal is
        // assigned, so that the assignment can still be removed.
        picker->setEnabled(member.eligible || !current.isEmpty());
    }
    for (size_t i = 0; i < m_shown->pointRows.size(); ++i) {
        const auto& device = draft.pointTerminals[i];
        const auto& [id, label, enabled] = m_shown->pointRows[i];
        sync(id, device.terminalId);
        sync(label, device.label);
        sync(enabled, device.enabled);
    }
    m_addPoint->setEnabled(draft.pointTerminals.size() < size_t(Model::kMaxPointDevices));
    // Saving is offered only when the draft differs in the model's judgement, so undoing an edit
    // can disable the button again.
    m_saveAssignments->setEnabled(m_model->assignmentsChanged());
}

// Runs just before a picker opens and reads the model afresh, so it needs no update when readiness
// or eligibility changes. Hiding is a property of this picker's own view, which lets the pickers
// offer different rows of one shared list.
void ZeltoTerminalAdminSettings::offerRows(QComboBox* picker, const QString& userId)
{
    const auto& state = m_model->state();
    if (!state.assignments || !state.assignmentDraft)
        return;
    const auto& draft = *state.assignmentDraft;
    const auto assigned = draft.userAssignments.find(userId);
    const QString current = assigned == draft.userAssignments.end() ? QString() : assigned->second;
    // Stays false when the user is not among the members, and then only the current terminal is
    // offered.
    bool eligible = false;
    for (const auto& member : state.assignments->members)
        eligible = eligible || (member.userId == userId && member.eligible);
    // Ready terminals while the member is eligible, and always the current one.
    const auto terminals = m_model->inventory();
    // A combo box whose view has not been replaced uses a list view, and setRowHidden is declared
    // there and not in the base class.
    auto* view = static_cast<QListView*>(picker->view());
    // No assignment counts as known, since the shared row stands for it.
    bool known = current.isEmpty();
    for (size_t i = 0; i < terminals.size(); ++i) {
        const bool isCurrent = terminals[i].key == current;
        known = known || isCurrent;
        // Set for each terminal in both directions, because the view keeps what an earlier opening
        // hid. With A ready, B not ready and B assigned, an eligible member sees both, while an
        // ineligible one sees only B below the shared row.
        view->setRowHidden(kFirstTerminalRow + int(i), !(isCurrent || (eligible && terminals[i].ready())));
    }
    view->setRowHidden(kUnavailableRow, known);
}

// Replaces the whole list of toggles from the recorded inventory. Their ticks and enabled state
// are not set here; renderAssignments does that right after.
void ZeltoTerminalAdminSettings::renderShared()
{
    // Item 0 is the heading and stays, so removal always takes index 1 until nothing else is left.
    while (m_sharedColumn->count() > 1)
        Widgets::discard(m_sharedColumn->takeAt(1)->widget());
    // The map points into the rows just discarded, and the sync loop in renderAssignments would
    // otherwise reach them.
    m_shown->sharedToggles.clear();
    if (m_shown->inventory.empty()) {
        QLabel* none = Widgets::secondary(QStringLiteral("No hay terminales configuradas en la sucursal."));
        m_sharedColumn->addWidget(none);
        none->show();
        return;
    }
    for (const auto& [key, text, ready] : m_shown->inventory) {
        auto* toggle = new QCheckBox(text);
        ZeltoAccessibility::identify(toggle, named("zelto-terminal-shared-", key), text);
        // The key is copied into the handler, since the inventory entry it comes from is replaced
        // on the next redraw.
        connect(toggle, &QCheckBox::toggled, this, [this, key = key](bool on) { m_model->setShared(key, on); });
        m_shown->sharedToggles[key] = toggle;
        m_sharedColumn->addWidget(toggle);
        toggle->show();
    }
}

// Makes one row with a picker for each recorded member. Which terminal is selected is left to
// renderAssignments, and which rows are offered is left to offerRows.
void ZeltoTerminalAdminSettings::renderMembers()
{
    while (m_membersColumn->count() > 1)
        Widgets::discard(m_membersColumn->takeAt(1)->widget());
    m_shown->pickers.clear();
    for (const auto& member : m_shown->members) {
        auto* row = new QWidget;
        auto* rowColumn = stack(row, 4);
        auto* picker = new TerminalPicker;
        const QString title = member.name + QStringLiteral(" · ") + ZeltoConnectedRole::title(member.role);
        ZeltoAccessibility::identify(picker, named("zelto-terminal-member-", member.userId), title);
        picker->setModel(m_pickerRows);
        // Sizes the box from the fixed minimum length below instead of measuring each item, work
        // that would otherwise grow as members times terminals. It also gives the pickers a common
        // width.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(24);
        // The raw pointer is sound here because the callback is stored in the picker itself and
        // goes with it.
        picker->beforePopup = [this, picker, userId = member.userId] { offerRows(picker, userId); };
        connect(picker, &QComboBox::activated, this, [this, userId = member.userId](int row) {
            // This row has no key, so reading it would yield an empty string and turn the
            // unavailable assignment into the shared choice.
            if (row == kUnavailableRow)
                return;
            m_model->assign(userId, m_pickerRows->item(row)->data(kValueRole).toString());
        });
        m_shown->pickers[member.userId] = picker;
        // One line each, without wrapping: hundreds of members make
        // height-for-width layout the cost of showing the list.
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(title));
        line->addWidget(picker);
        line->addStretch(1);
        rowColumn->addLayout(line);
        if (!member.eligible) {
            QLabel* caption = Widgets::secondaryLine(QStringLiteral("Este usuario no tiene permiso para operar terminales."));
            caption->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption));
            rowColumn->addWidget(caption);
        }
        m_membersColumn->addWidget(row);
        row->show();
    }
}

// Matches the number of rows to the draft without remaking those that stay, so the field being
// typed in keeps its focus. The caller must have checked that a draft exists.
void ZeltoTerminalAdminSettings::renderPoints()
{
    // Rows stand for positions: only the rows past the list's end go, and
    // only the missing ones are made; their values are synced afterwards.
    const size_t count = m_model->state().assignmentDraft->pointTerminals.size();
    while (m_shown->pointRows.size() > count) {
        // The last row goes whichever device was removed. Removing the first of three leaves rows
        // 1 and 2, and the sync then fills them with the former second and third devices.
        m_shown->pointRows.pop_back();
        // The add button stays last.
        Widgets::discard(m_pointsColumn->takeAt(m_pointsColumn->count() - 2)->widget());
    }
    for (size_t i = m_shown->pointRows.size(); i < count; ++i) {
        // Handlers take the zero-based position, while captions and identifiers use the number one
        // higher. The position stays valid because rows are only added or dropped at the end.
        const qsizetype index = qsizetype(i);
        const QString number = QString::number(i + 1);
        auto* block = new QWidget;
        auto* column = stack(block, 6, 4);
        auto* id = textField(named("zelto-terminal-point-id-", number), QStringLiteral("Terminal ID"));
        // textEdited reports typing only and not setText, so filling the field from the draft does
        // not count as an edit.
        connect(id, &QLineEdit::textEdited, this, [this, index](const QString& text) { m_model->changePointID(index, text); });
        auto* label = textField(named("zelto-terminal-point-label-", number), QStringLiteral("Nombre Point"));
        connect(label, &QLineEdit::textEdited, this, [this, index](const QString& text) { m_model->setPointLabel(index, text); });
        auto* enabled = new QCheckBox(QStringLiteral("Habilitada"));
        ZeltoAccessibility::identify(enabled, named("zelto-terminal-point-enabled-", number), QStringLiteral("Habilitada"));
        connect(enabled, &QCheckBox::toggled, this, [this, index](bool on) { m_model->setPointEnabled(index, on); });
        auto* remove = button(named("zelto-terminal-point-remove-", number), QStringLiteral("Eliminar Point adicional ") + number);
        connect(remove, &QPushButton::clicked, this, [this, index] { m_model->removePoint(index); });
        auto* row = new QHBoxLayout;
        row->addWidget(enabled);
        row->addStretch(1);
        row->addWidget(remove);
        column->addWidget(id);
        column->addWidget(label);
        column->addLayout(row);
        // Inserting at count - 1 puts the block just before the add button. With the heading and
        // the button alone the count is 2, so the first block goes to index 1.
        m_pointsColumn->insertWidget(m_pointsColumn->count() - 1, block);
        block->show();
        m_shown->pointRows.emplace_back(id, label, enabled);
    }
}

// Keeps the provider picker and the load caption current, then decides whether the details can
// stay. Their fields survive typing, because an edit changes neither the provider, the summary nor
// the number of devices.
void ZeltoTerminalAdminSettings::renderProvider()
{
    const auto& state = m_model->state();
    const QString name = ::title(state.provider);
    const int index = m_provider->findData(int(state.provider));
    if (m_provider->currentIndex() != index) {
        const QSignalBlocker blocker(m_provider);
        m_provider->setCurrentIndex(index);
    }
    m_loadProvider->setText(QStringLiteral("Cargar configuración de ") + name);
    m_loadProvider->setAccessibleDescription(m_loadProvider->text());
    // The order matters: the summary and the recorded provider are tested for presence before
    // either is read. Without a summary the result is always a rebuild, which then only removes
    // old details.
    const bool rebuild = !state.providerSummary || !m_shown->provider || m_shown->provider->first != state.provider
                         || m_shown->provider->second != *state.providerSummary
                         || m_shown->clips != state.providerDraft.terminals.size();
    if (rebuild) {
        if (m_providerDetails)
            Widgets::discard(m_providerDetails);
        m_providerDetails = nullptr;
        m_shown->provider.reset();
        // The discarded details owned these fields, so their pointers go before
        // syncProviderDetails can run over them.
        m_shown->providerTexts.clear();
        m_shown->clipRows.clear();
        if (state.providerSummary)
            buildProviderDetails();
    }
    if (m_providerDetails) {
        // The load button sits outside the details and so remains the way out when a required
        // reload locks them.
        m_providerDetails->setEnabled(!state.providerNeedsReload && !state.busy);
        syncProviderDetails();
    }
}

// Builds the form for one provider from the loaded summary, which the caller has checked. The
// controls start without the draft's values; syncProviderDetails fills them in the same pass.
void ZeltoTerminalAdminSettings::buildProviderDetails()
{
    const auto& state = m_model->state();
    const auto& summary = *state.providerSummary;
    const QString name = ::title(state.provider);
    // Recorded together with the device count so that the next redraw finds a match and keeps this
    // form.
    m_shown->provider = std::make_pair(state.provider, summary);
    m_shown->clips = state.providerDraft.terminals.size();
    m_providerDetails = new QWidget;
    auto* column = stack(m_providerDetails, 8);
    column->addWidget(Widgets::secondary(summary.configured ? QStringLiteral("Credenciales configuradas en Quembino.")
                                                            : QStringLiteral("Proveedor pendiente de configuración.")));
    m_shown->providerEnabled = new QCheckBox(name + QStringLiteral(" habilitado"));
    ZeltoAccessibility::identify(m_shown->providerEnabled, QStringLiteral("zelto-terminal-provider-enabled"),
                                 m_shown->providerEnabled->text());
    connect(m_shown->providerEnabled, &QCheckBox::toggled, this,
            [this](bool on) { m_model->editProvider([on](ProviderDraft& draft) { draft.enabled = on; }); });
    column->addWidget(m_shown->providerEnabled);

    // A text of the draft, typed in place.
    const auto text = [&](const char* key, const QString& title, QString ProviderDraft::*field) {
        auto* edit = textField(named("zelto-terminal-", QString::fromLatin1(key)), title);
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString& typed) { m_model->editProvider([&](ProviderDraft& d) { d.*field = typed; }); });
        // The key is both part of the identifier and the lookup in syncProviderDetails. A field
        // added here needs an entry in the table there, as at() throws for an unknown key.
        m_shown->providerTexts[QString::fromLatin1(key)] = edit;
        return edit;
    };
    // A secret: masked, never filled from the service; the prompt says
    // whether an empty field keeps a stored one.
    const auto credential = [&](const char* key, const QString& title, QString ProviderDraft::*field, bool configured) {
        // Goes through text(), so a typed secret is kept in the draft and synced like the other
        // fields. The call also sets the title as placeholder, which is replaced below.
        QLineEdit* edit = text(key, title, field);
        edit->setEchoMode(QLineEdit::Password);
        edit->setPlaceholderText(configured ? QStringLiteral("Vacío conserva la credencial guardada")
                                            : QStringLiteral("Nueva credencial"));
        column->addWidget(labelled(title, edit));
    };

    if (state.provider == Provider::mercadoPago) {
        column->addWidget(text("point-user", QStringLiteral("User ID de Mercado Pago"), &ProviderDraft::userID));
        column->addWidget(text("point-store", QStringLiteral("Store ID de Mercado Pago"), &ProviderDraft::storeID));
        column->addWidget(text("point-pos", QStringLiteral("POS ID de Mercado Pago"), &ProviderDraft::posID));
        column->addWidget(text("point-terminal", QStringLiteral("Terminal ID de Point"), &ProviderDraft::terminalID));
        column->addWidget(text("point-name", QStringLiteral("Nombre de Point"), &ProviderDraft::terminalLabel));
        m_shown->printMode = new QComboBox;
        ZeltoAccessibility::identify(m_shown->printMode, QStringLiteral("zelto-terminal-point-print"),
                                     QStringLiteral("Ticket en terminal Point"));
        // syncProviderDetails uses the enum value as the row index, so kPrintModes has to list the
        // modes in value order starting at 0.
        for (const auto mode : ProviderDraft::kPrintModes)
            m_shown->printMode->addItem(ProviderDraft::title(mode), int(mode));
        connect(m_shown->printMode, &QComboBox::activated, this, [this](int index) {
            const auto mode = ProviderDraft::PrintMode(m_shown->printMode->itemData(index).toInt());
            m_model->editProvider([mode](ProviderDraft& draft) { draft.printOnTerminal = mode; });
        });
        column->addWidget(labelled(QStringLiteral("Ticket en terminal Point"), m_shown->printMode));
        // A summary that does not say whether a token is stored counts as having none, so the
        // prompt asks for a new one.
        credential("credential-access-token", QStringLiteral("Access Token de Mercado Pago"), &ProviderDraft::accessToken,
                   summary.hasAccessToken.value_or(false));
    } else {
        column->addWidget(text("clip-url", QStringLiteral("API URL de Clip"), &ProviderDraft::apiURL));
        credential("credential-api-key", QStringLiteral("API Key de Clip"), &ProviderDraft::apiKey, summary.hasApiKey.value_or(false));
        credential("credential-api-secret", QStringLiteral("API Secret de Clip"), &ProviderDraft::apiSecret,
                   summary.hasApiSecret.value_or(false));
        column->addWidget(headline(QStringLiteral("Dispositivos Clip")));
        // As with the Point rows, each block stands for a position. Here a change in the number of
        // devices rebuilds the whole form, so the captured positions are renewed with it.
        for (size_t i = 0; i < state.providerDraft.terminals.size(); ++i) {
            const qsizetype index = qsizetype(i);
            const QString number = QString::number(i + 1);
            auto* block = new QWidget;
            auto* rows = stack(block, 6, 4);
            auto* serial = textField(named("zelto-terminal-clip-serial-", number), QStringLiteral("Serie Clip ") + number);
            connect(serial, &QLineEdit::textEdited, this,
                    [this, index](const QString& typed) { m_model->setClipSerial(index, typed); });
            auto* label = textField(named("zelto-terminal-clip-name-", number), QStringLiteral("Nombre Clip ") + number);
            connect(label, &QLineEdit::textEdited, this,
                    [this, index](const QString& typed) { m_model->setClipLabel(index, typed); });
            auto* enabled = new QCheckBox(QStringLiteral("Habilitada"));
            ZeltoAccessibility::identify(enabled, named("zelto-terminal-clip-enabled-", number), QStringLiteral("Habilitada"));
            connect(enabled, &QCheckBox::toggled, this, [this, index](bool on) { m_model->setClipEnabled(index, on); });
            auto* isDefault = new QCheckBox(QStringLiteral("Predeterminada"));
            ZeltoAccessibility::identify(isDefault, named("zelto-terminal-clip-default-", number), QStringLiteral("Predeterminada"));
            // The box only reports the press. Whether the other devices lose their mark is up to
            // the model, and the next sync shows the outcome in all the rows.
            connect(isDefault, &QCheckBox::toggled, this, [this, index](bool on) { m_model->setClipDefault(index, on); });
            auto* remove = button(named("zelto-terminal-clip-remove-", number), QStringLiteral("Eliminar Clip ") + number);
            connect(remove, &QPushButton::clicked, this, [this, index] { m_model->removeClip(index); });
            for (QWidget* part : std::initializer_list<QWidget*>{serial, label, enabled, isDefault})
                rows->addWidget(part);
            rows->addWidget(remove, 0, Qt::AlignLeft);
            column->addWidget(block);
            m_shown->clipRows.emplace_back(serial, label, enabled, isDefault);
        }
        m_shown->addClip = button(QStringLiteral("zelto-terminal-clip-add"), QStringLiteral("Añadir terminal Clip"));
        connect(m_shown->addClip, &QPushButton::clicked, this, [this] { m_model->addClip(); });
        column->addWidget(m_shown->addClip, 0, Qt::AlignLeft);
    }
    // Both providers have a webhook secret, so it follows the branch, with the provider's name in
    // its title.
    credential("credential-webhook", QStringLiteral("Webhook Secret de ") + name, &ProviderDraft::webhookSecret,
               summary.hasWebhookSecret);
    if (summary.webhookUrl) {
        auto* url = new QLabel(*summary.webhookUrl);
        // Lets the address be selected with the mouse and copied, while it cannot be edited.
        url->setTextInteractionFlags(Qt::TextSelectableByMouse);
        url->setWordWrap(true);
        column->addWidget(labelled(QStringLiteral("URL de webhook"), url));
    }
    m_shown->saveProvider = Widgets::prominentButton(QStringLiteral("Guardar proveedor ") + name);
    ZeltoAccessibility::identify(m_shown->saveProvider, QStringLiteral("zelto-terminal-provider-save"),
                                 m_shown->saveProvider->text());
    connect(m_shown->saveProvider, &QPushButton::clicked, this, [this] { m_model->saveProvider(); });
    column->addWidget(m_shown->saveProvider, 0, Qt::AlignLeft);
    m_providerColumn->addWidget(m_providerDetails);
    // Shown now, not on the event loop's next pass, so what a press changed
    // is there when it returns.
    m_providerDetails->show();
}

// Writes the draft into the form without rebuilding it. Fields that already show the right text
// are skipped, so the one being typed in is left alone.
void ZeltoTerminalAdminSettings::syncProviderDetails()
{
    const ProviderDraft& draft = m_model->state().providerDraft;
    // Covers the keys of both providers, although providerTexts holds only those of the form on
    // screen; the loop goes over the fields, so the surplus entries are simply not read.
    const std::map<QString, QString> texts{
        {"point-user", draft.userID},           {"point-store", draft.storeID},
        {"point-pos", draft.posID},             {"point-terminal", draft.terminalID},
        {"point-name", draft.terminalLabel},    {"clip-url", draft.apiURL},
        {"credential-api-key", draft.apiKey},   {"credential-api-secret", draft.apiSecret},
        {"credential-access-token", draft.accessToken}, {"credential-webhook", draft.webhookSecret}};
    // Secrets are synced too, so once the draft's credentials are emptied the masked fields empty
    // with them.
    for (const auto& [key, edit] : m_shown->providerTexts)
        sync(edit, texts.at(key));
    sync(m_shown->providerEnabled, draft.enabled);
    if (m_shown->printMode && m_shown->printMode->currentIndex() != int(draft.printOnTerminal)) {
        const QSignalBlocker blocker(m_shown->printMode);
        m_shown->printMode->setCurrentIndex(int(draft.printOnTerminal));
    }
    // Bounded by both lists, so neither a missing row nor a missing device is indexed.
    for (size_t i = 0; i < m_shown->clipRows.size() && i < draft.terminals.size(); ++i) {
        const auto& device = draft.terminals[i];
        const auto& [serial, label, enabled, isDefault] = m_shown->clipRows[i];
        sync(serial, device.serialNumber);
        // A device without a label shows an empty field, which leaves the placeholder visible.
        sync(label, device.label.value_or(QString()));
        sync(enabled, device.enabled);
        sync(isDefault, device.isDefault);
    }
    if (m_shown->addClip)
        m_shown->addClip->setEnabled(draft.terminals.size() < size_t(Model::kMaxClipDevices));
    // Follows the model's comparison on each redraw, so the button becomes available with the
    // first real change.
    m_shown->saveProvider->setEnabled(m_model->providerChanged());
}
