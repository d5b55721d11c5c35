#include <cstdlib>

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoWindowFrame.h"

// Every suite runs under the program's rule for dialogs (support/TestMain.cpp),
// as the program does from main().

namespace {

QRect framed(const QWidget& window)
{
    return window.geometry() + ZeltoWindowFrame::margins(window);
}

}  // namespace

// A question whose text is short makes a narrow box: a window manager cut
// its title to "¿Vaciar... orden?". The box is as wide as its title needs,
// and still opens centred over its window.
TEST(ZeltoWindowFrame, AMessageBoxIsWideEnoughForItsTitle)
{
    QWidget window;
    window.setGeometry(QRect(QPoint(0, ZeltoWindowFrame::kAllowance.top()), QSize(1024, 700)));
    window.show();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("¿Vaciar la orden?"), QStringLiteral("¿Vaciar la orden?"),
                    QMessageBox::NoButton, &window);
    box.setInformativeText(QStringLiteral("Se quitarán los artículos y se restablecerá el cliente de la venta."));
    box.addButton(QStringLiteral("Vaciar orden"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ScreenTest::drain();
    EXPECT_GE(framed(box).width(), ZeltoWindowFrame::titleWidth(box.windowTitle()));
    EXPECT_EQ((LayoutCheck::faults(box) + LayoutCheck::titleFaults(box)).join(u'\n').toStdString(), "");
    // Qt centres it leaving room for the frame it guesses a window has.
    const QPoint off = box.geometry().center() - window.geometry().center();
    EXPECT_LE(std::abs(off.x()), 10) << off.x();
    EXPECT_LE(std::abs(off.y()), 40) << off.y();
}

// A sheet that grows once shown (a report whose printing row comes after
// its document was drawn) moves up as far as it must for its frame to stay
// on the screen; one that fits stays where it was placed.
TEST(ZeltoWindowFrame, ASheetThatGrowsPastTheBottomMovesUpWithItsTitleBarOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog sheet;
    sheet.setWindowTitle(QStringLiteral("Reporte de cierre de caja"));
    sheet.setGeometry(300, 300, 480, 240);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.geometry().topLeft(), QPoint(300, 300)) << "a sheet on the screen is left where it is";

    sheet.resize(480, 560);
    ScreenTest::drain();
    EXPECT_TRUE(screen.contains(framed(sheet))) << framed(sheet).bottom();
    EXPECT_EQ(framed(sheet).bottom(), screen.bottom()) << "moved no further than it must";
    EXPECT_EQ(sheet.x(), 300);
}

// A sheet opened over a part of a window before that part is on screen (a
// register built with a sale it reopens, then placed in the program's
// window; or a window not shown yet) comes up over that window once it is
// shown, not where the part stood alone.
TEST(ZeltoWindowFrame, ASheetOpenedBeforeItsWindowIsShownComesUpOverIt)
{
    struct Case {
        const char* name;
        bool partInWindow;
    };
    for (const Case& c : {Case{"a part placed in a shown window", false}, Case{"a window shown later", true}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(QRect(QPoint(260, 140), QSize(700, 560)));
        auto* part = new QWidget(c.partInWindow ? &window : nullptr);
        std::unique_ptr<QWidget> alone(c.partInWindow ? nullptr : part);
        if (!c.partInWindow) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        auto* sheet = new QDialog(part);
        sheet->setWindowTitle(QStringLiteral("Comprobante"));
        sheet->resize(660, 520);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        ScreenTest::drain();
        if (!c.partInWindow) {
            part->setParent(&window);
            alone.release();
            part->show();
        } else {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        ScreenTest::drain();
        ASSERT_TRUE(sheet->isVisible());
        const QPoint off = framed(*sheet).center() - window.geometry().center();
        EXPECT_LE(std::abs(off.x()), 10) << off.x();
        EXPECT_LE(std::abs(off.y()), 40) << off.y();
    }
}
