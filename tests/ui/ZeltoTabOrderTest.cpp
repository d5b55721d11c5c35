#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/ZeltoTabOrder.h"

namespace {

// Under the program's rule (installed for every suite, as the program
// installs it): a scroll area is no stop of Tab, and what takes the focus
// inside it is scrolled into sight.
TEST(ZeltoTabOrderTest, TabGoesFromAFieldStraightIntoAScrollAreaAndScrollsToWhatItReaches)
{
    QDialog window;
    window.resize(300, 200);
    auto* column = new QVBoxLayout(&window);
    auto* amount = new QLineEdit(&window);
    column->addWidget(amount);
    auto* area = new QScrollArea(&window);
    area->setFixedHeight(80);
    auto* inside = new QWidget;
    auto* rows = new QVBoxLayout(inside);
    QPushButton* last = nullptr;
    for (int row = 0; row < 8; ++row)
        rows->addWidget(last = new QPushButton(QStringLiteral("Fila %1").arg(row + 1), inside));
    area->setWidget(inside);
    column->addWidget(area);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    amount->setFocus();

    QTest::keyClick(amount, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows->itemAt(0)->widget());
    EXPECT_FALSE(area->focusPolicy() & Qt::TabFocus);

    // Reached by Shift+Tab from outside, round from the window's first
    // field, the area's last row comes into sight.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(amount, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(area->viewport()->rect().contains(last->mapTo(area->viewport(), last->rect().center())));
}

}  // namespace
