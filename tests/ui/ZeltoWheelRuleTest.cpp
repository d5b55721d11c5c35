/*
 * Checks who gets the wheel on a scrolling page: the control under the pointer or the page. A
 * control takes it only while it holds a focus that a click or a key brought, or once it was
 * clicked or typed in where it already had the focus; otherwise its value stays and the page
 * scrolls. Page builds the same window for nearly every test, and WheelCheck sends the turns. The
 * rule itself is a single object under the application.
 */
#include <functional>

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/WheelCheck.h"
#include "ui/ZeltoWheelRule.h"

namespace {

// A settings page taller than its window: a control of each kind that holds
// a value, among spacers, none of them told anything about the wheel. It
// opens with the focus on its first choice, as a sheet does.
struct Page {
    // Owns everything on the page through setWidget, so the two pointers below are valid as long
    // as this Page.
    QScrollArea window;
    QComboBox* choice = nullptr;
    QSpinBox* number = nullptr;

    Page()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // The object name is what the wheel check reports back. Six gaps of 150 make the column at
        // least 900 high in a window of 300, so there is room to scroll.
        const auto spaced = [column](QWidget* control, const char* name) {
            control->setObjectName(QString::fromLatin1(name));
            column->addWidget(control);
            column->addSpacing(150);
        };
        choice = new QComboBox;
        choice->addItems({QStringLiteral("Sin terminal"), QStringLiteral("Clip · Caja 1"), QStringLiteral("Clip · Caja 2")});
        spaced(choice, "choice");
        number = new QSpinBox;
        // Away from both ends of the default range of 0 to 99, so a notch either way would show.
        number->setValue(5);
        spaced(number, "number");
        auto* amount = new QDoubleSpinBox;
        amount->setValue(12.5);
        spaced(amount, "amount");
        auto* day = new QDateEdit(QDate(2026, 12, 16));
        day->setCalendarPopup(true);
        spaced(day, "day");
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 10);
        slider->setValue(5);
        spaced(slider, "slider");
        auto* editable = new QComboBox;
        editable->setEditable(true);
        editable->addItems({QStringLiteral("A"), QStringLiteral("B")});
        spaced(editable, "editable");
        window.setWidget(content);
        window.setWidgetResizable(true);
        window.resize(400, 300);
        // Called with the default reason, so the focus comes from the program and not from a click
        // or a key. The cases where the window opened on this control depend on that.
        choice->setFocus();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

}  // namespace

TEST(ZeltoWheelRule, AControlWithoutTheFocusLeavesItsValueAndThePageScrolls)
{
    Page page;
    // On a page without room, an unscrolled page would say nothing about the rule.
    ASSERT_GT(page.window.verticalScrollBar()->maximum(), 0) << "a page with room to scroll";
    const WheelCheck::Outcome outcome = WheelCheck::turnOver(page.window);
    // Names all six in column order, so the empty lists that follow cannot come from controls that
    // were never turned.
    EXPECT_EQ(outcome.turned.join(u',').toStdString(), "choice,number,amount,day,slider,editable");
    EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
    EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "") << "the page scrolled under each";
}

TEST(ZeltoWheelRule, TheFocusedControlTakesTheWheelAndAScrollBarAlwaysDoes)
{
    Page page;
    // The choice has had the focus since the page opened, and Qt ignores setFocus on the focus
    // widget. Without clearing it first, the mouse reason would never arrive.
    page.choice->clearFocus();
    page.choice->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(page.choice->hasFocus());
    WheelCheck::turn(*page.choice, -120);
    EXPECT_EQ(page.choice->currentIndex(), 1) << "chosen by a click or a tab, the control takes the wheel";
    EXPECT_EQ(page.window.verticalScrollBar()->value(), 0);

    page.number->setFocus(Qt::TabFocusReason);
    // One notch up takes the number from 5 to 6.
    WheelCheck::turn(*page.number, 120);
    EXPECT_EQ(page.number->value(), 6);

    QScrollBar* bar = page.window.verticalScrollBar();
    bar->clearFocus();
    WheelCheck::turn(*bar, -120);
    EXPECT_GT(bar->value(), 0) << "a scroll bar is what the wheel moves";
}

