/*
 * Runs a ScreenWalker over a dialog that holds one QListWidget and compares the rows whose
 * itemClicked fired with the rows expected, for lists of 3, 12 and 40 rows.
 */
#include <QDialog>
#include <QListWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/ScreenWalker.h"

namespace {

// A list's rows as the walker presses them: each of a short list, the first
// and the last of a long one.
TEST(ScreenWalkerTest, PressesTheLastRowOfALongListBesideItsFirst)
{
    struct Case {
        const char* name;
        int rows;
        QList<int> pressed;
    };
    const Case cases[] = {
        {"short", 3, {0, 1, 2}},
        {"as long as a short list may be", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"long", 40, {0, 39}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        // A window 200 pixels high cannot show 40 rows at once, so the last row of the long list
        // starts out of sight.
        window.resize(300, 200);
        auto* list = new QListWidget(&window);
        list->setObjectName(QStringLiteral("rows"));
        (new QVBoxLayout(&window))->addWidget(list);
        for (int row = 0; row < c.rows; ++row)
            list->addItem(QStringLiteral("Fila %1").arg(row));
        // Rows are kept in click order and compared as a whole, so a row skipped, clicked twice or
        // taken out of order fails the case.
        QList<int> pressed;
        QObject::connect(list, &QListWidget::itemClicked, [&](QListWidgetItem* item) { pressed << list->row(item); });
        window.show();
        ScreenWalker::Options options;
        options.settleMilliseconds = 200;
        ScreenWalker walker(options, [](QWidget&, const QString&) {});
        walker.walk([&]() -> QWidget* { return &window; }, QStringLiteral("Lista"));
        EXPECT_EQ(pressed, c.pressed);
    }
}

}  // namespace
