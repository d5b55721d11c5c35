/*
 * Builds the administration pane: a header with the section picker, the pending change and the
 * progress, above the list of the chosen section. The data lives in the model, whose changed
 * signal runs refresh(); that updates the header, the open editor and, through rebuildList(), the
 * rows. Buttons either call the model directly or open an editor, whose callback builds an intent
 * and passes it to save(). The model is created just for an administrator, so functions that can
 * run without it test m_model first.
 */
#include "admin/organization/screen/ZeltoOrganizationAdminView.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>

#include "admin/organization/screen/ZeltoOrganizationBranchEditor.h"
#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"
#include "admin/organization/screen/ZeltoOrganizationOperatorEditor.h"
#include "admin/organization/screen/ZeltoOrganizationRegisterEditor.h"
#include "admin/organization/screen/ZeltoOrganizationRowDelegate.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Intent = ZeltoOrganizationAdminService::Intent;

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Makes a push button whose visible text is also its accessible label, unless the caller gives a
// fuller one. Rows do so where the same word repeats, as in "Editar" against "Editar sucursal"
// plus the branch name.
QPushButton* button(const QString& text, const QString& name, QWidget* parent, const QString& label = {})
{
    auto* made = new QPushButton(text, parent);
    ZeltoAccessibility::identify(made, name, label.isEmpty() ? text : label);
    return made;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* line = new QLabel(text, parent);
    line->setWordWrap(true);
    // A QLabel guesses the format by default, so a name containing markup would be drawn as rich
    // text. Plain text shows it letter by letter.
    line->setTextFormat(Qt::PlainText);
    return line;
}

// A row: its lines at the leading edge, then its control, if any.
QWidget* row(QWidget* parent, const QString& title, const QStringList& captions, QWidget* control = nullptr)
{
    auto* made = new QWidget(parent);
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(wrapped(title, made));
    for (const QString& caption : captions) {
        QLabel* secondaryText = secondary(caption, made);
        secondaryText->setTextFormat(Qt::PlainText);
        texts->addWidget(secondaryText);
    }
    // The stretch gives the texts the spare width, which keeps the control at the trailing edge.
    line->addLayout(texts, 1);
    if (control) {
        // Callers create the control under the section box. Moving it into the row ties its
        // lifetime to the row's.
        control->setParent(made);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    return made;
}

QGroupBox* sectionBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    // Constructing the layout with the box as parent installs it; callers then reach it through
    // box->layout().
    new QVBoxLayout(box);
    return box;
}

QString joined(const QStringList& parts, const QString& separator)
{
    return parts.join(separator);
}

}  // namespace

// Names the editor for its frame's object name: "branch-new" when creating and "branch-" plus the
// document id when editing, likewise for operators. Registers can be created here but not edited,
// so one fixed name is enough for them.
QString ZeltoOrganizationAdminView::Editor::id() const
{
    switch (kind) {
    case Kind::branch:
        return QStringLiteral("branch-") + (branch ? branch->documentId : QStringLiteral("new"));
    case Kind::operatorAccess:
        return QStringLiteral("operator-") + (member ? member->documentId : QStringLiteral("new"));
    case Kind::register_:
        break;
    }
    return QStringLiteral("register");
}

QString ZeltoOrganizationAdminView::title(SectionID section)
{
    switch (section) {
    case SectionID::branches:
        return QStringLiteral("Sucursales");
    case SectionID::registers:
        return QStringLiteral("Cajas");
    case SectionID::operators:
        break;
    }
    return QStringLiteral("Operadores");
}

