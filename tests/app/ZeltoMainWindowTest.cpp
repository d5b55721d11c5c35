#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ZeltoMainWindow.h"

TEST(ZeltoMainWindow, OpensTitledAtItsDefaultAndMinimumSizes)
{
    ZeltoMainWindow window;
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
}
