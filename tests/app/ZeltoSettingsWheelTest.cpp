/*
 * Turns the mouse wheel over the value-holding controls of the settings panes, the classification
 * editor and the mixed checkout, and expects no value to change. A shared helper opens the
 * sections of a settings window through their row buttons and gathers the controls it turned as
 * "section:name". The tests then look for particular names in what was turned, since an empty list
 * would also show no changes. The local fixture starts the whole program on a settings store kept
 * in memory, while the connected one builds the settings window directly from an account, a clock
 * and a camera status.
 */
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "app/ZeltoWindow.h"
#include "connected/session/AccountTestFixture.h"
#include "local/ZeltoCheckoutView.h"
#include "local/settings/ZeltoLocalClassificationEditorView.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeCameraStatus.h"
#include "support/WheelCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Mode = ZeltoSettingsMode;
using Section = ZeltoSettingsSection;

// Opens every section of the window by its row and turns the wheel over
// each control of its pane that holds a value: nothing may change, and a
// pane with room to scroll scrolls. The controls turned over, by section.
QStringList turnOverEveryPane(ZeltoSettingsWorkspace& window)
{
    QStringList turned;
    for (const Section section : window.sections()) {
        const std::string raw(rawValue(section));
        SCOPED_TRACE(raw);
        auto* row = window.findChild<QAbstractButton*>(QString::fromStdString("zelto-settings-section-" + raw));
        // A section whose row is missing or hidden is passed over without a failure and adds
        // nothing to the list, so a caller that needs a section has to look for one of its
        // controls in the result.
        if (!row || !row->isVisibleTo(&window))
            continue;
        row->click();
        // Gives the event loop a turn, so that work posted by the click runs before the pane is
        // examined.
        QTest::qWait(0);
        EXPECT_EQ(window.currentSection(), section);
        const WheelCheck::Outcome outcome = WheelCheck::turnOver(window);
        // The names are joined into one string so that a failure prints the controls that changed,
        // one to a line, and not only that there were some.
        EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
        EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
        for (const QString& name : outcome.turned)
            turned << QString::fromStdString(raw) + QLatin1Char(':') + name;
    }
    return turned;
}

// The program as a new user starts it, on the seeded demonstration.
class SettingsWheelLocalTest : public ::testing::Test {
protected:
    // The store and the opener are handed to the program in SetUp and are declared before it, so
    // they outlive it.
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    std::unique_ptr<Quembino_ZeltoApp> app;

    void SetUp() override
    {
        app = std::make_unique<Quembino_ZeltoApp>(defaults, QStringList{QStringLiteral("zelto")}, opener.opener());
        app->mainWindow().show();
        drainEvents();
        // The tests start from the register window, and registerWindow() dereferences what it
        // finds without a check, so a start on another screen stops here.
        ASSERT_EQ(app->mainWindow().content().screen(), ContentView::Screen::registerWindow);
    }
    void TearDown() override
    {
        // The program goes while its store and opener still exist, and the events it leaves behind
        // are run before the next test starts.
        app.reset();
        drainEvents();
    }
    ZeltoWindow& registerWindow() const { return *findNamed<ZeltoWindow>(app->mainWindow(), "zelto-local-window"); }
    // A failed ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded and the caller goes on with its next line.
    static void click(const QObject& root, const char* name)
    {
        auto* button = findNamed<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        drainEvents();
    }
    static void expectNothingChanged(const WheelCheck::Outcome& outcome)
    {
        EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
        EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
    }
};

class SettingsWheelConnectedTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeClock clock;
    FakeCameraStatus cameras;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        // The window was built with pointers to the account, the clock and the cameras, so it is
        // destroyed before the base class takes down its share of the fixture.
        window.reset();
        AccountTest::TearDown();
    }
};

}  // namespace

// Every pane of the settings window, the catalog's classification editor
// and the register's mixed payment, each scrolled over its pickers.
TEST_F(SettingsWheelLocalTest, TheWheelOverThePanesAndSheetsOfTheOfflineRegisterChangesNothing)
{
    click(registerWindow(), "zelto-pos-settings");
    ZeltoSettingsWorkspace& settings = app->settingsWindow();
    ASSERT_TRUE(settings.isVisible());
    const QStringList turned = turnOverEveryPane(settings);
    EXPECT_TRUE(turned.contains("printing:zelto-printer-route")) << turned.join(u' ').toStdString();

    // The helper leaves the window on the last section it opened, so the catalog is chosen again
    // before its pane is used.
    click(settings, "zelto-settings-section-catalog");
    QWidget& catalog = *settings.pane(Section::catalog);
    // A subcategory's editor, the one with a picker: its category.
    QToolButton* actions = nullptr;
    for (QToolButton* button : catalog.findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Acciones de Bebidas"))
            actions = button;
    ASSERT_NE(actions, nullptr);
    // The action is triggered straight from the menu's list, so no popup has to be opened and
    // closed.
    for (QAction* action : actions->menu()->actions())
        if (action->text() == QStringLiteral("Nueva subcategoría"))
            action->trigger();
    drainEvents();
    auto* classifications = findNamed<ZeltoLocalClassificationSettings>(catalog, "zelto-local-classifications");
    ASSERT_NE(classifications->editorView(), nullptr);
    WheelCheck::Outcome outcome = WheelCheck::turnOver(*classifications->editorView());
    // Equality, not mere containment: the parent picker must be the one control of this editor
    // that the wheel was turned over.
    EXPECT_EQ(outcome.turned, QStringList{"zelto-local-classification-parent"});
    expectNothingChanged(outcome);
    settings.hide();

    ZeltoDemoRegister& store = *app->mainWindow().content().demoRegister();
    store.add(QStringLiteral("agua-600"), 1);
    drainEvents();
    click(registerWindow(), "open-checkout");
    auto* checkout = qobject_cast<ZeltoCheckoutView*>(registerWindow().presentedSheet());
    ASSERT_NE(checkout, nullptr);
    click(*checkout, "checkout-method-mixed");
    outcome = WheelCheck::turnOver(*checkout);
    EXPECT_FALSE(outcome.turned.filter("tender").isEmpty()) << outcome.turned.join(u' ').toStdString();
    expectNothingChanged(outcome);
}

TEST_F(SettingsWheelConnectedTest, TheWheelOverEveryPaneOfTheConnectedEditionChangesNothing)
{
    ready();
    ZeltoSettingsWorkspace::Actions actions;
    actions.account = account.get();
    actions.clock = &clock;
    actions.camera = &cameras;
    window = std::make_unique<ZeltoSettingsWorkspace>(Mode::connected, navigation, std::move(actions));
    // The size settles how much of a pane fits, and with it whether the pane has room to scroll.
    window->resize(1024, 700);
    window->show();
    QTest::qWait(0);
    const QStringList turned = turnOverEveryPane(*window);
    for (const char* name : {"account:zelto-connected-company", "account:zelto-connected-register",
                             "sales:zelto-operation-section", "sales:zelto-terminal-provider"})
        EXPECT_TRUE(turned.contains(QString::fromLatin1(name))) << name;
}