ZeltoOrganizationAdminView::ZeltoOrganizationAdminView(Inputs inputs, QWidget* parent) : QWidget(parent)
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-organization-admin"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The service must be asked before it is moved into the model below. When the answer is no,
    // the constructor ends with the placeholder, and neither the model nor the header widgets are
    // created.
    if (!inputs.service.isAdministrator()) {
        QWidget* empty = emptyState(QStringLiteral("Administración POS"),
                                    QStringLiteral("Usa una cuenta de administrador para gestionar sucursales, cajas "
                                                   "y operadores."),
                                    nullptr, this);
        ZeltoAccessibility::identify(empty, QStringLiteral("zelto-organization-unavailable"));
        outer->addWidget(empty);
        return;
    }
    m_model = new ZeltoOrganizationAdminModel(std::move(inputs.service), std::move(inputs.selectRegister),
                                              std::move(inputs.refreshContext), this);

    auto* scroll = new QScrollArea(this);
    // The content follows the width of the viewport, so long texts wrap. With the horizontal bar
    // switched off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 12, 24, 24);
    scroll->setWidget(content);

    auto* header = new QGroupBox(content);
    auto* rows = new QVBoxLayout(header);
    const ZeltoConnectedContext& context = m_model->service().context;
    rows->addWidget(textRow(QStringLiteral("Empresa"), context.tenant.name, header));
    rows->addWidget(textRow(QStringLiteral("Sucursal activa"), context.branch.name, header));

    auto* picker = new QHBoxLayout();
    picker->addWidget(wrapped(QStringLiteral("Administración"), header));
    picker->addStretch(1);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const SectionID id : {SectionID::branches, SectionID::registers, SectionID::operators}) {
        // The enum value is the index into these names, and setSection() uses it the same way on
        // m_sectionButtons. The enum, this array and the loop must therefore keep one order:
        // branches, registers, operators.
        static const char* const kNames[] = {"branches", "registers", "operators"};
        QPushButton* segment = button(title(id),
                                      QStringLiteral("zelto-organization-section-") +
                                          QLatin1String(kNames[int(id)]),
                                      header);
        segment->setCheckable(true);
        segment->setChecked(id == m_section);
        group->addButton(segment);
        // The clicked signal comes from the user and not from setChecked(), so setSection() can
        // check the button without calling itself again.
        connect(segment, &QPushButton::clicked, this, [this, id] { setSection(id); });
        picker->addWidget(segment);
        m_sectionButtons.push_back(segment);
    }
    rows->addLayout(picker);

    m_refresh = button(QStringLiteral("Actualizar administración"), QStringLiteral("zelto-organization-refresh"),
                       header);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->load(); });
    rows->addWidget(m_refresh, 0, Qt::AlignLeft);

    // The banner and its two buttons share one container, so refresh() shows or hides them with a
    // single call.
    m_pendingRow = new QWidget(header);
    auto* pending = new QHBoxLayout(m_pendingRow);
    pending->setContentsMargins(0, 0, 0, 0);
    QLabel* banner = wrapped(QStringLiteral("Operación pendiente de confirmación"), m_pendingRow);
    banner->setStyleSheet(QStringLiteral("color: #d97706;"));
    ZeltoAccessibility::identify(banner, QStringLiteral("zelto-organization-pending"));
    pending->addWidget(banner, 1);
    m_recover = button(QStringLiteral("Consultar resultado"), QStringLiteral("zelto-organization-recover"),
                       m_pendingRow);
    connect(m_recover, &QPushButton::clicked, this, [this] { m_model->recovery(); });
    pending->addWidget(m_recover);
    m_release = button(QStringLiteral("Liberar cambio"), QStringLiteral("zelto-organization-release"), m_pendingRow);
    connect(m_release, &QPushButton::clicked, this, &ZeltoOrganizationAdminView::confirmRelease);
    pending->addWidget(m_release);
    rows->addWidget(m_pendingRow);

    m_failure = failureLabel(header);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-organization-failure"));
    rows->addWidget(m_failure);
    m_notice = secondary(QString(), header);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-organization-notice"));
    rows->addWidget(m_notice);
    m_progress = new QProgressBar(header);
    // An empty range makes the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(80);
    QSizePolicy keep = m_progress->sizePolicy();
    // The hidden bar keeps its space, so the list below does not jump each time work starts or
    // ends.
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    ZeltoAccessibility::identify(m_progress, QStringLiteral("zelto-organization-progress"),
                                 QStringLiteral("Actualizando cajas y operadores"));
    rows->addWidget(m_progress);
    column->addWidget(header);

    m_list = new QWidget(content);
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    column->addStretch(1);

    connect(m_model, &ZeltoOrganizationAdminModel::changed, this, &ZeltoOrganizationAdminView::refresh);
    // The first refresh has to come last, because it writes to the header widgets and the list
    // created above.
    refresh();
}

