/*
 * Keeps a toolbar button and its menu in step with the store. The menu is rebuilt each time it is
 * about to show, with the role picker first when the store is not free local, then the entries the
 * window adds. Picking a role calls the window's callback and then reads the store again, so the
 * check marks follow what was stored and not what was clicked.
 */
#include "local/ZeltoDemoOperatorProfile.h"

#include <QActionGroup>
#include <QMenu>

#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoAccessibility.h"

ZeltoDemoOperatorProfile::ZeltoDemoOperatorProfile(ZeltoDemoRegister& store, Select select, Actions actions,
                                                   QWidget* parent)
    : QToolButton(parent), m_store(store), m_select(std::move(select)), m_actions(std::move(actions))
{
    // Spoken by the operator's name it shows; the help text says what it is.
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-workspace-mode"));
    setToolTip(QStringLiteral("Perfil del operador"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(QIcon::fromTheme(QStringLiteral("avatar-default")));
    setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("zelto-operator-menu"));
    setMenu(m_menu);
    // The window's entries may depend on its own state: read them afresh.
    connect(m_menu, &QMenu::aboutToShow, this, &ZeltoDemoOperatorProfile::rebuildMenu);
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoDemoOperatorProfile::followStore);
    setText(m_store.cashOperatorName());
    // Fills the menu once now, so it has its entries before it is first opened.
    rebuildMenu();
}

const std::array<ZeltoDemoOperatorRole, 5>& ZeltoDemoOperatorProfile::roles()
{
    static const std::array<ZeltoDemoOperatorRole, 5> all{
        ZeltoDemoOperatorRole::admin, ZeltoDemoOperatorRole::supervisor, ZeltoDemoOperatorRole::accounting,
        ZeltoDemoOperatorRole::sales, ZeltoDemoOperatorRole::staff};
    return all;
}

QString ZeltoDemoOperatorProfile::roleTitle(ZeltoDemoOperatorRole role)
{
    switch (role) {
    case ZeltoDemoOperatorRole::admin:
        return QStringLiteral("Administrador");
    case ZeltoDemoOperatorRole::supervisor:
        return QStringLiteral("Supervisor");
    case ZeltoDemoOperatorRole::accounting:
        return QStringLiteral("Contador");
    case ZeltoDemoOperatorRole::sales:
        return QStringLiteral("Ventas");
    case ZeltoDemoOperatorRole::staff:
        return QStringLiteral("Personal");
    }
    // Reached only by a value outside the five roles, which gets an empty title.
    return {};
}

void ZeltoDemoOperatorProfile::rebuildMenu()
{
    m_menu->clear();
    // Null tells followStore() that there is no picker to update, as in a free local store; a
    // pointer kept from the last build would lead it to entries no longer in this menu.
    m_rolePicker = nullptr;
    if (!m_store.isFreeLocal()) {
        m_rolePicker = m_menu->addMenu(QStringLiteral("Rol de demostración"));
        m_rolePicker->setObjectName(QStringLiteral("zelto-demo-operator-role"));
        m_rolePicker->menuAction()->setObjectName(QStringLiteral("zelto-demo-operator-role"));
        auto* group = new QActionGroup(m_rolePicker);
        group->setExclusive(true);
        for (const ZeltoDemoOperatorRole role : roles()) {
            QAction* entry = m_rolePicker->addAction(roleTitle(role));
            entry->setCheckable(true);
            entry->setData(int(role));
            group->addAction(entry);
            // triggered comes from the user's choice, while setChecked() in followStore() does not
            // emit it, so restoring the marks cannot call m_select again.
            connect(entry, &QAction::triggered, this, [this, role] {
                if (m_select)
                    m_select(role);
                // After a refusal the picker goes back to the stored role.
                followStore();
            });
        }
        m_menu->addSeparator();
    }
    if (m_actions)
        m_actions(m_menu);
    // Rebuilt entries start unchecked, so the stored role is marked once they exist.
    followStore();
}

void ZeltoDemoOperatorProfile::followStore()
{
    setText(m_store.cashOperatorName());
    if (!m_rolePicker)
        return;
    const ZeltoDemoOperatorRole stored = m_store.demoOperatorRole();
    // If supervisor is stored and a click on accounting is refused, accounting is already checked;
    // this pass checks supervisor again and unchecks accounting.
    for (QAction* entry : m_rolePicker->actions())
        entry->setChecked(ZeltoDemoOperatorRole(entry->data().toInt()) == stored);
}
