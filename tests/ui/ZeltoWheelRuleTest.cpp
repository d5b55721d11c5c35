#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "support/WheelCheck.h"
#include "ui/ZeltoWheelRule.h"

namespace {

// A settings page taller than its window: a control of each kind that holds
// a value, among spacers, none of them told anything about the wheel.
struct Page {
    QScrollArea window;
    QComboBox* choice = nullptr;
    QSpinBox* number = nullptr;

    Page()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        const auto spaced = [column](QWidget* control, const char* name) {
            control->setObjectName(QString::fromLatin1(name));
            column->addWidget(control);
            column->addSpacing(150);
        };
        choice = new QComboBox;
        choice->addItems({QStringLiteral("Sin terminal"), QStringLiteral("Clip · Caja 1"), QStringLiteral("Clip · Caja 2")});
        spaced(choice, "choice");
        number = new QSpinBox;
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
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

void turn(QWidget* at, int delta)
{
    const QPointF point = QRectF(at->rect()).center();
    QWheelEvent wheel(point, at->mapToGlobal(point), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(at, &wheel);
}

}  // namespace

TEST(ZeltoWheelRule, AControlWithoutTheFocusLeavesItsValueAndThePageScrolls)
{
    Page page;
    ASSERT_GT(page.window.verticalScrollBar()->maximum(), 0) << "a page with room to scroll";
    const WheelCheck::Outcome outcome = WheelCheck::turnOver(page.window);
    EXPECT_EQ(outcome.turned.join(u',').toStdString(), "choice,number,amount,day,slider,editable");
    EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
    EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "") << "the page scrolled under each";
}

TEST(ZeltoWheelRule, TheFocusedControlTakesTheWheelAndAScrollBarAlwaysDoes)
{
    Page page;
    page.choice->setFocus();
    ASSERT_TRUE(page.choice->hasFocus());
    turn(page.choice, -120);
    EXPECT_EQ(page.choice->currentIndex(), 1) << "chosen by a click or a tab, the control takes the wheel";
    EXPECT_EQ(page.window.verticalScrollBar()->value(), 0);

    page.number->setFocus();
    turn(page.number, 120);
    EXPECT_EQ(page.number->value(), 6);

    QScrollBar* bar = page.window.verticalScrollBar();
    bar->clearFocus();
    turn(bar, -120);
    EXPECT_GT(bar->value(), 0) << "a scroll bar is what the wheel moves";
}

TEST(ZeltoWheelRule, AWheelGivesTheFocusToNoControl)
{
    // The window system gives the wheel focus before any filter sees the
    // wheel: a control shown has none to give.
    Page page;
    for (QWidget* control : page.window.widget()->findChildren<QWidget*>())
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus) << control->objectName().toStdString();
    EXPECT_EQ(page.choice->focusPolicy(), Qt::StrongFocus) << "a click or a tab still gives it";
}

TEST(ZeltoWheelRule, InstallingTwiceKeepsOneRule)
{
    ZeltoWheelRule::install();
    ZeltoWheelRule::install();
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QObject*>(QStringLiteral("zelto-wheel-rule"),
                                                                     Qt::FindDirectChildrenOnly)
                  .size(),
              1);
}