// Asks for a load on each show event, even when a snapshot is already there, provided writing is
// allowed. The canWrite callback may be unset, so it is tested before it is called.
void ZeltoOrganizationAdminView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_model && m_model->service().canWrite && m_model->service().canWrite())
        m_model->load();
}

// Asks for the first load once it becomes possible, for a pane that was shown while writing was
// not allowed. It does nothing when hidden, busy or already holding a snapshot. A recorded failure
// stops it too, so repeated calls do not keep repeating a request that failed.
void ZeltoOrganizationAdminView::loadWhenFree()
{
    if (!m_model || !isVisible())
        return;
    const auto& state = m_model->state();
    const auto& canWrite = m_model->service().canWrite;
    if (!state.snapshot && !state.busy && !state.failure && canWrite && canWrite())
        m_model->load();
}

void ZeltoOrganizationAdminView::setSection(SectionID section)
{
    m_section = section;
    if (m_model) {
        // Needed when the section is set by code and not by a click. The exclusive group unchecks
        // the previous button. Without a model there are no buttons, and the section is just
        // remembered.
        m_sectionButtons[size_t(section)]->setChecked(true);
        refresh();
    }
}

// Copies the whole model state into the widgets on each call, so it can run at any moment and as
// often as needed. It relies on m_model being set. Checking a pending result requires just an idle
// model, while releasing the change has its own condition in the model.
void ZeltoOrganizationAdminView::refresh()
{
    const auto& state = m_model->state();
    m_refresh->setEnabled(!state.busy);
    m_pendingRow->setVisible(state.pending.has_value());
    m_recover->setEnabled(!state.busy);
    m_release->setEnabled(m_model->canRelease());
    // An open editor shows the failure itself.
    showFailure(m_failure, m_frame ? QString() : state.failure.value_or(QString()));
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    m_progress->setVisible(state.busy);
    // An open editor follows the same state as the header, so its busy mark and its failure change
    // along with the model.
    if (m_frame) {
        m_frame->setBusy(state.busy);
        m_frame->setFailure(state.failure);
    }
    rebuildList();
}

// Replaces the rows when the snapshot or the section differs from what was last shown. Otherwise
// it updates just the enabled state: a change of the busy flag, for instance, leaves the widgets
// and the scroll position of the lists alone.
void ZeltoOrganizationAdminView::rebuildList()
{
    const auto& state = m_model->state();
    if (m_shownSnapshot == state.snapshot && m_shownSection == m_section) {
        updateControls();
        return;
    }
    m_shownSnapshot = state.snapshot;
    m_shownSection = m_section;
    // The outgoing widgets are forgotten before they are discarded, so the updateControls() call
    // below deals just with the new ones.
    m_editButtons.clear();
    m_selectButtons.clear();
    m_rowDelegates.clear();
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discard(widget);
        // takeAt() hands the item over to the caller. Deleting it does not delete the widget it
        // held, which is why that one is discarded separately.
        delete item;
    }
    // Until a first read succeeds there is nothing to list, and the column stays empty.
    if (!state.snapshot)
        return;
    switch (m_section) {
    case SectionID::branches:
        m_listColumn->addWidget(branchesSection());
        break;
    case SectionID::registers:
        m_listColumn->addWidget(registersSection());
        break;
    case SectionID::operators:
        m_listColumn->addWidget(operatorsSection());
        if (!state.snapshot->invitations.empty())
            m_listColumn->addWidget(invitationsSection());
        break;
    }
    // New buttons start enabled, so the current state has to be applied to them straight away.
    updateControls();
}

