/*
 * Checks that two stored mode flags decide which of ContentView's four screens is up, and when the
 * demonstration register gets opened. Most tests build the app and view over an in-memory settings
 * store and a recording opener, switch mode through a view method, a button or the app, then
 * compare flags, widgets and the opener's call count. Openings are queued on the event loop, so a
 * test has to drain it before an action's result can be read. One test runs the code registered
 * here as a child process and compares what it prints, so its environment variable stays out of
 * the test process.
 */
#include <functional>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSettings.h"
#include "support/TestChild.h"

namespace {

using Screen = ContentView::Screen;

// The names for an ordinary run. With --ui-testing the flags live under
// "zelto.ui-testing.workspace." names instead, so code that may run either way has to pass these
// through ZeltoSettings::key.
const QString kConnected = QStringLiteral("zelto.workspace.connected");
const QString kFreeLocal = QStringLiteral("zelto.workspace.freeLocal");

// Maps a screen to the object name of its widget. A new Screen value needs a case here and an
// entry in the list in expectShows, or its widget goes unchecked.
const char* slotName(Screen screen)
{
    switch (screen) {
    case Screen::connectedWorkspace:
        return "zelto-connected-workspace-root";
    case Screen::freeLocal:
        return "zelto-free-local";
    case Screen::registerWindow:
        return "zelto-local-window";
    case Screen::startup:
        return "zelto-startup";
    }
    // Reached just for a value outside the four cases. With no default in the switch, a compiler's
    // enum warning can still point out a missing case.
    return "";
}

// The screen as a user would find it: exactly one of the four is shown.
void expectShows(const ContentView& view, Screen screen)
{
    // The reported screen and the widget tree are checked apart, so a view that changes its answer
    // but not its widgets fails.
    EXPECT_EQ(view.screen(), screen);
    // The search looks at existence, not visibility, so an old screen that is merely hidden counts
    // as a failure. One handed to deleteLater is still found until the loop is drained, so drain
    // before calling this.
    for (Screen other : {Screen::connectedWorkspace, Screen::freeLocal, Screen::registerWindow, Screen::startup})
        EXPECT_EQ(findNamed(view, slotName(other)) != nullptr, other == screen) << slotName(other);
}

// An app and its view over their own settings and opener. A flag passed as false is left out of
// the store rather than written as false, so Root(false, false) starts like a first run.
struct Root {
    explicit Root(bool connected, bool freeLocal, QStringList arguments = {QStringLiteral("zelto")},
                  std::optional<QString> failure = std::nullopt)
    {
        // Has to be set before the drain below, which runs the first opening; set later, it would
        // affect retries alone.
        opener.failure = std::move(failure);
        // The key is worked out from the same arguments the app receives, so the flag lands where
        // this app looks for it, prefixed or not.
        if (connected)
            defaults.setValue(ZeltoSettings::key(kConnected, ZeltoSettings::isUITesting(arguments)), true);
        if (freeLocal)
            defaults.setValue(ZeltoSettings::key(kFreeLocal, ZeltoSettings::isUITesting(arguments)), true);
        // The function returned by opener() holds a pointer to the opener member, so this Root has
        // to stay where it is while the app can still open.
        app = std::make_unique<Quembino_ZeltoApp>(defaults, arguments, opener.opener());
        view = std::make_unique<ContentView>(*app);
        // Lets the queued opening run. A Root that starts in the demonstration therefore already
        // has one recorded call when the constructor returns, and one that starts connected has
        // none.
        drainEvents();
    }