TEST(ZeltoWheelRule, OnlyTheFocusAClickOrAKeyBroughtGivesTheWheel)
{
    struct Case {
        const char* name;
        // Moves the focus as the person or the program does; answers the
        // control then turned.
        std::function<QWidget*(Page&)> focus;
        // True when the control's value should move, false when the page should scroll instead.
        bool takes;
    };
    // The other window has to become active for the page to lose its activation and get it back.
    // Coming back neither grants the wheel nor takes it away: it stays refused to a control never
    // chosen and stays with one that was clicked.
    const auto leaveAndComeBack = [](Page& page) {
        QWidget other;
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
        page.window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page.window));
    };
    const Case cases[] = {
        {"the window opened on it", [](Page& page) -> QWidget* { return page.choice; }, false},
        {"the window left and back, never chosen",
         [&](Page& page) -> QWidget* {
             leaveAndComeBack(page);
             return page.choice;
         },
         false},
        {"moved there by the program",
         [](Page& page) -> QWidget* {
             page.number->setFocus();
             return page.number;
         },
         false},
        {"chosen, then left and moved back by the program",
         [](Page& page) -> QWidget* {
             // The click gives the number the wheel, but the program then moves the focus away and
             // back. The latest arrival decides, so the earlier click no longer counts.
             QTest::mouseClick(page.number, Qt::LeftButton);
             page.choice->setFocus();
             page.number->setFocus();
             return page.number;
         },
         false},
        {"clicked",
         [](Page& page) -> QWidget* {
             QTest::mouseClick(page.number, Qt::LeftButton);
             return page.number;
         },
         true},
        {"clicked where the window opened, its list closed again",
         [](Page& page) -> QWidget* {
             // The choice already has the focus, so the click changes no focus and must count by
             // itself. It also opens the list, which is closed so that the turn meets the box and
             // not the popup.
             QTest::mouseClick(page.choice, Qt::LeftButton);
             page.choice->hidePopup();
             return page.choice;
         },
         true},
        {"tabbed to",
         [](Page& page) -> QWidget* {
             QTest::keyClick(page.choice, Qt::Key_Tab);
             return page.number;
         },
         true},
        {"tabbed back to",
         [](Page& page) -> QWidget* {
             // The program puts the focus one control further on, so that Backtab is what brings
             // it to the choice.
             page.number->setFocus();
             QTest::keyClick(page.number, Qt::Key_Backtab);
             return page.choice;
         },
         true},
        {"typed in where the window opened",
         [](Page& page) -> QWidget* {
             // Down moves the choice to index 1 before the starting value is read, which leaves
             // one entry for the wheel to reach.
             QTest::keyClick(page.choice, Qt::Key_Down);
             return page.choice;
         },
         true},
        {"clicked, the window left and back",
         [&](Page& page) -> QWidget* {
             QTest::mouseClick(page.number, Qt::LeftButton);
             leaveAndComeBack(page);
             return page.number;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        QWidget* control = c.focus(page);
        ASSERT_TRUE(control->hasFocus());
        // The cast holds only because each case returns either the choice or the number; a case
        // with another kind of control needs a branch here.
        const auto value = [control] {
            if (const auto* box = qobject_cast<const QComboBox*>(control))
                return box->currentIndex();
            return static_cast<const QSpinBox*>(control)->value();
        };
        const int before = value();
        // Three notches take the number from 5 to 2. The choice goes from 0 to 2 and has no entry
        // left for the third, which must still not scroll the page.
        for (int notch = 0; notch < 3; ++notch)
            WheelCheck::turn(*control, -120);
        EXPECT_EQ(value() != before, c.takes);
        EXPECT_EQ(page.window.verticalScrollBar()->value() > 0, !c.takes) << "else the page scrolls";
    }
}

TEST(ZeltoWheelRule, AWheelGivesTheFocusToNoControl)
{
    // The window system gives the wheel focus before any filter sees the
    // wheel: a control shown has none to give.
    Page page;
    // The search covers inner parts too, such as the line edit inside a spin box.
    for (QWidget* control : page.window.widget()->findChildren<QWidget*>())
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus) << control->objectName().toStdString();
    EXPECT_EQ(page.choice->focusPolicy(), Qt::StrongFocus) << "a click or a tab still gives it";
}

TEST(ZeltoWheelRule, InstallingTwiceKeepsOneRule)
{
    ZeltoWheelRule::install();
    ZeltoWheelRule::install();
    // The rule is looked up by name among the application's direct children, so renaming or
    // reparenting it would break this count.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QObject*>(QStringLiteral("zelto-wheel-rule"),
                                                                     Qt::FindDirectChildrenOnly)
                  .size(),
              1);
}