// Applies two different rules. Creating and editing depend on canEdit(), while choosing a register
// requires just that the model is not busy.
void ZeltoOrganizationAdminView::updateControls()
{
    const bool canEdit = m_model->canEdit();
    for (const auto& edit : m_editButtons)
        if (edit)
            edit->setEnabled(canEdit);
    for (const auto& select : m_selectButtons)
        if (select)
            select->setEnabled(!m_model->state().busy);
    // The buttons inside the operator and invitation lists belong to the delegate and are not
    // widgets, so a change shows after the viewport is repainted. The delegate's parent is its
    // list because rowList() creates it that way. Delegates already in the right state are
    // skipped, which avoids needless repaints.
    for (const auto& delegate : m_rowDelegates)
        if (delegate && delegate->buttonsEnabled() != canEdit) {
            delegate->setButtonsEnabled(canEdit);
            if (auto* list = qobject_cast<QListView*>(delegate->parent()))
                list->viewport()->update();
        }
}

QWidget* ZeltoOrganizationAdminView::branchesSection()
{
    QGroupBox* box = sectionBox(QStringLiteral("Sucursales"), m_list);
    QPushButton* create = button(QStringLiteral("Nueva sucursal"), QStringLiteral("zelto-organization-new-branch"), box);
    m_editButtons.push_back(create);
    connect(create, &QPushButton::clicked, this, [this] { openEditor({Editor::Kind::branch, {}, {}}); });
    box->layout()->addWidget(create);
    for (const auto& branch : m_model->state().snapshot->branches) {
        QStringList parts;
        // Skips values that are missing or empty, so no separator is left hanging: phone 555, an
        // empty street and city Puebla give "555 · Puebla".
        const auto add = [&parts](const std::optional<QString>& value) {
            if (value && !value->isEmpty())
                parts.append(*value);
        };
        add(branch.phone);
        if (branch.address) {
            add(branch.address->street);
            add(branch.address->city);
            add(branch.address->country);
        }
        const QString caption = joined(parts, kSeparator);
        QPushButton* edit = button(QStringLiteral("Editar"), QStringLiteral("zelto-organization-edit-branch-") +
                                                                 branch.documentId,
                                   box, QStringLiteral("Editar sucursal ") + branch.name);
        m_editButtons.push_back(edit);
        // The branch is captured by value, because the snapshot it comes from can be replaced
        // while the button still exists.
        connect(edit, &QPushButton::clicked, this, [this, branch] { openEditor({Editor::Kind::branch, branch, {}}); });
        // With no details at all, the row gets no caption line instead of a blank one.
        box->layout()->addWidget(
            row(box, branch.name, caption.isEmpty() ? QStringList() : QStringList{caption}, edit));
    }
    return box;
}

QWidget* ZeltoOrganizationAdminView::registersSection()
{
    QGroupBox* box = sectionBox(QStringLiteral("Cajas"), m_list);
    QPushButton* create = button(QStringLiteral("Nueva caja"), QStringLiteral("zelto-organization-new-register"), box);
    m_editButtons.push_back(create);
    connect(create, &QPushButton::clicked, this, [this] { openEditor({Editor::Kind::register_, {}, {}}); });
    box->layout()->addWidget(create);
    const auto& registerID = m_model->service().scope.registerID;
    for (const auto& each : m_model->state().snapshot->registers) {
        QWidget* control = nullptr;
        // Three cases: the register in use carries a marker, even if it is inactive; another
        // active one offers a button; another inactive one has no control. With no register in the
        // scope, no row is marked.
        if (registerID && *registerID == each.documentId) {
            QLabel* marker = secondaryLine(QStringLiteral("Seleccionada"), box);
            ZeltoAccessibility::identify(marker, QStringLiteral("zelto-organization-selected-") + each.documentId);
            control = marker;
        } else if (each.active) {
            QPushButton* choose = button(QStringLiteral("Seleccionar"),
                                         QStringLiteral("zelto-organization-select-register-") + each.documentId, box,
                                         QStringLiteral("Seleccionar caja ") + each.name);
            m_selectButtons.push_back(choose);
            connect(choose, &QPushButton::clicked, this, [this, id = each.documentId] { m_model->select(id); });
            control = choose;
        }
        const QString caption = each.code + kSeparator +
                                (each.active ? QStringLiteral("Activa") : QStringLiteral("Inactiva"));
        box->layout()->addWidget(row(box, each.name, {caption}, control));
    }
    return box;
}

