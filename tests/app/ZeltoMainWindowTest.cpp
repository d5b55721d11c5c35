#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoMainWindow.h"
#include "platform/ZeltoSettings.h"

TEST(ZeltoMainWindow, OpensTitledAtItsDefaultAndMinimumSizes)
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
    EXPECT_EQ(found->size(), QSize(1440, 900));
    EXPECT_EQ(found->minimumSize(), QSize(1024, 700));
    EXPECT_EQ(found->centralWidget(), &window.content());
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
    EXPECT_EQ(status->accessibleName(), QStringLiteral("zelto-startup-status"));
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

    commands.setGuideAction({});
    EXPECT_FALSE(entry->isEnabled());
}
