/*
 * Opens the real settings window over a test account and a fake service, works it through widgets
 * looked up by name, and checks what mode, sign-in, order lock and busy flag leave visible,
 * enabled or reachable. The fixture owns the window and logs mode changes and register window
 * requests into one list, so their order can be compared. Several tests walk a table with a fresh
 * window for each row, while the account and navigation live on from row to row. A test that
 * starts signed in calls ready() before it opens a window, and a role is set before that.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/settings/ZeltoAccountSettingsPane.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeCameraStatus.h"
#include "support/LayoutCheck.h"
#include "support/WheelCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Mode = ZeltoSettingsMode;
using Section = ZeltoSettingsSection;

// "Cuenta y sucursal" and the sections around it, over the real account
// and the loopback service over TLS.
class SettingsAccountTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeClock clock;
    FakeCameraStatus cameras;
    std::unique_ptr<ZeltoSettingsWorkspace> window;
    // What reached the program and the register window, in order.
    QStringList events;

    // The window holds bare pointers to the account, the clock and the cameras, so it goes before
    // the base class takes down its own part.
    void TearDown() override
    {
        window.reset();
        AccountTest::TearDown();
    }
    // Edits a copy of the fake's user and writes it back, since changing the copy alone would not
    // reach the fake. The context must already hold a user, as the result of find() is
    // dereferenced at once. Call it before ready(), so that the account signs in with this role.
    void setRole(const QString& role)
    {
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
    }
    void openWindow(Mode mode)
    {
        // Drops the former window first; otherwise it would still be alive, on the same navigation
        // and account, while the new one is being built.
        window.reset();
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        actions.camera = &cameras;
        // The mode is logged as its integer, the same form in which the expected lists are built
        // with int(c.to).
        actions.onModeChange = [this](Mode mode) { events << QStringLiteral("mode %1").arg(int(mode)); };
        actions.showRegisterWindow = [this] { events << QStringLiteral("register window shown"); };
        window = std::make_unique<ZeltoSettingsWorkspace>(mode, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        // One turn of the event loop, so that what the show has posted is handled before a test
        // looks at the window.
        QTest::qWait(0);
    }
    // Gives null when no child has both the name and the type T. Callers that use the result
    // directly rely on the widget being there; shows() is the one to ask when it may be absent.
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    bool shows(const char* name) const
    {
        // Visibility is asked relative to the window, so a hidden parent inside it counts but the
        // state of the window itself does not. A widget that was never built counts as not shown.
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(window.get());
    }
    // Changes the section by a direct call rather than through its button, then lets the event
    // loop turn once so that the pane is in place for the checks.
    void pick(Section section)
    {
        window->setSection(section);
        QTest::qWait(0);
    }
    QString header() const { return find<QLabel>("zelto-settings-header")->text(); }
};

// Each row sets the three inputs on the shared account and navigation, opens a window, and reads
// back two lists: the controls on show, and those of them that can be used.
TEST_F(SettingsAccountTest, ThePaneShowsWhatModeAccountOrderAndBusyAllow)
{
    struct Case {
        const char* name;
        Mode mode;
        bool signedIn;
        bool orderOpen;
        bool busy;
        QStringList shown;
        QStringList enabled;
    };
    // The order matters: the lists read from the window follow this one and are compared as lists,
    // so the expected names in each row must stand in this order too.
    const QStringList controls{"zelto-settings-account-quembino",   "zelto-connected-company",
                               "zelto-settings-account-lock-note",  "zelto-settings-account-sign-out",
                               "zelto-settings-connect-hint-open",  "zelto-settings-connect-hint-text",
                               "zelto-settings-account-open-connected", "zelto-settings-account-open-local",
                               "zelto-settings-account-open-demonstration"};
    const QStringList signedInShown{"zelto-settings-account-quembino", "zelto-connected-company",
                                    "zelto-settings-account-sign-out", "zelto-settings-account-open-local",
                                    "zelto-settings-account-open-demonstration"};
    // The signed-in controls plus the lock note, which an open order brings in. The controls
    // themselves stay on show and are only disabled, hence the empty enabled list in that row.
    const QStringList lockedShown{"zelto-settings-account-quembino",  "zelto-connected-company",
                                  "zelto-settings-account-lock-note", "zelto-settings-account-sign-out",
                                  "zelto-settings-account-open-local", "zelto-settings-account-open-demonstration"};
    // Shown and enabled can differ by a single button. In free local with an order open, both mode
    // buttons are visible but only the one to the connected account is enabled; without the order,
    // both are.
    const Case cases[] = {
        {"connected, signed in", Mode::connected, true, false, false, signedInShown,
         {"zelto-connected-company", "zelto-settings-account-sign-out", "zelto-settings-account-open-local",
          "zelto-settings-account-open-demonstration"}},
        {"connected, an order open: the note, and nothing that leaves", Mode::connected, true, true, false, lockedShown,
         {}},
        {"connected, the account busy", Mode::connected, true, false, true, signedInShown, {}},
        {"connected, nobody signed in", Mode::connected, false, false, false,
         {"zelto-settings-connect-hint-open", "zelto-settings-account-open-local",
          "zelto-settings-account-open-demonstration"},
         {"zelto-settings-connect-hint-open", "zelto-settings-account-open-local",
          "zelto-settings-account-open-demonstration"}},
        {"free local", Mode::local, true, false, false,
         {"zelto-settings-account-open-connected", "zelto-settings-account-open-demonstration"},
         {"zelto-settings-account-open-connected", "zelto-settings-account-open-demonstration"}},
        {"free local, an order open in the account's register", Mode::local, true, true, false,
         {"zelto-settings-account-open-connected", "zelto-settings-account-open-demonstration"},
         {"zelto-settings-account-open-connected"}},
        {"demonstration: the hint alone opens the account", Mode::demonstration, true, false, false,
         {"zelto-settings-connect-hint-open", "zelto-settings-account-open-local"},
         {"zelto-settings-connect-hint-open", "zelto-settings-account-open-local"}},
        {"demonstration, the account busy", Mode::demonstration, true, false, true,
         {"zelto-settings-connect-hint-open", "zelto-settings-account-open-local"},
         {"zelto-settings-connect-hint-open"}},
    };
    ready();
    // A copy kept from the signed-in state, because rows with nobody signed in clear the context
    // and later rows need it back.
    const auto context = account->state().context;
    // Taken while the account is signed in. The navigation is locked and unlocked for this same
    // scope in every row.
    const ZeltoConnectedScope where = scope();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account->setContext(c.signedIn ? context : std::nullopt);
        navigation.setScopeLocked(c.orderOpen, where);
        account->setPOSWriting(c.busy);
        // The pane follows the change of any of the three while it shows.
        openWindow(c.mode);
        // Passes through the opposite value and returns to the row's own with the pane open. A
        // pane that followed only one of the two changes would end with the wrong buttons enabled:
        // in a busy row they must come on and then go off again.
        account->setPOSWriting(!c.busy);
        account->setPOSWriting(c.busy);
        EXPECT_EQ(window->currentSection(), Section::account);
        EXPECT_EQ(header(), QStringLiteral("Cuenta y sucursal"));
        QStringList shown;
        QStringList enabled;
        for (const QString& control : controls) {
            QWidget* widget = window->findChild<QWidget*>(control);
            if (widget && widget->isVisibleTo(window.get())) {
                shown << control;
                // A label is normally an enabled widget too, so only buttons and the company
                // picker are counted. That is why the "zelto-settings-account-quembino" entry is
                // in the shown list of a signed-in row but never in the enabled one.
                if (qobject_cast<QAbstractButton*>(widget) || control == "zelto-connected-company")
                    if (widget->isEnabled())
                        enabled << control;
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabled, c.enabled);
        // Counts over the whole window, because the hint and the workspace part each have a button
        // leading to the account. None at all is allowed, as the signed-in connected rows expect
        // neither of them.
        int offers = 0;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            offers += button->isVisibleTo(window.get()) && button->text() == QStringLiteral("Abrir cuenta conectada");
        EXPECT_LE(offers, 1) << "\"Abrir cuenta conectada\" once";
        EXPECT_TRUE(shows("zelto-settings-account-workspace"));
        // The next row begins by changing the context, so the lock and the writing flag are
        // cleared here for that change to meet an unlocked, idle account.
        navigation.setScopeLocked(false, where);
        account->setPOSWriting(false);
    }
    account->setContext(context);
}

// One window stays open for all rows, so each setContext() must reach labels that are already on
// show.
TEST_F(SettingsAccountTest, TheOperatorFallsBackToTheEmailThenTheWordAndTheRoleIsCapitalised)
{
    struct Case {
        const char* name;
        // Absent and empty are different here: std::nullopt falls through to the e-mail, while a
        // present but empty name is shown as it is, even when there is an e-mail.
        std::optional<QString> userName;
        std::optional<QString> email;
        QString role;
        QString operatorShown;
        QString roleShown;
    };
    // Roles are matched without regard to case or outer spaces: "OWNER" reads "Propietario" and "
    // Cajero " reads "Cajero". One without a word of its own, such as "store_manager", reads
    // "Usuario".
    const Case cases[] = {
        {"a name", QStringLiteral("Ana"), QStringLiteral("ana@cafe.mx"), QStringLiteral("admin"), QStringLiteral("Ana"),
         QStringLiteral("Administrador")},
        {"only an e-mail", std::nullopt, QStringLiteral("ana@cafe.mx"), QStringLiteral("OWNER"),
         QStringLiteral("ana@cafe.mx"), QStringLiteral("Propietario")},
        {"neither", std::nullopt, std::nullopt, QStringLiteral(" Cajero "), QStringLiteral("Operador"),
         QStringLiteral("Cajero")},
        {"an empty name stays empty", QString(), QStringLiteral("ana@cafe.mx"), QStringLiteral("store_manager"), QString(),
         QStringLiteral("Usuario")},
    };
    ready();
    openWindow(Mode::connected);
    auto context = *account->state().context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.user.name = c.userName;
        context.user.email = c.email;
        context.user.role = c.role;
        account->setContext(context);
        EXPECT_EQ(find<QLabel>("zelto-settings-account-operator")->text(), c.operatorShown);
        EXPECT_EQ(find<QLabel>("zelto-settings-account-role")->text(), c.roleShown);
    }
}

TEST_F(SettingsAccountTest, SigningOutTurnsThePaneIntoTheConnectHintAndAKeptFailureShowsInRed)
{
    ready();
    openWindow(Mode::connected);
    // The label exists, hidden, before there is any failure, so one pointer serves for both
    // states.
    auto* failure = window->findChild<QLabel*>(QStringLiteral("zelto-failure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isVisible());
    // Kept to show that the failure text appears without moving the button, which could otherwise
    // slip from under a pointer about to click it.
    const QRect signOutBefore = find("zelto-settings-account-sign-out")->geometry();
    account->setFailure(QStringLiteral("No se pudo seleccionar esta caja."));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), QStringLiteral("No se pudo seleccionar esta caja."));
    EXPECT_TRUE(failure->styleSheet().contains(QStringLiteral("color: #d70015")));
    EXPECT_EQ(find("zelto-settings-account-sign-out")->geometry(), signOutBefore);

    find<QAbstractButton>("zelto-settings-account-sign-out")->click();
    // Signing out goes through the service, so the click returns before it is over. Both
    // conditions are awaited, so that the checks do not run on an account that has lost its
    // context but is still working.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account->state().context && !account->isBusy(); }, 20000));
    EXPECT_EQ(fake.logouts, 1);
    EXPECT_FALSE(shows("zelto-settings-account-quembino"));
    EXPECT_TRUE(shows("zelto-settings-connect-hint-open"));
    EXPECT_FALSE(shows("zelto-settings-connect-hint-text"));
    // "Espacio de trabajo" follows, below the hint.
    ASSERT_TRUE(shows("zelto-settings-account-workspace"));
    // The positions are mapped to the window because y() is relative to a widget's own parent, and
    // the two values could not be compared if the parents differ.
    EXPECT_GT(find("zelto-settings-account-workspace")->mapTo(window.get(), QPoint()).y(),
              find("zelto-settings-connect-hint")->mapTo(window.get(), QPoint()).y());
    EXPECT_TRUE(find("zelto-settings-account-open-local")->isEnabled());
    EXPECT_EQ(window->currentSection(), Section::account);
}

TEST_F(SettingsAccountTest, EachModeButtonStoresTheModeBeforeTheRegisterWindowIsAsked)
{
    struct Case {
        Mode from;
        const char* button;
        Mode to;
    };
    // Nobody is signed in during this test, so the connected rows find the hint's button. Pressing
    // it in connected mode must still report the mode and ask for the register window, although
    // the mode is the same.
    const Case cases[] = {
        {Mode::demonstration, "zelto-settings-account-open-local", Mode::local},
        {Mode::demonstration, "zelto-settings-connect-hint-open", Mode::connected},
        {Mode::local, "zelto-settings-account-open-connected", Mode::connected},
        {Mode::local, "zelto-settings-account-open-demonstration", Mode::demonstration},
        {Mode::connected, "zelto-settings-account-open-local", Mode::local},
        {Mode::connected, "zelto-settings-account-open-demonstration", Mode::demonstration},
        {Mode::connected, "zelto-settings-connect-hint-open", Mode::connected},
    };
    // Connected once, outside the loop, since the navigation outlives the windows and a connection
    // for each row would log a request several times. A change that leaves no request is not
    // logged.
    QObject::connect(&navigation, &ZeltoSettingsNavigation::requestChanged, &navigation, [this] {
        if (navigation.request())
            events << QStringLiteral("request");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        openWindow(c.from);
        // Cleared after the window has opened, so that only what the click causes is compared.
        events.clear();
        const auto before = navigation.request();
        find<QAbstractButton>(c.button)->click();
        EXPECT_EQ(events, (QStringList{QStringLiteral("mode %1").arg(int(c.to)), "request", "register window shown"}));
        ASSERT_TRUE(navigation.request());
        EXPECT_EQ(navigation.request()->destination, ZeltoSettingsNavigation::Destination::to(ZeltoSection::register_));
        // Every row asks for the same destination, so the id is what tells a new request from the
        // one before. The first row has no earlier request to compare with.
        if (before) {
            EXPECT_NE(navigation.request()->id, before->id);
        }
    }
}

TEST_F(SettingsAccountTest, TheConnectHintStandsInForPanesThatNeedARegister)
{
    struct Case {
        const char* name;
        Mode mode;
        bool signedIn;
        Section section;
        QStringList shown;
    };
    // The signed-out rows come first because nothing in the loop signs the account out again. Once
    // restore() has given it a context, the later signed-in row skips that step.
    const Case cases[] = {
        {"demonstration kiosk: only the button", Mode::demonstration, false, Section::kiosk,
         {"zelto-settings-connect-hint-open"}},
        {"demonstration shifts: no hint", Mode::demonstration, false, Section::sales, {"zelto-settings-open-cash"}},
        {"connected shifts without anyone: the button after the shifts", Mode::connected, false, Section::sales,
         {"zelto-settings-open-cash", "zelto-settings-connect-hint-open"}},
        {"connected shifts signed in without a register: the text", Mode::connected, true, Section::sales,
         {"zelto-settings-open-cash", "zelto-settings-connect-hint-text"}},
        {"connected kiosk signed in without a register: the text", Mode::connected, true, Section::kiosk,
         {"zelto-settings-connect-hint-text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn && !account->state().context) {
            // Signed in without a register of its own: no session.
            saveSession();
            ConnectedTest::await(account->restore());
            ASSERT_TRUE(account->state().context);
        }
        openWindow(c.mode);
        pick(c.section);
        // Even the signed-in rows have no register session, and this is the state in which the
        // hint stands in for a pane.
        ASSERT_FALSE(window->connected());
        QStringList shown;
        for (const char* name : {"zelto-settings-open-cash", "zelto-settings-connect-hint-open",
                                 "zelto-settings-connect-hint-text"})
            if (QWidget* widget = window->pane(c.section)->findChild<QWidget*>(QString::fromLatin1(name));
                widget && widget->isVisibleTo(window.get()))
                shown << QString::fromLatin1(name);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(SettingsAccountTest, AnotherRegisterKeepsOnlyTheAccountAndTheShownPane)
{
    ready();
    openWindow(Mode::connected);
    pick(Section::sales);
    pick(Section::catalog);
    pick(Section::device);
    // The account section counts as visited without being picked, since the window opens on it.
    ASSERT_EQ(window->visited(), (std::set{Section::account, Section::sales, Section::catalog, Section::device}));
    // A QPointer turns null when its widget is destroyed, so these tell a pane that was deleted
    // from one that is merely hidden.
    const QPointer<QWidget> accountPane = window->pane(Section::account);
    const QPointer<QWidget> sales = window->pane(Section::sales);
    const QPointer<QWidget> catalog = window->pane(Section::catalog);
    const QPointer<QWidget> device = window->pane(Section::device);

    // Chosen in the register window, while "Este equipo" shows.
    ConnectedTest::await(account->selectRegister(QStringLiteral("reg-2")));
    ASSERT_EQ(account->scope()->registerID, QStringLiteral("reg-2"));
    QTest::qWait(0);
    EXPECT_EQ(window->visited(), (std::set{Section::account, Section::device}));
    EXPECT_TRUE(sales.isNull());
    EXPECT_TRUE(catalog.isNull());
    // Comparing the pointers shows that the pane was kept as it was; a pane built again for the
    // new register would have passed a check for its presence alone.
    EXPECT_EQ(window->pane(Section::device), device.data());
    EXPECT_EQ(window->pane(Section::account), accountPane.data());
    pick(Section::sales);
    EXPECT_NE(window->pane(Section::sales), nullptr);
    EXPECT_TRUE(shows("zelto-settings-open-cash"));
}

TEST_F(SettingsAccountTest, LocalModeWhileAConnectedOnlySectionShowsFallsBackToTheAccount)
{
    setRole("admin");
    ready();
    openWindow(Mode::connected);
    pick(Section::team);
    ASSERT_EQ(window->currentSection(), Section::team);
    // Changes the mode of the open window instead of opening another, since the point is what
    // becomes of the section on show at that moment.
    window->setMode(Mode::local);
    QTest::qWait(0);
    EXPECT_EQ(window->currentSection(), Section::account);
    EXPECT_EQ(header(), QStringLiteral("Cuenta y sucursal"));
    EXPECT_FALSE(shows("zelto-settings-account-quembino"));
    EXPECT_TRUE(shows("zelto-settings-account-open-connected"));
    EXPECT_TRUE(shows("zelto-settings-account-open-demonstration"));
}

// The account's address builder encodes "+" and "&" in a value, so that
// a search text cannot add a query item of its own.
TEST_F(SettingsAccountTest, AQueryValueWithPlusAndAmpersandReachesTheServiceAsOneItem)
{
    ready();
    // An empty list is answer enough, as the test looks at the request the service received.
    service.on("GET", "/api/crm/customers",
               [](const FakeService::Request&) { return FakeService::Reply::text(200, "{\"data\":[]}"); });
    const ZeltoConnectedOwner owner = account->cashOperator(scope()).owner;
    ZeltoSettingsRequest request{QStringLiteral("/api/crm/customers"), QStringLiteral("GET"),
                                 {{QStringLiteral("branch"), QStringLiteral("branch-1")},
                                  {QStringLiteral("q"), QStringLiteral("a+b&branch=x")}},
                                 std::nullopt};
    const ZeltoConnectedResponse reply =
        ConnectedTest::await(ZeltoConnectedSettingsRequests::settingsRequest(*account, request, owner));
    EXPECT_EQ(reply.status, 200);
    const auto sent = service.requests(QStringLiteral("/api/crm/customers"));
    ASSERT_EQ(sent.size(), 1);
    // Sent as it stands, "a+b&branch=x" would be split at the ampersand into q with "a+b" and a
    // second branch with "x", and a plus may be read as a space. Two items with their values whole
    // show that both characters were encoded.
    const QList<std::pair<QString, std::optional<QString>>> expected{{"branch", QStringLiteral("branch-1")},
                                                                     {"q", QStringLiteral("a+b&branch=x")}};
    EXPECT_EQ(sent.front().query, expected);
}

// Scrolling over the pickers of every pane of a connected settings window
// (the register chosen, the rules' section, the card provider) scrolls the
// pane and changes nothing.
TEST_F(SettingsAccountTest, TheWheelOverEveryConnectedPaneChangesNothing)
{
    ready();
    openWindow(Mode::connected);
    const WheelCheck::Outcome outcome = WheelCheck::turnOverEachPage(*window, QStringLiteral("zelto-settings-section-"));
    // Shows that the wheel really was turned over these pickers. Without it, an empty list of
    // changes could just mean that none of them was reached.
    for (const char* name : {"account: zelto-connected-company", "account: zelto-connected-register",
                             "sales: zelto-operation-section", "sales: zelto-terminal-provider"})
        EXPECT_TRUE(outcome.turned.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
    EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
}

TEST_F(SettingsAccountTest, EverySectionsPaneFitsTheWindowInEachMode)
{
    struct Case {
        const char* name;
        Mode mode;
        bool signedIn;
    };
    const Case cases[] = {
        {"demonstration", Mode::demonstration, false},
        {"free local", Mode::local, false},
        {"connected, nobody signed in", Mode::connected, false},
        {"connected, signed in", Mode::connected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The signed-in row is the last one, because the account stays signed in from here on.
        if (c.signedIn)
            ready();
        openWindow(c.mode);
        for (const Section section : window->sections()) {
            const std::string_view raw = rawValue(section);
            SCOPED_TRACE(std::string(raw));
            // Presses the section's own button, unlike pick(), so the way an operator gets there
            // is covered too. The joined string lives until the end of the statement, which is as
            // long as c_str() is needed.
            find<QAbstractButton>(("zelto-settings-section-" + std::string(raw)).c_str())->click();
            QTest::qWait(0);
            // Stops here if the click did not change the section, as the layout check below would
            // otherwise report on another pane.
            ASSERT_EQ(window->currentSection(), section);
            EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");
        }
    }
}

}  // namespace
