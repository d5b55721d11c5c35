/*
 * Serves both the invitation of an operator and the permissions of a member, with one draft as the
 * state behind the widgets. The role decides which branch control is shown: check boxes for a
 * supervisor, a single choice for sales. Both write the same branch list in the draft, and
 * showDraft() brings them back in line with it when the role or the single choice changes. After
 * each edit, valid() tells the sheet whether it may submit.
 */
#include "admin/organization/screen/ZeltoOrganizationOperatorEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using Role = ZeltoOrganizationOperatorRole;

QString ZeltoOrganizationOperatorEditor::title(bool inviting)
{
    return inviting ? QStringLiteral("Invitar operador") : QStringLiteral("Permisos del operador");
}

QString ZeltoOrganizationOperatorEditor::submitTitle(bool inviting)
{
    return inviting ? QStringLiteral("Enviar invitación") : QStringLiteral("Guardar permisos");
}

// The scope list wins over the member's single branch; with neither, no branch is chosen. The
// suspension box starts ticked only if every access is suspended: with one of two suspended it
// starts clear, although permissionLocked() already locks the role and branches.
ZeltoOrganizationOperatorDraft ZeltoOrganizationOperatorEditor::initialDraft(
    const std::optional<ZeltoOrganizationMember>& member)
{
    ZeltoOrganizationOperatorDraft draft;
    if (!member)
        return draft;
    // A role name that matches no known role starts as sales.
    draft.role = ZeltoOrganizationOperatorRoles::named(member->role).value_or(Role::sales);
    if (!member->scopeBranchDocumentIds.isEmpty())
        draft.branchIDs = member->scopeBranchDocumentIds;
    else if (member->branch)
        draft.branchIDs = {member->branch->documentId};
    const auto& access = member->accessMemberships;
    draft.suspended = std::all_of(access.begin(), access.end(), [](const auto& a) { return a.suspended; });
    return draft;
}

// The draft is built from m_member, not from the parameter that was just moved from. That works
// because m_member is declared before m_draft in the class and so is initialised first.
ZeltoOrganizationOperatorEditor::ZeltoOrganizationOperatorEditor(std::optional<ZeltoOrganizationMember> member,
                                                                 std::vector<ZeltoOrganizationBranch> branches,
                                                                 Submit submit, ZeltoOrganizationEditorFrame* frame)
    : m_member(std::move(member)), m_branches(std::move(branches)), m_draft(initialDraft(m_member)), m_frame(frame)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* first = new QGroupBox(this);
    auto* form = new QFormLayout(first);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    if (m_member) {
        auto* name = new QLabel(m_member->user.displayName, first);
        name->setWordWrap(true);
        ZeltoAccessibility::identify(name, QStringLiteral("zelto-organization-operator-name"));
        form->addRow(name);
    } else {
        auto* email = new QLineEdit(first);
        ZeltoAccessibility::identify(email, QStringLiteral("zelto-organization-operator-email"),
                                     QStringLiteral("Correo del operador"));
        connect(email, &QLineEdit::textEdited, this, [this](const QString& typed) {
            // Written only by this field, which exists for an invitation alone; for a member
            // m_email stays empty.
            m_email = typed;
            m_frame->setValid(valid());
        });
        form->addRow(QStringLiteral("Correo del operador"), email);
    }
    m_role = new QComboBox(first);
    ZeltoAccessibility::identify(m_role, QStringLiteral("zelto-organization-operator-role"), QStringLiteral("Rol"));
    // The lines below take index 0 for sales and 1 for supervisor, so allCases has to list the
    // roles in that order.
    for (const Role role : ZeltoOrganizationOperatorRoles::allCases)
        m_role->addItem(ZeltoOrganizationOperatorRoles::rawValue(role));
    m_role->setCurrentIndex(m_draft.role == Role::sales ? 0 : 1);
    // Connected only after the items and the index are set. Adding the first item already selects
    // index 0; with the signal connected, that would turn a supervisor's draft to sales and call
    // showDraft() before the branch widgets exist.
    connect(m_role, &QComboBox::currentIndexChanged, this,
            [this](int index) { setRole(index == 0 ? Role::sales : Role::supervisor); });
    form->addRow(QStringLiteral("Rol"), m_role);
    column->addWidget(first);

    m_branchBox = new QGroupBox(this);
    auto* branchColumn = new QVBoxLayout(m_branchBox);
    m_switches = new QWidget(m_branchBox);
    auto* switches = new QVBoxLayout(m_switches);
    switches->setContentsMargins(0, 0, 0, 0);
    for (const auto& branch : m_branches) {
        auto* on = new QCheckBox(branch.name, m_switches);
        ZeltoAccessibility::identify(on, QStringLiteral("zelto-organization-operator-branch-") + branch.documentId,
                                     branch.name);
        // The id is captured by value, since the loop variable is gone when the box is toggled.
        connect(on, &QCheckBox::toggled, this, [this, id = branch.documentId](bool checked) { setBranch(id, checked); });
        switches->addWidget(on);
        // Kept in the same order as m_branches: showDraft() pairs the two by index.
        m_branchSwitches.push_back(on);
    }
    branchColumn->addWidget(m_switches);
    m_singleRow = new QWidget(m_branchBox);
    auto* singleRow = new QFormLayout(m_singleRow);
    singleRow->setContentsMargins(0, 0, 0, 0);
    singleRow->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_single = new QComboBox(m_singleRow);
    ZeltoAccessibility::identify(m_single, QStringLiteral("zelto-organization-operator-branch"),
                                 QStringLiteral("Sucursal"));
    // The entry for no branch: its empty id makes the handler below clear the list.
    m_single->addItem(QStringLiteral("Seleccionar"), QString());
    for (const auto& branch : m_branches)
        m_single->addItem(branch.name, branch.documentId);
    // activated comes only from a choice by the user, so the setCurrentIndex() in showDraft() does
    // not lead back here. The choice replaces the whole list and is not added to it.
    connect(m_single, &QComboBox::activated, this, [this](int index) {
        const QString id = m_single->itemData(index).toString();
        m_draft.branchIDs = id.isEmpty() ? QStringList() : QStringList{id};
        showDraft();
    });
    singleRow->addRow(QStringLiteral("Sucursal"), m_single);
    branchColumn->addWidget(m_singleRow);
    column->addWidget(m_branchBox);

    if (m_member) {
        auto* box = new QGroupBox(this);
        auto* suspension = new QVBoxLayout(box);
        m_suspended = new QCheckBox(QStringLiteral("Suspender acceso del operador"), box);
        ZeltoAccessibility::identify(m_suspended, QStringLiteral("zelto-organization-operator-suspended"));
        // Set before connecting, so opening the editor does not count as a change to the draft.
        m_suspended->setChecked(m_draft.suspended.value_or(false));
        connect(m_suspended, &QCheckBox::toggled, this, [this](bool checked) {
            m_draft.suspended = checked;
            m_frame->setValid(valid());
        });
        suspension->addWidget(m_suspended);
        suspension->addWidget(ZeltoOperationWidgets::secondary(
            QStringLiteral("Guarda los permisos y la suspensión por separado. Reactiva al operador antes de cambiar "
                           "sus sucursales."),
            box));
        column->addWidget(box);
    }
    column->addStretch(1);

    // Worked out once, from the member as it was loaded: clearing the suspension box does not
    // unlock the role or branches in this form. The suspension box sits in a group of its own, so
    // it stays usable while they are locked.
    const bool locked = permissionLocked();
    m_role->setEnabled(!locked);
    m_branchBox->setEnabled(!locked);
    frame->setWindowTitle(title(!m_member));
    frame->setFields(this);
    // Needs the branch widgets built above. It also gives the sheet its first verdict on the
    // draft.
    showDraft();
    connect(frame, &ZeltoOrganizationEditorFrame::submitted, this,
            [this, submit = std::move(submit)] { submit(m_member ? QString() : m_email, m_draft); });
}

