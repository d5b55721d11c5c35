/*
 * Fills the pickers from the account's state and hands a person's pick back to the account. Each
 * changed signal rebuilds the lists through refresh, and the choose methods also call refresh
 * before they ask the account, so the pickers show its state rather than the click. Register
 * selection is awaited as well, so that its callback runs only once the account holds the
 * requested register.
 */
#include "connected/workspace/ZeltoConnectedDestinationFields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "connected/session/ZeltoConnectedAccount.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoConnectedDestinationFields::ZeltoConnectedDestinationFields(ZeltoConnectedAccount& account,
                                                                 std::function<bool()> canChange,
                                                                 std::function<void()> onRegisterSelected,
                                                                 QWidget* parent)
    : QWidget(parent),
      m_account(account),
      m_canChange(std::move(canChange)),
      m_onRegisterSelected(std::move(onRegisterSelected))
{
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_company = new QComboBox(this);
    ZeltoAccessibility::identify(m_company, QStringLiteral("zelto-connected-company"));
    m_branch = new QComboBox(this);
    ZeltoAccessibility::identify(m_branch, QStringLiteral("zelto-connected-branch"));
    m_register = new QComboBox(this);
    ZeltoAccessibility::identify(m_register, QStringLiteral("zelto-connected-register"));
    m_refreshRegisters = new QPushButton(QStringLiteral("Actualizar cajas"), this);
    m_refreshRegisters->setObjectName(QStringLiteral("zelto-connected-refresh-registers"));
    m_form->addRow(QStringLiteral("Empresa"), m_company);
    m_form->addRow(QStringLiteral("Sucursal"), m_branch);
    m_branchNote = ZeltoOperationWidgets::secondary(QString(), this);
    m_branchNote->setObjectName(QStringLiteral("zelto-connected-branch-note"));
    m_form->addRow(QString(), m_branchNote);
    m_form->addRow(QStringLiteral("Caja"), m_register);
    m_form->addRow(QString(), m_refreshRegisters);

    // Only a person's choice acts, never a refill.
    connect(m_company, &QComboBox::activated, this, &ZeltoConnectedDestinationFields::chooseCompany);
    connect(m_branch, &QComboBox::activated, this, &ZeltoConnectedDestinationFields::chooseBranch);
    connect(m_register, &QComboBox::activated, this, &ZeltoConnectedDestinationFields::chooseRegister);
    connect(m_refreshRegisters, &QPushButton::clicked, this, [this] { m_account.refreshRegisters(); });
    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedDestinationFields::refresh);
    // The changed signal reports later changes only, so the first fill happens here.
    refresh();
}

// Rebuilds all three lists from scratch. Without a context they stay empty and the whole group is
// disabled.
void ZeltoConnectedDestinationFields::refresh()
{
    const auto& state = m_account.state();
    // The blockers keep the pickers' index signals quiet during the rebuild and end with the
    // scope, also on the early return below.
    const QSignalBlocker companyBlocker(m_company);
    const QSignalBlocker branchBlocker(m_branch);
    const QSignalBlocker registerBlocker(m_register);
    m_company->clear();
    m_branch->clear();
    m_register->clear();
    const bool posAccess = state.context && state.context->hasPOSAccess;
    m_form->setRowVisible(m_register, posAccess);
    m_form->setRowVisible(m_refreshRegisters, posAccess);
    if (!state.context) {
        m_form->setRowVisible(m_branchNote, false);
        setEnabled(false);
        return;
    }
    const ZeltoConnectedContext& context = *state.context;

    // The current company is added first and skipped by id in the loop, so it appears once and
    // index 0 is the current one. The branches below follow the same rule, and a missing list
    // counts as empty.
    m_company->addItem(context.tenant.name, context.tenant.tenantId);
    // A company without a primary branch has nowhere to open.
    for (const auto& workspace : context.workspaces.value_or(std::vector<ZeltoConnectedContext::Workspace>{}))
        if (workspace.tenantId != context.tenant.tenantId && !workspace.primaryBranchDocumentId.isEmpty())
            m_company->addItem(workspace.tenantName, workspace.tenantId);
    m_company->setCurrentIndex(0);

    m_branch->addItem(context.branch.name, context.branch.documentId);
    for (const auto& branch : context.branchOptions.value_or(std::vector<ZeltoConnectedContext::Branch>{}))
        if (branch.documentId != context.branch.documentId)
            m_branch->addItem(branch.name, branch.documentId);
    m_branch->setCurrentIndex(0);
    const bool canSwitch = context.canSwitchBranch.value_or(false);
    m_branch->setEnabled(canSwitch);
    // The count includes the current branch, so above 1 means the context named others: two
    // branches give the first text, a single one gives the second.
    if (!canSwitch)
        m_branchNote->setText(m_branch->count() > 1
                                  ? QStringLiteral("Quembino no permite cambiar de sucursal con tu cuenta.")
                                  : QStringLiteral("Quembino no ofrece otra sucursal para tu cuenta."));
    m_form->setRowVisible(m_branchNote, !canSwitch);

    // The placeholder is there only while no register is chosen. Its invalid QVariant is what
    // chooseRegister recognises it by.
    if (posAccess) {
        if (!state.registerID)
            m_register->addItem(QStringLiteral("Seleccionar"), QVariant());
        for (const auto& entry : state.registers)
            m_register->addItem(entry.name, entry.documentId);
        // findData answers -1 when the chosen register is not in the list, and the picker then
        // shows no selection. With no register chosen, 0 is the placeholder.
        const int current = state.registerID ? m_register->findData(*state.registerID) : 0;
        m_register->setCurrentIndex(current);
    }
    // An empty canChange counts as permission.
    setEnabled(!m_account.isBusy() && (!m_canChange || m_canChange()));
}

void ZeltoConnectedDestinationFields::chooseCompany(int row)
{
    // The id is read before refresh, which clears the list and may put another item, or none, at
    // this row.
    const QString tenant = m_company->itemData(row).toString();
    refresh();
    m_account.selectCompany(tenant);
}

void ZeltoConnectedDestinationFields::chooseBranch(int row)
{
    // Read before the rebuild for the same reason as in chooseCompany.
    const QString branch = m_branch->itemData(row).toString();
    refresh();
    m_account.selectBranch(branch);
}

void ZeltoConnectedDestinationFields::chooseRegister(int row)
{
    const QVariant data = m_register->itemData(row);
    // "Seleccionar" chooses nothing.
    if (!data.isValid())
        return;
    // The shown choice follows the account, not the click.
    refresh();
    // The task is not awaited here: a QCoro task starts at once and runs on after its handle is
    // dropped.
    selectRegister(&m_account, data.toString(), m_onRegisterSelected);
}

// Static and fed by value, so nothing after the await touches the pickers, which may be deleted by
// then.
QCoro::Task<> ZeltoConnectedDestinationFields::selectRegister(QPointer<ZeltoConnectedAccount> account,
                                                              QString registerID,
                                                              std::function<void()> onRegisterSelected)
{
    // Used without a null check because the caller passes its live m_account and the body starts
    // right away. After the await the QPointer may have been cleared, hence the test below.
    auto selecting = account->selectRegister(registerID);
    co_await selecting;
    // A refusal or a failure leaves another register, or none, chosen.
    if (!account || account->state().registerID != registerID)
        co_return;
    if (onRegisterSelected)
        onRegisterSelected();
}
