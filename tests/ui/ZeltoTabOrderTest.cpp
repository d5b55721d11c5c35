#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/ZeltoTabOrder.h"

namespace {

// Shown and taking the keys, as a window the person works in.
bool shownActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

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
    ASSERT_TRUE(shownActive(window));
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

// A list of tables and the window's "Cerrar": the list is turned off while
// it reads, alone or with the panel that holds it.
TEST(ZeltoTabOrderTest, AControlTurnedOffWhileItWorksTakesTheFocusBackOnceOnAgain)
{
    struct Case {
        const char* name;
        bool wholePanel;
        bool movedMeanwhile;
    };
    const Case cases[] = {
        {"the list alone, the focus passed on to Cerrar", false, false},
        {"the panel holding it, the focus gone", true, false},
        {"the focus moved by the person meanwhile", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        auto* column = new QVBoxLayout(&window);
        auto* panel = new QWidget(&window);
        auto* inside = new QVBoxLayout(panel);
        auto* tables = new QLineEdit(panel);
        inside->addWidget(tables);
        column->addWidget(panel);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), &window);
        column->addWidget(close);
        auto* search = new QLineEdit(&window);
        column->addWidget(search);
        ASSERT_TRUE(shownActive(window));
        tables->setFocus();

        QWidget* off = c.wholePanel ? panel : tables;
        off->setEnabled(false);
        EXPECT_NE(QApplication::focusWidget(), tables);
        if (c.movedMeanwhile)
            search->setFocus();
        off->setEnabled(true);
        EXPECT_EQ(QApplication::focusWidget(), c.movedMeanwhile ? static_cast<QWidget*>(search) : tables);
    }
}

// A ticket's reply field goes as the ticket is resolved, while its
// "Actualizar" is off until the answer is in: the focus had nowhere to go.
TEST(ZeltoTabOrderTest, AWindowWhoseFocusWentNowhereGivesItToItsFirstControlOnceOneCanTakeIt)
{
    QDialog window;
    auto* column = new QVBoxLayout(&window);
    auto* refresh = new QPushButton(QStringLiteral("Actualizar"), &window);
    refresh->setEnabled(false);
    column->addWidget(refresh);
    auto* reply = new QLineEdit(&window);
    column->addWidget(reply);
    ASSERT_TRUE(shownActive(window));
    reply->setFocus();

    // Qt leaves it on the hidden field, where no key reaches anything.
    reply->hide();
    refresh->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
}

// A sheet that reads what it shows: its "Cerrar" first, its search field
// on a page shown once the answer is in.
TEST(ZeltoTabOrderTest, ASheetOpensOnItsFirstFieldOnceItCanTakeTheFocusUnlessThePersonWentOn)
{
    struct Case {
        const char* name;
        bool readAtOnce;
        bool keyPressedMeanwhile;
    };
    const Case cases[] = {
        {"read before it is shown", true, false},
        {"read after it is shown", false, false},
        {"a key pressed while it reads", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        auto* column = new QVBoxLayout(&window);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), &window);
        column->addWidget(close);
        auto* page = new QWidget(&window);
        auto* inside = new QVBoxLayout(page);
        auto* search = new QLineEdit(page);
        inside->addWidget(search);
        inside->addWidget(new QPushButton(QStringLiteral("Actualizar"), page));
        column->addWidget(page);
        page->setVisible(c.readAtOnce);
        ZeltoTabOrder::openOn(search);
        ASSERT_TRUE(shownActive(window));
        if (c.keyPressedMeanwhile)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift);
        QWidget* before = QApplication::focusWidget();
        page->show();
        EXPECT_EQ(QApplication::focusWidget(), c.keyPressedMeanwhile ? before : search);
    }
}

}  // namespace
