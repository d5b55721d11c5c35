/*
 * Opens a small dialog for each case and checks two answers of FocusCheck: the Tab stops that
 * speak nothing, and what is wrong with the place the focus has when the window opens. A case adds
 * its widgets and chooses the focus before the dialog is shown; the answers are read once the
 * window is active.
 */
#include <functional>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/FocusCheck.h"
#include "support/StringPrinter.h"
#include "ui/ZeltoAccessibility.h"

namespace {

// A titled dialog holding what each case adds to it, shown and active: the
// least that shows where the keys would go wrong, and what the check tells.
struct FocusCase {
    const char* name;
    std::function<void(QDialog&, QVBoxLayout&)> add;
    QStringList unnamed;
    // Empty when the window opens with the focus on something that speaks.
    QString opening;
};

TEST(FocusCheckTest, TellsTabStopsThatSpeakNothingAndAWindowOpenedWithoutFocus)
{
    const FocusCase cases[] = {
        {"a field and its button, the field focused",
         [](QDialog& window, QVBoxLayout& column) {
             auto* fund = new QLineEdit(&window);
             ZeltoAccessibility::label(fund, QStringLiteral("Fondo inicial"));
             column.addWidget(fund);
             column.addWidget(new QPushButton(QStringLiteral("Abrir turno"), &window));
             // The window is not shown yet: Qt remembers the choice and gives the field the focus
             // when the window becomes active.
             fund->setFocus();
         },
         {},
         {}},
        {"a scroll area that takes Tab",
         [](QDialog& window, QVBoxLayout& column) {
             auto* area = new QScrollArea(&window);
             area->setWidget(new QPushButton(QStringLiteral("Imprimir")));
             // Taken back from the program's rule, as a plain Qt area is.
             area->setProperty("zeltoFocusKeptInSight", true);
             area->setFocusPolicy(Qt::StrongFocus);
             column.addWidget(area);
             // The focus goes to the area and not to the button inside it, so the same unnamed
             // widget is told twice, as a Tab stop and as the opening focus.
             area->setFocus();
         },
         {QStringLiteral("QScrollArea in zelto-sample-window: a Tab stop with nothing to speak")},
         QStringLiteral("QScrollArea in zelto-sample-window: the window opens with the focus on it, which speaks nothing")},
        {"nothing focused",
         [](QDialog& window, QVBoxLayout& column) {
             auto* print = new QPushButton(QStringLiteral("Imprimir"), &window);
             print->setObjectName(QStringLiteral("zelto-sample-print"));
             column.addWidget(print);
             // The dialog itself takes the focus, not its button, and that counts as nowhere. The
             // button speaks its text, so no stop is unnamed.
             window.setFocus();
         },
         {},
         QStringLiteral("zelto-sample-window: opens with the focus nowhere")},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        window.setObjectName(QStringLiteral("zelto-sample-window"));
        window.setWindowTitle(QStringLiteral("Turno cerrado"));
        auto* column = new QVBoxLayout(&window);
        c.add(window, *column);
        window.show();
        window.activateWindow();
        // Keyboard focus follows the active window, so reading it earlier could find none.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(FocusCheck::unnamedStops(window), c.unnamed);
        EXPECT_EQ(FocusCheck::openingFocus(window), c.opening);
    }
}

}  // namespace
