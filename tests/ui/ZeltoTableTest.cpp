/*
 * Checks that tables made through zeltoTable let Tab and Shift+Tab pass while the arrows and
 * Return still work on their rows. Each case supplies a function that makes its table, and Window
 * places the result between a search field and a button. TableTabCheck looks for faults first,
 * then the test walks the same path key by key. A plain QTableWidget serves as the counterexample.
 */
#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/TableTabCheck.h"
#include "ui/ZeltoTable.h"

namespace {

// A window as the lists are: a search field, the table, a button under it.
struct Window {
    // Takes a maker and not a finished table, because the table needs this window as its parent.
    // Search, table and button are created in the order Tab should reach them, as Qt's default
    // focus chain follows creation.
    explicit Window(const std::function<QAbstractItemView*(QWidget*)>& make)
    {
        auto* column = new QVBoxLayout(&window);
        search = new QLineEdit(&window);
        column->addWidget(search);
        table = make(&window);
        column->addWidget(table);
        button = new QPushButton(QStringLiteral("Registrar abono"), &window);
        column->addWidget(button);
        window.resize(400, 300);
        window.show();
        // Exposure is enough without waiting for activation: the test reads the focus from the
        // window itself, which remembers its focus widget even while inactive.
        [[maybe_unused]] const bool shown = QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    QLineEdit* search;
    QAbstractItemView* table;
    QPushButton* button;
};

// The table must already have 3 rows and 2 columns, since setItem adds none.
QAbstractItemView* withRows(QTableWidget* table)
{
    table->setObjectName(QStringLiteral("rows"));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("%1·%2").arg(row).arg(column)));
    return table;
}

QAbstractItemView* withRows(QTreeWidget* tree)
{
    tree->setObjectName(QStringLiteral("rows"));
    for (int row = 0; row < 3; ++row)
        new QTreeWidgetItem(tree, {QString::number(row), QStringLiteral("detalle")});
    return tree;
}

// A table made by the program is one stop of Tab and of Shift+Tab, with
// rows or without; left to itself, a Qt table walks its cells and wraps
// round inside.
TEST(ZeltoTable, TabAndShiftTabGoOnPastATableItsArrowsMoveOverItsRows)
{
    struct Case {
        const char* name;
        std::function<QAbstractItemView*(QWidget*)> make;
        // Whether Tab is expected to get out of the table.
        bool leaves;
    };
    const Case cases[] = {
        {"a table widget", [](QWidget* p) { return withRows(zeltoTable<QTableWidget>(3, 2, p)); }, true},
        {"a table view over a model",
         [](QWidget* p) {
             auto* view = zeltoTable<QTableView>(p);
             view->setObjectName(QStringLiteral("rows"));
             // The view does not take ownership of a model through setModel, so the model is made
             // its child to go with it.
             auto* model = new QStandardItemModel(3, 2, view);
             view->setModel(model);
             return view;
         },
         true},
        {"an empty table", [](QWidget* p) { return zeltoTable<QTableWidget>(0, 2, p); }, true},
        {"a tree", [](QWidget* p) { return withRows(zeltoTable<QTreeWidget>(p)); }, true},
        {"a table made without it", [](QWidget* p) { return withRows(new QTableWidget(3, 2, p)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window shown(c.make);
        shown.search->setFocus();
        const QStringList faults = TableTabCheck::faults(shown.window);
        // The plain table must yield at least one fault, which proves that the check can fail at
        // all.
        EXPECT_EQ(faults.isEmpty(), c.leaves) << faults.join(u'\n').toStdString();
        // The check gives the focus back.
        EXPECT_EQ(shown.window.focusWidget(), shown.search);
        if (!c.leaves)
            continue;
        QTest::keyClick(shown.search, Qt::Key_Tab);
        EXPECT_EQ(shown.window.focusWidget(), shown.table);
        QTest::keyClick(shown.table, Qt::Key_Tab);
        EXPECT_EQ(shown.window.focusWidget(), shown.button);
        // Qt steps back on Tab with Shift just as it does on Qt::Key_Backtab.
        QTest::keyClick(shown.button, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(shown.window.focusWidget(), shown.table);
        QTest::keyClick(shown.table, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(shown.window.focusWidget(), shown.search);
        // Down moves to the next row; Return opens the current one.
        if (shown.table->model()->rowCount() < 2)
            continue;
        // The last Shift+Tab left the focus in the search field. Row 0 is set as a known start, so
        // one Down must give row 1.
        shown.table->setFocus();
        shown.table->setCurrentIndex(shown.table->model()->index(0, 0));
        QTest::keyClick(shown.table, Qt::Key_Down);
        EXPECT_EQ(shown.table->currentIndex().row(), 1);
        QSignalSpy activated(shown.table, &QAbstractItemView::activated);
        QTest::keyClick(shown.table, Qt::Key_Return);
        EXPECT_EQ(activated.count(), 1);
    }
}

}  // namespace