// Both checks report by throwing. The e-mail is checked for an invitation only, as a member's
// editor has no field for it.
bool ZeltoOrganizationOperatorEditor::valid() const
{
    try {
        m_draft.validated();
        if (!m_member)
            ZeltoOrganizationOperatorDraft::validatedEmail(m_email);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// One suspended access is enough to lock, while initialDraft() needs all of them to tick the
// suspension box. An invitation is never locked.
bool ZeltoOrganizationOperatorEditor::permissionLocked() const
{
    if (!m_member)
        return false;
    const auto& access = m_member->accessMemberships;
    return std::any_of(access.begin(), access.end(), [](const auto& a) { return a.suspended; });
}

void ZeltoOrganizationOperatorEditor::setRole(ZeltoOrganizationOperatorRole role)
{
    if (role == m_draft.role)
        return;
    m_draft.role = role;
    // Sales holds one branch, so the first is kept: [b2, b1] becomes [b2]. Going back to
    // supervisor does not bring b1 back.
    if (role == Role::sales && m_draft.branchIDs.size() > 1)
        m_draft.branchIDs = {m_draft.branchIDs.front()};
    showDraft();
}

// Keeps ids free of duplicates and in the order they were ticked; the first one is what setRole()
// keeps for sales. The box already shows its new state, so only the verdict is renewed.
void ZeltoOrganizationOperatorEditor::setBranch(const QString& id, bool on)
{
    if (on && !m_draft.branchIDs.contains(id))
        m_draft.branchIDs.append(id);
    if (!on)
        m_draft.branchIDs.removeAll(id);
    m_frame->setValid(valid());
}

// Copies the draft into the branch widgets and never the other way round. The role box is left
// alone, since its own change is what leads here through setRole().
void ZeltoOrganizationOperatorEditor::showDraft()
{
    const bool supervisor = m_draft.role == Role::supervisor;
    m_branchBox->setTitle(supervisor ? QStringLiteral("Sucursales autorizadas") : QStringLiteral("Sucursal autorizada"));
    m_switches->setVisible(supervisor);
    m_singleRow->setVisible(!supervisor);
    for (size_t index = 0; index < m_branches.size(); ++index) {
        // Without the blocker, each box that changes would run setBranch() and a validation of its
        // own in the middle of the update.
        const QSignalBlocker quiet(m_branchSwitches[index]);
        m_branchSwitches[index]->setChecked(m_draft.branchIDs.contains(m_branches[index].documentId));
    }
    const QString first = m_draft.branchIDs.isEmpty() ? QString() : m_draft.branchIDs.front();
    const int shown = m_single->findData(first);
    // No branch, or one that is not in the list, shows "Seleccionar". This changes only what is
    // displayed: the draft keeps its ids.
    m_single->setCurrentIndex(shown < 0 ? 0 : shown);
    m_frame->setValid(valid());
}