// Builds a list whose row model and delegate are its children, so they go when it does. The
// delegate is also recorded in m_rowDelegates, which is how updateControls() reaches its buttons.
QListView* ZeltoOrganizationAdminView::rowList(const QString& name, const QString& title,
                                               std::vector<ZeltoOrganizationRows::Row> rows, QWidget* parent)
{
    auto* list = new QListView(parent);
    ZeltoAccessibility::identify(list, name, title);
    auto* model = new ZeltoOrganizationRows(list);
    model->setRows(std::move(rows));
    auto* delegate = new ZeltoOrganizationRowDelegate(list);
    m_rowDelegates.push_back(delegate);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    // As tall as its rows up to a screenful; longer lists scroll inside.
    int height = 2 * list->frameWidth();
    const QStyleOptionViewItem option;
    // Adding stops once the limit is reached, so a very long list is not measured in full. With a
    // frame of 1 and rows of 64, three rows give 2 + 192 = 194; eight give 514, cut to 460 below.
    for (int row = 0; row < model->rowCount() && height < 460; ++row)
        height += delegate->sizeHint(option, model->index(row)).height();
    list->setFixedHeight(std::min(height, 460));
    return list;
}

QWidget* ZeltoOrganizationAdminView::operatorsSection()
{
    QGroupBox* box = sectionBox(QStringLiteral("Operadores"), m_list);
    QPushButton* invite = button(QStringLiteral("Invitar operador"), QStringLiteral("zelto-organization-invite"), box);
    m_editButtons.push_back(invite);
    connect(invite, &QPushButton::clicked, this, [this] { openEditor({Editor::Kind::operatorAccess, {}, {}}); });
    box->layout()->addWidget(invite);
    const auto& snapshot = *m_model->state().snapshot;
    QHash<QString, QString> names;
    // Maps ids to names for the captions. If an id came twice, the first name would stay.
    for (const auto& branch : snapshot.branches)
        if (!names.contains(branch.documentId))
            names.insert(branch.documentId, branch.name);
    const QString userID = m_model->service().context.user.id;
    std::vector<ZeltoOrganizationRows::Row> rows;
    rows.reserve(snapshot.members.size());
    for (const auto& member : snapshot.members) {
        QStringList parts;
        if (member.user.email)
            parts.append(*member.user.email);
        parts.append(ZeltoConnectedRole::title(member.role));
        if (member.suspended)
            parts.append(QStringLiteral("Suspendido"));
        QStringList captions{joined(parts, kSeparator)};
        QStringList branchNames;
        // A branch that is not in the snapshot is shown by its id, so the operator's scope is
        // still listed in full.
        for (const QString& id : member.scopeBranchDocumentIds)
            branchNames.append(names.value(id, id));
        if (!branchNames.isEmpty())
            captions.append(joined(branchNames, QStringLiteral(", ")));
        // Without "Permisos", the row says why.
        const std::optional<QString> locked = member.lockedBecause(userID);
        if (locked)
            captions.append(*locked);
        // The fourth value is the button text, left empty for a locked operator. The last one is
        // the status text, which invitations fill and operators do not.
        rows.push_back({member.documentId, member.user.displayName, captions,
                        locked ? QString() : QStringLiteral("Permisos"), QString()});
    }
    QListView* list = rowList(QStringLiteral("zelto-organization-operators"), QStringLiteral("Operadores"), std::move(rows), box);
    // The cast holds because rowList() installs this delegate type. The click brings just an id,
    // so the operator is looked up in the current snapshot and the editor opens with its present
    // data. An id that is no longer there opens nothing. Editing is tested again here, at the
    // moment of the click.
    connect(static_cast<ZeltoOrganizationRowDelegate*>(list->itemDelegate()), &ZeltoOrganizationRowDelegate::buttonClicked,
            this, [this](const QString& id) {
                if (!m_model->canEdit() || !m_model->state().snapshot)
                    return;
                for (const auto& member : m_model->state().snapshot->members)
                    if (member.documentId == id) {
                        openEditor({Editor::Kind::operatorAccess, {}, member});
                        return;
                    }
            });
    box->layout()->addWidget(list);
    return box;
}

