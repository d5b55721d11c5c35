/*
 * Checks the operator button and its menu in both kinds of store: the demonstration, which offers
 * a choice of role, and the free local one, which does not. The fixture wires the profile to the
 * store through two callbacks, one that applies a chosen role and one that adds the window's own
 * menu entry. The tests trigger menu actions and then compare the ticks and the button text with
 * what the store holds, including when it refuses the change.
 */
#include <QMenu>

#include "local/ZeltoDemoOperatorProfile.h"
#include "local/engine/LocalTestSupport.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

class OperatorProfileTest : public LocalTest::Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoDemoOperatorProfile> profile;
    std::optional<QString> alert;

    // The profile as the window builds it: the role goes through `perform`,
    // and the window adds its own entry.
    void open(bool freeLocal)
    {
        // The same business is opened either way; the flag picks the kind of store, and with it
        // whether the menu has a role picker.
        store = freeLocal ? openFree(business(true)) : openDemo(business());
        profile = std::make_unique<ZeltoDemoOperatorProfile>(
            *store,
            [this](ZeltoDemoOperatorRole role) {
                // A refusal ends here as text in `alert`, so the profile gets no exception and has
                // to find out from the store which role still holds.
                try {
                    store->changeDemoOperator(role);
                } catch (const ZeltoError& error) {
                    alert = error.description();
                }
            },
            [](QMenu* menu) { menu->addAction(QStringLiteral("Abrir Zelto Ondravel · Gratis")); });
    }

    // Null when the menu has no picker, as in the free local store. role() and checkedRoles() use
    // the result unchecked, so they are for the demonstration only.
    QMenu* rolePicker() const { return profile->menu()->findChild<QMenu*>(QStringLiteral("zelto-demo-operator-role")); }
    QAction* role(const QString& title) const
    {
        for (QAction* entry : rolePicker()->actions())
            if (entry->text() == title)
                return entry;
        return nullptr;
    }
    // Returns a list so that two ticked roles, or none, would fail a comparison with the single
    // expected title.
    QStringList checkedRoles() const
    {
        QStringList checked;
        for (QAction* entry : rolePicker()->actions())
            if (entry->isChecked())
                checked << entry->text();
        return checked;
    }
};

TEST_F(OperatorProfileTest, DemonstrationWithoutStoredRoleShowsTheAdministrator)
{
    open(false);
    EXPECT_EQ(profile->objectName(), QStringLiteral("zelto-workspace-mode"));
    EXPECT_EQ(profile->toolTip(), QStringLiteral("Perfil del operador"));
    EXPECT_EQ(profile->text(), store->cashOperatorName());
    ASSERT_NE(rolePicker(), nullptr);
    QStringList titles;
    for (QAction* entry : rolePicker()->actions())
        titles << entry->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Administrador"), QStringLiteral("Supervisor"),
                                   QStringLiteral("Contador"), QStringLiteral("Ventas"), QStringLiteral("Personal")}));
    EXPECT_EQ(checkedRoles(), QStringList{QStringLiteral("Administrador")});
    // The picker, a divider, then the window's entry.
    const QList<QAction*> entries = profile->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Abrir Zelto Ondravel · Gratis"));
}

TEST_F(OperatorProfileTest, ChoosingARoleStoresItAndTheButtonShowsItsOperator)
{
    open(false);
    const QString administrator = profile->text();
    role(QStringLiteral("Personal"))->trigger();

    EXPECT_EQ(store->state().demoOperatorRole, ZeltoDemoOperatorRole::staff);
    EXPECT_EQ(checkedRoles(), QStringList{QStringLiteral("Personal")});
    EXPECT_EQ(profile->text(), store->cashOperatorName());
    // Comparing with the store's name alone would also pass if the name never changed, so it must
    // differ from the administrator's too.
    EXPECT_NE(profile->text(), administrator);
    EXPECT_FALSE(alert.has_value());
}

TEST_F(OperatorProfileTest, RefusedRoleChangeKeepsShowingTheStoredRole)
{
    open(false);
    // Another instance wrote first: every change of this store now fails.
    ZeltoDemoState other = store->state();
    // The copy is saved one revision ahead, against the revision this store still holds. The
    // repository has then moved on while the store has not, which makes its next change fail.
    other.revision += 1;
    other.demoOperatorRole = ZeltoDemoOperatorRole::sales;
    demoRepository().save(other, store->state().revision);

    role(QStringLiteral("Supervisor"))->trigger();

    ASSERT_TRUE(alert.has_value());
    // The tick stays on the role this store holds, neither the Supervisor just chosen nor the
    // sales role written by the other instance.
    EXPECT_EQ(checkedRoles(), QStringList{QStringLiteral("Administrador")});
}

TEST_F(OperatorProfileTest, FreeLocalMenuHasOnlyTheWindowEntriesAndTheOwnerName)
{
    open(true);
    EXPECT_EQ(rolePicker(), nullptr);
    const QList<QAction*> entries = profile->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Abrir Zelto Ondravel · Gratis"));
    // Without roles the button carries the owner's name.
    EXPECT_EQ(profile->text(), QStringLiteral("Lucía Robles"));
}

}  // namespace
