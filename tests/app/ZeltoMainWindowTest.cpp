/*
 * Starts the program's main window through Quembino_ZeltoApp and checks its size and place, its
 * first frame, its start-up failure and its guide entry. Each test makes its own settings store
 * and a RecordingOpener, which counts openings and can be told to fail. The usual path is to build
 * the app, show the window and let events run, since the register opens only once the window has
 * drawn. The store and the opener are declared before the app and so outlive it.
 */
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoMainWindow.h"
#include "platform/ZeltoSettings.h"

TEST(ZeltoMainWindow, OpensTitledWithinTheScreenAtItsMinimumSize)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoMainWindow& window = app.mainWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMainWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("zelto-main-window") && widget->isVisible())
            found = qobject_cast<QMainWindow*>(widget);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->windowTitle(), QStringLiteral("Quembino Zelto"));
    EXPECT_EQ(found->minimumSize(), QSize(1024, 700));
    EXPECT_EQ(found->centralWidget(), &window.content());
    window.close();
}

// The test screen is 1,024 × 768: the default 1,440 × 900 does not fit it.
TEST(ZeltoMainWindow, OpensWhereItLastClosedElseWithinTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The rectangles below are worked out for this screen, so on another one the test stops here.
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    struct Case {
        const char* name;
        std::optional<QRect> closedAt;
        QByteArray stored;
        bool uiTesting;
        QRect opensAt;
    };
    // In the third case the window is as wide as the screen, so x goes from 600 to 0, and it is
    // 700 high on 768, so y goes from 300 to 768 - 700 = 68. The size is kept.
    const Case cases[] = {
        {"first start: the whole screen", std::nullopt, {}, false, screen},
        {"where it closed", QRect(0, 40, 1024, 720), {}, false, QRect(0, 40, 1024, 720)},
        {"where it closed, moved back onto the screen", QRect(600, 300, 1024, 700), {}, false, QRect(0, 68, 1024, 700)},
        {"an unreadable place: the whole screen", std::nullopt, QByteArrayLiteral("not a geometry"), false, screen},
        {"a test run keeps a place of its own", QRect(0, 40, 1024, 720), {}, true, screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore defaults;
        RecordingOpener opener;
        if (!c.stored.isEmpty())
            defaults.setValue(QString::fromLatin1(ZeltoMainWindow::kGeometryKey), c.stored);
        // A whole first run on the same settings leaves the place behind; its app is gone at the
        // end of this block, before the second one is made.
        if (c.closedAt) {
            Quembino_ZeltoApp before(defaults, {QStringLiteral("zelto")}, opener.opener());
            ZeltoMainWindow& window = before.mainWindow();
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            // A first start fills the screen, so the window is put back to its normal state before
            // it is given a place of its own.
            window.setWindowState(Qt::WindowNoState);
            window.setGeometry(*c.closedAt);
            drainEvents();
            ASSERT_TRUE(window.close());
            // Off the screen: its saved place is only the first part of it.
            if (!screen.contains(*c.closedAt)) {
                // Had the window already been moved onto the screen here, the case would pass
                // without testing the move at the next start.
                ASSERT_EQ(window.geometry(), *c.closedAt);
            }
        }
        QStringList arguments{QStringLiteral("zelto")};
        if (c.uiTesting)
            arguments << QStringLiteral("--ui-testing");
        Quembino_ZeltoApp app(defaults, arguments, opener.opener());
        ZeltoMainWindow& window = app.mainWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        drainEvents();
        // The place was set without the frame and is compared with it, so the test needs a
        // platform that draws no frame round its windows.
        EXPECT_EQ(window.frameGeometry(), c.opensAt);
        EXPECT_TRUE(screen.contains(window.frameGeometry()));
        window.close();
    }
}

// Opening reads the whole business and holds the thread: the window shows
// its start-up card first.
TEST(ZeltoMainWindow, DrawsItsFirstFrameBeforeTheDemonstrationOpens)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    ZeltoRegisterOpener open = opener.opener();
    // The counter needs the window and the window needs the app, so the opener's function holds a
    // reference to a pointer filled later. It would still be null if the app opened the register
    // while being built. The -1 stays if nothing is opened and fails the check below.
    std::unique_ptr<PaintCounter> counter;
    int paintsBeforeOpening = -1;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, [&](const std::optional<QString>& path) {
        paintsBeforeOpening = counter->paints;
        return open(path);
    });
    ZeltoMainWindow& window = app.mainWindow();
    counter = std::make_unique<PaintCounter>(window);
    window.show();
    drainEvents();

    EXPECT_EQ(opener.calls(), 1);
    EXPECT_GT(paintsBeforeOpening, 0);
    EXPECT_EQ(window.content().screen(), ContentView::Screen::registerWindow);
    window.close();
}

TEST(ZeltoMainWindow, StartsOnTheDemonstrationAndShowsWhyItCouldNotOpen)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    opener.failure = QStringLiteral("La caja de demostración no está disponible en esta versión de Zelto.");
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoMainWindow& window = app.mainWindow();
    window.show();
    drainEvents();

    EXPECT_EQ(opener.calls(), 1);
    EXPECT_EQ(window.content().screen(), ContentView::Screen::startup);
    QWidget* status = findNamed(window, "zelto-startup-status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->accessibleName(), QStringLiteral("No se pudo abrir Zelto"));
    EXPECT_EQ(status->accessibleDescription(), QStringLiteral("No se pudo abrir Zelto. ") + *opener.failure);
    window.close();
}

TEST(ZeltoMainWindow, TheGuideEntryIsEnabledOnlyWhileTheWindowPublishesTheGuide)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoGuideCommands& commands = app.mainWindow().guideCommands();
    QAction* entry = commands.entry();
    EXPECT_EQ(entry->text(), QStringLiteral("Guía de Zelto"));
    EXPECT_FALSE(entry->isEnabled());

    int opened = 0;
    commands.setGuideAction([&] { ++opened; });
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(opened, 1);

    // An empty function withdraws the guide; the entry stays the same action and is only disabled.
    commands.setGuideAction({});
    EXPECT_FALSE(entry->isEnabled());
}