QWidget* ZeltoOrganizationAdminView::invitationsSection()
{
    QGroupBox* box = sectionBox(QStringLiteral("Invitaciones"), m_list);
    // The time is read once, so all the labels are worked out for the same instant.
    const QDateTime now = m_model->service().now();
    std::vector<ZeltoOrganizationRows::Row> rows;
    for (const auto& invitation : m_model->state().snapshot->invitations) {
        QStringList parts{ZeltoConnectedRole::title(invitation.role)};
        if (invitation.branch)
            parts.append(invitation.branch->name);
        // Invitations have no button: the empty text stands where operators have "Permisos".
        rows.push_back({invitation.documentId, invitation.email, {joined(parts, kSeparator)}, QString(),
                        invitation.label(now)});
    }
    box->layout()->addWidget(rowList(QStringLiteral("zelto-organization-invitations"), QStringLiteral("Invitaciones"), std::move(rows), box));
    return box;
}

// Opens the editor for a branch, a register or an operator; a missing branch or member in the
// request means a new one. While one editor is open, further requests are ignored. The titles are
// chosen first because the frame takes them when it is constructed.
void ZeltoOrganizationAdminView::openEditor(const Editor& editor)
{
    if (m_frame)
        return;
    const auto& state = m_model->state();
    QString title;
    QString submitTitle;
    switch (editor.kind) {
    case Editor::Kind::branch:
        title = ZeltoOrganizationBranchEditor::title(!editor.branch);
        submitTitle = ZeltoOrganizationBranchEditor::submitTitle(!editor.branch);
        break;
    case Editor::Kind::register_:
        title = QStringLiteral("Nueva caja");
        submitTitle = QStringLiteral("Crear caja");
        break;
    case Editor::Kind::operatorAccess:
        title = ZeltoOrganizationOperatorEditor::title(!editor.member);
        submitTitle = ZeltoOrganizationOperatorEditor::submitTitle(!editor.member);
        break;
    }
    auto* frame = new ZeltoOrganizationEditorFrame(title, submitTitle, this);
    frame->setObjectName(QStringLiteral("zelto-organization-editor-") + editor.id());
    // The frame deletes itself on closing, so no code here has to free it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowModality(Qt::WindowModal);
    switch (editor.kind) {
    case Editor::Kind::branch: {
        // The id is copied out because the callback runs long after the editor argument is gone.
        // Whether it is set decides between update and create.
        const std::optional<QString> id =
            editor.branch ? std::optional<QString>(editor.branch->documentId) : std::nullopt;
        new ZeltoOrganizationBranchEditor(
            editor.branch,
            [this, id](ZeltoOrganizationBranchDraft draft) {
                if (id)
                    save({Intent::UpdateBranch{*id, std::move(draft)}});
                else
                    save({Intent::CreateBranch{std::move(draft)}});
            },
            frame);
        break;
    }
    case Editor::Kind::register_:
        // The new register goes to the branch in the service's scope, read when the editor opens.
        new ZeltoOrganizationRegisterEditor(
            m_model->service().scope.branchID,
            [this](ZeltoOrganizationRegisterDraft draft) { save({Intent::CreateRegister{std::move(draft)}}); }, frame);
        break;
    case Editor::Kind::operatorAccess: {
        const std::optional<QString> id =
            editor.member ? std::optional<QString>(editor.member->documentId) : std::nullopt;
        new ZeltoOrganizationOperatorEditor(
            editor.member, state.snapshot ? state.snapshot->branches : std::vector<ZeltoOrganizationBranch>(),
            [this, id](QString email, ZeltoOrganizationOperatorDraft draft) {
                // The e-mail matters just for an invitation; updating an existing operator sends
                // the draft and drops the address.
                if (id)
                    save({Intent::UpdateMember{*id, std::move(draft)}});
                else
                    save({Intent::Invite{std::move(email), std::move(draft)}});
            },
            frame);
        break;
    }
    }
    m_frame = frame;
    frame->setBusy(state.busy);
    frame->setFailure(state.failure);
    // The frame still exists while it emits finished, and refresh() would take it for an open
    // editor and keep the failure out of the header. Queuing the call lets the closing end first.
    connect(frame, &QDialog::finished, this, [this] { QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection); });
    // open() returns at once, unlike exec(), so the refresh below runs with the editor already on
    // screen. With m_frame set, it moves the failure from the header to the editor.
    frame->open();
    refresh();
}