    // The order matters: members are destroyed from last to first, so the view goes before the
    // app, and both go before the opener and the settings they were built on.
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    std::unique_ptr<Quembino_ZeltoApp> app;
    std::unique_ptr<ContentView> view;
};

// The program showing the connected mode, started with service variables
// it cannot use: prints where requests would go, what the sign-in card says
// and which of its buttons a person is offered.
ZELTO_TEST_CHILD(connectedModeWithoutAService)
{
    // No --ui-testing here, so this is the connected mode of an ordinary run, started with the
    // environment the parent test prepared.
    Root root(true, false);
    QStringList lines;
    lines << (ZeltoConnectedHTTP::origin().isEmpty() ? "no origin" : ZeltoConnectedHTTP::origin().toString());
    const QWidget* card = findNamed(*root.view, "zelto-connected-sign-in-card");
    const auto* failure = findNamed<QLabel>(*root.view, "zelto-connected-error");
    lines << (card ? "sign-in card" : "no sign-in card");
    // The view is never shown, so isVisible would be false for all its widgets. isVisibleTo asks
    // instead whether the label would appear if the card did.
    lines << (failure && failure->isVisibleTo(card) ? failure->text() : "no failure shown");
    QStringList offered;
    // The order of this list is the order of the printed names, which the parent compares as one
    // string.
    for (const char* name : {"zelto-connected-sign-in", "zelto-connected-restore", "zelto-connected-open-demo",
                             "zelto-connected-open-local"}) {
        const QWidget* button = findNamed(*root.view, name);
        if (button && button->isVisibleTo(card))
            offered << QString::fromLatin1(name);
    }
    lines << offered.join(", ");
    QFile out;
    // A QFile opened on an existing stream does not close it but flushes when it goes out of
    // scope, so the lines are out before the child returns.
    out.open(stdout, QIODevice::WriteOnly);
    out.write(lines.join('\n').toUtf8() + '\n');
    return 0;
}

// Searches the whole tree below root for an exact text, hidden labels included. A null result
// therefore means that no label holds the text, not just that none is visible.
QLabel* labelWithText(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

}  // namespace

// Runs each row of the table on a new Root, so no row inherits flags or an open register from the
// one before.
TEST(ContentView, EveryModeSwitchWritesItsFlagsAndShowsTheirScreen)
{
    struct Case {
        const char* name;
        bool connected;
        bool freeLocal;
        Screen before;
        std::function<void(Root&)> action;
        bool connectedAfter;
        bool freeLocalAfter;
        Screen after;
    };
    // Wraps a ContentView method as an action on a Root. The outer parentheses are needed because
    // a call binds tighter than the .* operator.
    const auto view = [](void (ContentView::*action)()) { return [action](Root& root) { ((*root.view).*action)(); }; };
    // These rows change the mode through the app and not the view, so they also check that the
    // view follows a change it did not start.
    const auto settings = [](ZeltoSettingsMode mode) { return [mode](Root& root) { root.app->setMode(mode); }; };
    // The two ways into the connected mode differ. From free local, freeLocalOnConnected turns
    // (false, true) into (true, true), while setMode(connected) turns the same start into (true,
    // false). Both show the connected screen, because that flag wins.
    const Case cases[] = {
        {"connected workspace onDemo", true, false, Screen::connectedWorkspace, view(&ContentView::connectedOnDemo),
         false, false, Screen::registerWindow},
        {"connected workspace onDemo, both set", true, true, Screen::connectedWorkspace,
         view(&ContentView::connectedOnDemo), false, false, Screen::registerWindow},
        {"connected workspace onLocal", true, false, Screen::connectedWorkspace, view(&ContentView::connectedOnLocal),
         false, true, Screen::freeLocal},
        {"connected workspace onLocal, both set", true, true, Screen::connectedWorkspace,
         view(&ContentView::connectedOnLocal), false, true, Screen::freeLocal},
        {"free local onDemo", false, true, Screen::freeLocal, view(&ContentView::freeLocalOnDemo), false, false,
         Screen::registerWindow},
        {"free local onConnected keeps its flag", false, true, Screen::freeLocal,
         view(&ContentView::freeLocalOnConnected), true, true, Screen::connectedWorkspace},
        {"window onSwitchMode", false, false, Screen::registerWindow, view(&ContentView::windowOnSwitchMode), false,
         true, Screen::freeLocal},
        {"window onConnected", false, false, Screen::registerWindow, view(&ContentView::windowOnConnected), true, false,
         Screen::connectedWorkspace},
        {"settings connected", false, true, Screen::freeLocal, settings(ZeltoSettingsMode::connected), true, false,
         Screen::connectedWorkspace},
        {"settings local while connected", true, false, Screen::connectedWorkspace, settings(ZeltoSettingsMode::local),
         false, true, Screen::freeLocal},
        {"settings demonstration, both set", true, true, Screen::connectedWorkspace,
         settings(ZeltoSettingsMode::demonstration), false, false, Screen::registerWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(c.connected, c.freeLocal);
        expectShows(*root.view, c.before);

        c.action(root);
        drainEvents();

        // The store and the app's state are compared separately, so a switch that updates one
        // without the other is caught.
        EXPECT_EQ(root.defaults.value(kConnected).toBool(), c.connectedAfter);
        EXPECT_EQ(root.defaults.value(kFreeLocal).toBool(), c.freeLocalAfter);
        EXPECT_EQ(root.app->state().showConnected, c.connectedAfter);
        EXPECT_EQ(root.app->state().showFreeLocal, c.freeLocalAfter);
        expectShows(*root.view, c.after);
    }
}

TEST(ContentView, BothFlagsSetMeanTheConnectedMode)
{
    Root root(true, true);
    expectShows(*root.view, Screen::connectedWorkspace);
    EXPECT_EQ(root.app->settingsMode(), ZeltoSettingsMode::connected);
    // Showing the connected mode opens no demonstration register, even after the constructor's
    // drain.
    EXPECT_EQ(root.opener.calls(), 0);

    // Left from the free local view to the connected account, the way back
    // to the demonstration clears both flags: the demonstration, not the
    // free local view, comes next.
    root.view->connectedOnDemo();
    drainEvents();
    expectShows(*root.view, Screen::registerWindow);
    EXPECT_EQ(root.app->settingsMode(), ZeltoSettingsMode::demonstration);
}

TEST(ContentView, UITestingMovesTheModeFlagsAndQuickNumbersButNotTheAppearance)
{
    ZeltoMemorySettingsStore defaults;
    // Stored under the ordinary name, this flag must be ignored by an app under test. If it were
    // read, showConnected would be true below.
    defaults.setValue(kConnected, true);
    defaults.setValue(QStringLiteral("zelto.ui-testing.workspace.freeLocal"), true);
    // The appearance has one key for both kinds of run, and its stored values are the Spanish
    // words: "Oscuro" is read as dark, and light is written back as "Claro".
    defaults.setValue(QStringLiteral("zelto.appearance"), QStringLiteral("Oscuro"));
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto"), QStringLiteral("--ui-testing")}, opener.opener());

    EXPECT_TRUE(app.isUITesting());
    EXPECT_FALSE(app.state().showConnected);
    EXPECT_TRUE(app.state().showFreeLocal);
    EXPECT_EQ(app.state().appearance, ZeltoAppearance::dark);
    EXPECT_EQ(app.quickNumbersKey(), QStringLiteral("zelto.ui-testing.quick-numbers"));

    app.setMode(ZeltoSettingsMode::connected);
    app.setAppearance(ZeltoAppearance::light);
    EXPECT_TRUE(defaults.value(QStringLiteral("zelto.ui-testing.workspace.connected")).toBool());
    EXPECT_FALSE(defaults.value(QStringLiteral("zelto.ui-testing.workspace.freeLocal")).toBool());
    // The ordinary flags are as the test left them: connected still holds the true stored at the
    // start, and freeLocal was never created.
    EXPECT_TRUE(defaults.value(kConnected).toBool());
    EXPECT_FALSE(defaults.contains(kFreeLocal));
    EXPECT_EQ(defaults.value(QStringLiteral("zelto.appearance")).toString(), QStringLiteral("Claro"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("zelto.ui-testing.appearance")));
}

// The last row is the trap: "--ui-testing-guide-intro" begins with the test argument, so a check
// by prefix would wrongly switch the keys.
TEST(ContentView, OnlyTheExactTestArgumentSwitchesKeys)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool testing;
    };
    const Case cases[] = {
        {"plain run", {QStringLiteral("zelto")}, false},
        {"exact argument", {QStringLiteral("zelto"), QStringLiteral("--ui-testing")}, true},
        {"guide intro only", {QStringLiteral("zelto"), QStringLiteral("--ui-testing-guide-intro")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore defaults;
        RecordingOpener opener;
        Quembino_ZeltoApp app(defaults, c.arguments, opener.opener());
        // Writes the free local flag, so that exactly one of the two possible names exists
        // afterwards and shows which set of keys the app uses.
        app.setMode(ZeltoSettingsMode::local);
        EXPECT_EQ(defaults.contains(QStringLiteral("zelto.ui-testing.workspace.freeLocal")), c.testing);
        EXPECT_EQ(defaults.contains(kFreeLocal), !c.testing);
        EXPECT_EQ(app.quickNumbersKey(), c.testing ? QStringLiteral("zelto.ui-testing.quick-numbers")
                                                   : QStringLiteral("zelto.quick-numbers.v1"));
    }
}

TEST(ContentView, UITestingOpensEachDemonstrationOnAFreshTemporaryDatabase)
{
    const QStringList testing{QStringLiteral("zelto"), QStringLiteral("--ui-testing")};
    // The first opening fails so that a retry is possible. The failure stays set, so the retry
    // fails too, but its path is still recorded.
    Root first(false, false, testing, QStringLiteral("falla"));
    first.view->retry();
    drainEvents();
    Root second(false, false, testing);

    // Expects the temporary folder, then a folder named by an upper-case UUID without braces, then
    // demo.sqlite3. The folder's path is escaped because it may hold characters with a meaning in
    // a pattern, such as dots.
    const QRegularExpression shape(
        QStringLiteral("^") + QRegularExpression::escape(QDir(ZeltoPaths::temporary()).path() + QLatin1Char('/')) +
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/demo\\.sqlite3$"));
    // These stop the test before the indexing below could read past the end of the recorded paths.
    ASSERT_EQ(first.opener.calls(), 2);
    ASSERT_EQ(second.opener.calls(), 1);
    std::vector<QString> paths;
    for (const auto& path : {first.opener.paths[0], first.opener.paths[1], second.opener.paths[0]}) {
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(shape.match(*path).hasMatch()) << path->toStdString();
        // Compares with the paths already seen, so the three make three pairs: a retry needs a new
        // folder just as a second app does.
        for (const QString& earlier : paths)
            EXPECT_NE(*path, earlier);
        paths.push_back(*path);
    }

    // An ordinary run leaves the place to the engine.
    Root plain(false, false);
    // No path at all is passed here, which differs from passing an empty one. The recording opener
    // still puts its file in its own folder.
    ASSERT_EQ(plain.opener.calls(), 1);
    EXPECT_FALSE(plain.opener.paths[0].has_value());
}

TEST(ContentView, AFailedOpeningShowsTheErrorAndEachRetryOpensOnceMore)
{
    // Built by hand because Root drains the loop in its constructor, which would hide the moment
    // before the first opening.
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    opener.failure = QStringLiteral("No se pudo abrir la base de datos de demostración.");
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ContentView view(app);
    EXPECT_EQ(opener.calls(), 0) << "the opening waits for its yield";
    drainEvents();

    ASSERT_EQ(opener.calls(), 1);
    expectShows(view, Screen::startup);
    EXPECT_NE(labelWithText(view, QStringLiteral("No se pudo abrir Zelto")), nullptr);
    EXPECT_NE(labelWithText(view, *opener.failure), nullptr);
    EXPECT_EQ(findNamed(view, "zelto-startup")->findChild<QProgressBar*>(), nullptr);
    auto* retry = findNamed<QPushButton>(view, "zelto-startup-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Reintentar"));

    // From here on the old pointer must not be used: the card is rebuilt without the button, so
    // later clicks look it up again.
    retry->click();
    // Until the opening runs the card is back in its progress form.
    EXPECT_EQ(opener.calls(), 1);
    EXPECT_FALSE(view.startupError().has_value());
    EXPECT_NE(labelWithText(view, QStringLiteral("Abriendo Zelto")), nullptr);
    EXPECT_EQ(findNamed(view, "zelto-startup-retry"), nullptr);
    drainEvents();
    EXPECT_EQ(opener.calls(), 2);
    // Counts retries and not openings: two calls so far, the first of them automatic, give 1.
    EXPECT_EQ(view.startupAttempt(), 1);
    ASSERT_NE(findNamed<QPushButton>(view, "zelto-startup-retry"), nullptr);

    // A library's failure shows the general sentence, never its English
    // text; a later success opens.
    opener.failWithOtherError = true;
    // With both fields set the opener throws std::runtime_error instead of a ZeltoError, whose own
    // text was shown above.
    opener.failure = QStringLiteral("disk I/O error");
    findNamed<QPushButton>(view, "zelto-startup-retry")->click();
    drainEvents();
    EXPECT_EQ(opener.calls(), 3);
    EXPECT_NE(labelWithText(view, QString::fromUtf8(ZeltoDescribedError::kGeneralFailure)), nullptr);
    EXPECT_EQ(labelWithText(view, QStringLiteral("disk I/O error")), nullptr);

    // Clearing the failure is enough to succeed, although failWithOtherError is still true,
    // because the opener looks at that flag only when a failure is set.
    opener.failure.reset();
    findNamed<QPushButton>(view, "zelto-startup-retry")->click();
    drainEvents();
    // The automatic opening and three retries make four.
    EXPECT_EQ(opener.calls(), 4);
    expectShows(view, Screen::registerWindow);
    EXPECT_FALSE(view.startupError().has_value());
}

// The progress card, with nothing to click, lets the pointer through to the
// window behind it; the failure card's button still takes a real click.
TEST(ContentView, OnlyTheFailureCardTakesThePointer)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    opener.failure = QStringLiteral("No se pudo abrir la base de datos de demostración.");
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ContentView view(app);
    // The size and the show give the widgets real positions, which childAt needs to find what lies
    // under a point.
    view.resize(1024, 700);
    view.show();
    const QPoint middle = view.rect().center();
    // Makes sure the progress card exists, so that the null below means the pointer passes through
    // it and not that it is missing.
    ASSERT_NE(findNamed(view, "zelto-startup"), nullptr);
    EXPECT_EQ(view.childAt(middle), nullptr);

    drainEvents();
    ASSERT_EQ(opener.calls(), 1);
    auto* retry = findNamed<QPushButton>(view, "zelto-startup-retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_NE(view.childAt(middle), nullptr);
    // Cleared before the click, so the opening that the click queues succeeds.
    opener.failure.reset();
    QTest::mouseClick(retry, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(opener.calls(), 2);
    expectShows(view, Screen::registerWindow);
}

TEST(ContentView, AModeChangeBeforeTheYieldOpensNothing)
{
    Root root(true, false);
    ASSERT_EQ(root.opener.calls(), 0);

    // To the demonstration and away again before the task gets to run.
    root.view->connectedOnDemo();
    // There must be no drain between the two switches: the opening asked for by the first is still
    // waiting when the second makes it pointless.
    root.app->setMode(ZeltoSettingsMode::local);
    drainEvents();
    EXPECT_EQ(root.opener.calls(), 0);
    EXPECT_EQ(root.view->demoRegister(), nullptr);
    expectShows(*root.view, Screen::freeLocal);

    // Back for good: the task opens exactly once.
    root.view->freeLocalOnDemo();
    drainEvents();
    EXPECT_EQ(root.opener.calls(), 1);
    expectShows(*root.view, Screen::registerWindow);
}

TEST(ContentView, ComingBackToTheDemonstrationReusesTheOpenRegister)
{
    Root root(false, false);
    ASSERT_EQ(root.opener.calls(), 1);
    // Keeping this shared pointer holds the register alive, so the comparison at the end cannot
    // match a new register that happens to get the same address.
    const ZeltoOpenedRegister opened = root.view->demoRegister();
    ASSERT_NE(opened, nullptr);

    root.view->windowOnSwitchMode();
    drainEvents();
    expectShows(*root.view, Screen::freeLocal);
    root.view->freeLocalOnDemo();
    drainEvents();

    expectShows(*root.view, Screen::registerWindow);
    // Still one call: leaving for the free local screen did not drop the register, so coming back
    // needs no opening.
    EXPECT_EQ(root.opener.calls(), 1);
    EXPECT_EQ(root.view->demoRegister(), opened);
}

TEST(ContentView, ServiceVariablesThatCannotBeUsedLeaveTheConnectedModeWithOnlyTheWaysOut)
{
    QProcess child;
    // Starts from the current environment so the child keeps what it needs to run, and then
    // changes the one variable under test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELTO_SERVICE_ORIGIN", "http://127.0.0.1:8443");
    child.setProcessEnvironment(environment);
    TestChild::start(child, "connectedModeWithoutAService", {});
    // Waits at most a minute. The assertion ends the test there, since the exit code and output of
    // an unfinished child would mean nothing.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    // The whole output is compared in order, so a sign-in or restore button on offer would fail as
    // surely as a wrong message. Skipping empty parts drops the piece after the final line break.
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"no origin", "sign-in card",
                           "ZELTO_SERVICE_ORIGIN debe empezar con https://. El modo conectado no está disponible.",
                           "zelto-connected-open-demo, zelto-connected-open-local"}));
}

TEST(ContentView, TheConnectedModeOpensOnTheSignInCardUnderTestAndLeadsBackToTheDemonstration)
{
    const QStringList arguments{QStringLiteral("zelto"), QStringLiteral("--ui-testing")};
    Root root(true, false, arguments);
    expectShows(*root.view, Screen::connectedWorkspace);
    // Nothing is restored under test: the sign-in card at once.
    EXPECT_NE(findNamed(*root.view, "zelto-connected-sign-in"), nullptr);

    auto* demo = findNamed<QPushButton>(*root.view, "zelto-connected-open-demo");
    ASSERT_NE(demo, nullptr);
    // Clicks the button instead of calling connectedOnDemo, so the link from the card to the mode
    // switch is covered too.
    demo->click();
    drainEvents();
    expectShows(*root.view, Screen::registerWindow);
    // The true asks for the names used under test, the ones Root wrote to with these arguments;
    // the ordinary names would say nothing about this app.
    EXPECT_FALSE(root.defaults.boolValue(ZeltoSettings::key(kConnected, true)));
    EXPECT_FALSE(root.defaults.boolValue(ZeltoSettings::key(kFreeLocal, true)));
}
