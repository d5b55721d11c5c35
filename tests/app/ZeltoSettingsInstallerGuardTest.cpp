/*
 * Checks when the settings window lets a downloaded update go to the installer, by changing what
 * is under way and asking canOpenInstaller() again. In the connected test one window serves every
 * case of a table, so its answer has to follow the account, the navigation's scope lock and the
 * printer flag as they stand at the call. The local test starts the whole application and empties
 * its sample order between two questions.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeCameraStatus.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

// Whether "Este equipo" may hand a downloaded update to the installer, over
// the real account against the loopback service.
class SettingsInstallerGuardTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeClock clock;
    FakeCameraStatus cameras;
    bool printerBusy = false;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        // The window was given a bare pointer to the account, so it is destroyed before the base
        // fixture's teardown runs.
        window.reset();
        AccountTest::TearDown();
    }
    void openWindow(ZeltoSettingsMode mode)
    {
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        actions.camera = &cameras;
        // The flag is read through the fixture at each call, so a test can flip printerBusy after
        // the window is built.
        actions.printerBusy = [this] { return printerBusy; };
        window = std::make_unique<ZeltoSettingsWorkspace>(mode, navigation, std::move(actions));
    }
};

TEST_F(SettingsInstallerGuardTest, AnythingUnderWayKeepsTheInstallerClosed)
{
    struct Case {
        const char* name;
        bool accountBusy;
        bool orderOpen;
        bool printing;
        bool allowed;
    };
    const Case cases[] = {
        {"nothing under way", false, false, false, true},
        {"the account runs an action", true, false, false, false},
        {"an order holds the register's scope", false, true, false, false},
        {"the printer sends a ticket", false, false, true, false},
    };
    ready();
    openWindow(ZeltoSettingsMode::connected);
    const ZeltoConnectedScope where = scope();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three states are set on every pass, so none carries over: the order case, for
        // example, also clears the busy account left by the case before it.
        account->setPOSWriting(c.accountBusy);
        navigation.setScopeLocked(c.orderOpen, where);
        printerBusy = c.printing;
        EXPECT_EQ(window->canOpenInstaller(), c.allowed);
    }
    // An order open in another register's scope does not hold this one.
    account->setPOSWriting(false);
    printerBusy = false;
    // The copy differs from this register's scope in registerID alone. The lock is on, so the
    // comparison of scopes decides the answer.
    ZeltoConnectedScope elsewhere = where;
    elsewhere.registerID = QStringLiteral("otra-caja");
    navigation.setScopeLocked(true, elsewhere);
    EXPECT_TRUE(window->canOpenInstaller());
}

// The local register's order: any line in it keeps the installer closed.
TEST(SettingsInstallerGuardLocalTest, ALocalOrderWithLinesKeepsTheInstallerClosed)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    auto app = std::make_unique<Quembino_ZeltoApp>(defaults, QStringList{QStringLiteral("zelto")}, opener.opener());
    app->mainWindow().show();
    drainEvents();
    ZeltoDemoRegister& store = *app->mainWindow().content().demoRegister();
    ASSERT_FALSE(store.state().order.lines.empty()) << "the demonstration starts with its sample order";
    EXPECT_FALSE(app->settingsWindow().canOpenInstaller());
    store.clearOrder();
    drainEvents();
    EXPECT_TRUE(app->settingsWindow().canOpenInstaller());
    // store refers into the application's main window and must not be used after this reset.
    app.reset();
    drainEvents();
}

}  // namespace