// Sends the intent to the model and closes the editor if the model answers true. On false the
// editor stays open with what the user typed. The frame is noted at the start, so the answer
// closes the editor that asked and not one opened later.
void ZeltoOrganizationAdminView::save(Intent intent)
{
    const QPointer<ZeltoOrganizationAdminView> self(this);
    const QPointer<ZeltoOrganizationEditorFrame> frame(m_frame);
    // The lambda captures nothing on purpose: it is a temporary, and its captures would be gone
    // when the coroutine resumes. Parameters are kept in the coroutine's own frame.
    [](QPointer<ZeltoOrganizationAdminView> self, QPointer<ZeltoOrganizationEditorFrame> frame,
       ZeltoOrganizationAdminModel* model, Intent intent) -> QCoro::Task<> {
        auto saving = model->save(std::move(intent));
        const bool close = co_await saving;
        // The view or the dialog may have been destroyed during the wait; the guarded pointers are
        // then null and nothing is touched.
        if (self && frame && close) {
            // The sheet closes although the change is still settling.
            frame->setBusy(false);
            frame->accept();
        }
    }(self, frame, m_model, std::move(intent));
}

void ZeltoOrganizationAdminView::confirmRelease()
{
    // Allows one question at a time, and none when the model has no change that can be released.
    if (m_confirmation || !m_model->canRelease())
        return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Liberar cambio"),
                                QStringLiteral("Zelto no volverá a enviar este cambio. Libéralo solo si Quembino "
                                               "no lo muestra; si apareciera después, quedaría hecho como si lo "
                                               "hubieras repetido a mano."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* release = box->addButton(QStringLiteral("Liberar cambio"), QMessageBox::DestructiveRole);
    ZeltoAccessibility::identify(release, QStringLiteral("zelto-organization-release-confirm"));
    QPushButton* keep = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Enter picks "Cancelar", so a change is not released by a careless key press.
    box->setDefaultButton(keep);
    // The model is called from the release button's own signal, so cancelling or closing the box
    // leaves the pending change as it was.
    connect(release, &QPushButton::clicked, this, [this] {
        m_model->release(QStringLiteral("Quembino no mostró el cambio diez minutos después de enviarlo; el "
                                        "administrador lo liberó."));
    });
    m_confirmation = box;
    // The box is shown without blocking, so the pane keeps receiving model changes while the
    // question is open.
    box->open();
}
