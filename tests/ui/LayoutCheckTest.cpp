/*
 * Places widgets at sizes worked out from the screen and the font, so that each window has known
 * texts cut or buttons out of reach, and compares what LayoutCheck names with what was arranged.
 * Widgets are told apart by their object names, which the faults start with, and table and list
 * cells by row and column. The tests cover widgets in a window, hidden widgets and separate
 * windows, the cells of views, and dialogs that need room for a title bar. Each window is shown
 * and exposed before it is checked, because layout and visibility are settled by then.
 */
#include <functional>
#include <memory>

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/LayoutCheck.h"
#include "ui/ZeltoAmountLabel.h"

namespace {

// The names the faults start with, in the order found.
std::string faultyNames(const QWidget& window)
{
    QStringList names;
    // A fault reads as a name, a colon and a space, then the reason, and the part before the first
    // such separator is kept. No faults give an empty string, which is how the cases write a clean
    // window.
    for (const QString& fault : LayoutCheck::faults(window))
        names << fault.section(QStringLiteral(": "), 0, 0);
    return names.join(QStringLiteral(", ")).toStdString();
}

// Names and places the widget and hands the same pointer back, so that a widget can be created and
// placed in one expression. The name matters: it is what the expected strings list.
template <class T>
T* placed(T* widget, const char* name, const QRect& geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// A scroll area of `window` whose content, of `content` size, holds push
// buttons named and titled by their names.
QScrollArea* scrollArea(QWidget& window, const char* name, const QRect& geometry, const QSize& content,
                        std::initializer_list<std::pair<const char*, QRect>> buttons)
{
    auto* area = placed(new QScrollArea(&window), name, geometry);
    auto* inside = new QWidget;
    // A scroll area leaves its content at this size unless told to resize it, so content of 400 ×
    // 30 overflows an area of 150 × 40 instead of being squeezed into it. The area owns the
    // content once setWidget() has it.
    inside->resize(content);
    for (const auto& [button, place] : buttons)
        placed(new QPushButton(QString::fromLatin1(button), inside), button, place);
    area->setWidget(inside);
    return area;
}

constexpr const char* kSentence = "Zelto consultará el resultado de la cancelación en Quembino.";

}  // namespace

TEST(LayoutCheck, NamesEveryButtonOffTheScreenAndEveryTextCut)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The positions below are worked out for this screen. On another size a window meant to hang
    // over an edge might fit, so the test stops here.
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    // Measured from the application's font, so the cases hold whichever font is in use: a label 10
    // pixels wider than the sentence shows it whole, one 10 pixels narrower cuts it.
    const int line = QFontMetrics(QApplication::font()).height() + 4;
    const int sentence = QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromUtf8(kSentence));

    struct Case {
        const char* name;
        // Fills the window, 600 × 300 at 100, 100 unless it moves it.
        std::function<void(QWidget& window)> build;
        const char* faulty;
    };
    const Case cases[] = {
        {"everything whole",
         [&](QWidget& window) {
             placed(new QLabel(QString::fromUtf8(kSentence), &window), "label", QRect(0, 0, sentence + 10, line));
             auto* wrapped = placed(new QLabel(QString::fromUtf8(kSentence), &window), "wrapped", QRect(0, 40, 120, 0));
             // Wrapping is turned on before heightForWidth() is asked, so that the height covers
             // the lines the sentence breaks into at 120 pixels.
             wrapped->setWordWrap(true);
             wrapped->resize(120, wrapped->heightForWidth(120));
             auto* button = placed(new QPushButton(QStringLiteral("Cobrar"), &window), "button", QRect(0, 150, 0, 0));
             button->resize(button->sizeHint());
         },
         ""},
        {"a label narrower than its text",
         [&](QWidget& window) {
             placed(new QLabel(QString::fromUtf8(kSentence), &window), "label", QRect(0, 0, sentence - 10, line));
         },
         "label"},
        {"a label lower than its text",
         [&](QWidget& window) {
             placed(new QLabel(QString::fromUtf8(kSentence), &window), "label", QRect(0, 0, sentence + 10, line / 2));
         },
         "label"},
        {"a wrapped label lower than its lines",
         [&](QWidget& window) {
             auto* wrapped = placed(new QLabel(QString::fromUtf8(kSentence), &window), "wrapped", QRect(0, 0, 120, line));
             wrapped->setWordWrap(true);
         },
         "wrapped"},
        {"a push button narrower than its text",
         [&](QWidget& window) {
             auto* button = placed(new QPushButton(QStringLiteral("Confirmar venta en Quembino"), &window), "button",
                                   QRect(0, 0, 0, 0));
             // Half the width it asks for but its full height, so that the width alone is at
             // fault.
             button->resize(button->sizeHint().width() / 2, button->sizeHint().height());
         },
         "button"},
        {"a button cut by the frame it sits in",
         [&](QWidget& window) {
             // The button runs from 100 to 200 in a frame 150 wide, so its right half is cut
             // although the window has room for it. The frame itself is whole and is not named.
             auto* frame = placed(new QWidget(&window), "frame", QRect(0, 0, 150, 100));
             placed(new QPushButton(QStringLiteral("Cerrar"), frame), "button", QRect(100, 10, 100, 30));
         },
         "button"},
        {"a button below the screen",
         [&](QWidget& window) {
             // The screen's bottom is 767, so the window starts at 567 and its 300 pixels reach
             // past the edge. The button begins at 567 + 250 = 817, wholly below the screen, and
             // both are named.
             window.move(100, screen.bottom() - 200);
             placed(new QPushButton(QStringLiteral("Cerrar"), &window), "button", QRect(0, 250, 100, 30));
         },
         "window, button"},
        {"a button beyond the right edge of the screen",
         [&](QWidget& window) {
             // The screen's right edge is 1023, so the window starts at 573 and is 600 wide. The
             // button begins at 573 + 480 = 1053, beyond the edge.
             window.move(screen.right() - 450, 100);
             placed(new QPushButton(QStringLiteral("Cerrar"), &window), "button", QRect(480, 0, 100, 30));
         },
         "window, button"},
        {"a row cut by a scroll area without a scroll bar",
         [&](QWidget& window) {
             // In a strip 150 wide the first button ends at 100 and is whole, the second runs from
             // 110 to 210 and is cut, and the third starts at 220, out of sight. With both bars
             // off nothing can bring them into view.
             QScrollArea* area = scrollArea(window, "strip", QRect(0, 0, 150, 40), QSize(400, 30),
                                            {{"first", QRect(0, 0, 100, 30)},
                                             {"second", QRect(110, 0, 100, 30)},
                                             {"third", QRect(220, 0, 100, 30)}});
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         },
         "second, third"},
        {"a column a scroll bar scrolls",
         [&](QWidget& window) {
             // The area is 100 high, so “cut” at 80 to 110 is shown in part and “away” at 300 not
             // at all. The vertical bar set below reaches both, and neither is a fault.
             QScrollArea* area = scrollArea(window, "fields", QRect(0, 0, 250, 100), QSize(200, 400),
                                            {{"first", QRect(0, 0, 100, 30)},
                                             {"cut", QRect(0, 80, 100, 30)},
                                             {"away", QRect(0, 300, 100, 30)}});
             area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
         },
         ""},
        {"an amount drawn smaller to fit, and one that cannot be",
         [&](QWidget& window) {
             const QString amount = QStringLiteral("$10,000,000,000.00");
             const int width = QFontMetrics(window.font()).horizontalAdvance(amount);
             // At 80 % of the amount's width the label is expected to draw it smaller and keep it
             // whole; at half the width, below, it is expected to be cut.
             placed(new ZeltoAmountLabel(amount, &window), "smaller", QRect(0, 0, width * 8 / 10, line));
             placed(new ZeltoAmountLabel(amount, &window), "cut", QRect(0, 40, width / 2, line));
         },
         "cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        // Set before the case builds its content, so that a case can still move the window.
        window.setGeometry(100, 100, 600, 300);
        c.build(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(faultyNames(window), c.faulty) << LayoutCheck::faults(window).join(QLatin1Char('\n')).toStdString();
    }
}

TEST(LayoutCheck, LeavesHiddenWidgetsAndOtherWindowsOut)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* hidden = new QLabel(QString::fromUtf8(kSentence), &window);
    // Far too small for its sentence, so it would be named if hidden widgets were read.
    hidden->setGeometry(0, 0, 20, 10);
    hidden->hide();
    // The dialog flag makes the sheet a window of its own even though it has a parent. Its faults
    // must not be told as those of the parent's window, and it needs its own show().
    auto* sheet = new QWidget(&window, Qt::Dialog);
    // It reaches 1200 across and 900 down on a screen of 1024 × 768, and its button starts at
    // 1100, 850. Asked about directly, the sheet therefore has two faults.
    sheet->setGeometry(900, 700, 300, 200);
    (new QPushButton(QStringLiteral("Cerrar"), sheet))->setGeometry(200, 150, 100, 30);
    window.show();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    EXPECT_TRUE(LayoutCheck::faults(window).isEmpty());
    EXPECT_EQ(LayoutCheck::faults(*sheet).size(), 2) << "the sheet and its button, off the screen";
}

// A cell of a table, tree or list whose text does not fit is named with its
// row and column, whatever the column holds; a view sized to its texts, or
// wrapping them onto rows as tall as they need, has none.
TEST(LayoutCheck, NamesEveryCellOfAViewThatCutsItsText)
{
    const QString name = QStringLiteral("Concha de vainilla rellena de crema pastelera");
    const QString date = QStringLiteral("16 dic 2026, 10:05 a.m.");
    // A table of one row of `texts` in columns of `widths` (none: sized to
    // their texts), its text wrapped when `wrap`.
    const auto table = [](QWidget& window, const QStringList& texts, const QList<int>& widths, bool wrap) {
        auto* view = placed(new QTableWidget(1, int(texts.size()), &window), "table", QRect(0, 0, 580, 200));
        view->setWordWrap(wrap);
        for (int column = 0; column < texts.size(); ++column)
            view->setItem(0, column, new QTableWidgetItem(texts[column]));
        for (int column = 0; column < widths.size(); ++column)
            view->setColumnWidth(column, widths[column]);
        if (widths.isEmpty())
            view->resizeColumnsToContents();
        // Last, because the height of a wrapped text depends on the width its column has by now.
        view->resizeRowsToContents();
        return view;
    };
    struct Case {
        const char* name;
        std::function<void(QWidget& window)> build;
        // "row, column" of each cut cell.
        const char* cut;
    };
    const Case cases[] = {
        {"columns sized to their texts", [&](QWidget& window) { table(window, {name, date}, {}, false); }, ""},
        {"an elided name and a cut date",
         [&](QWidget& window) { table(window, {name, date}, {120, 90}, false); }, "1 1, 1 2"},
        {"a name wrapped onto a row as tall as its lines, beside its date",
         [&](QWidget& window) {
             // The 0 is a starting width only. The date's column is fitted to its text next, and
             // the rows are fitted again because their heights were taken at the old widths.
             auto* view = table(window, {name, date}, {120, 0}, true);
             view->resizeColumnToContents(1);
             view->resizeRowsToContents();
         },
         ""},
        {"a name wrapped in a row too low for its lines",
         [&](QWidget& window) {
             auto* view = table(window, {name, date}, {120, 0}, true);
             view->resizeColumnToContents(1);
             // Room for one line: enough for the date, whose column fits it, but not for the name,
             // which wraps at 120 pixels.
             view->setRowHeight(0, view->fontMetrics().height() + 4);
         },
         "1 1"},
        {"a column past the view's edge with no scroll bar to reach it",
         [&](QWidget& window) {
             auto* view = table(window, {name, date}, {}, false);
             // The name's column takes 560 of the view's 580 pixels, so the date's column is as
             // wide as its text but runs past the edge. The case after this one differs only in
             // its scroll bar, which makes the date reachable.
             view->setColumnWidth(0, 560);
             view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         },
         "1 2"},
        {"a column a scroll bar reaches",
         [&](QWidget& window) {
             auto* view = table(window, {name, date}, {}, false);
             view->setColumnWidth(0, 560);
             view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
         },
         ""},
        {"a list narrower than its row, with no scroll bar across",
         [&](QWidget& window) {
             auto* list = placed(new QListWidget(&window), "list", QRect(0, 0, 100, 100));
             list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             list->addItem(name);
         },
         "1 1"},
        {"a list that wraps its rows",
         [&](QWidget& window) {
             auto* list = placed(new QListWidget(&window), "list", QRect(0, 0, 100, 200));
             list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             // The bar stays off as in the case before, but the name now breaks into lines within
             // the width, and the taller list has room for them.
             list->setWordWrap(true);
             list->setResizeMode(QListView::Adjust);
             list->addItem(name);
         },
         ""},
        {"a hidden column and a cell that holds a widget of its own",
         [&](QWidget& window) {
             // At 40 pixels both texts would be cut. Neither counts: the first column is hidden,
             // and the second cell is covered by a widget.
             auto* view = table(window, {name, date}, {40, 40}, false);
             view->setColumnHidden(0, true);
             view->setCellWidget(0, 1, new QWidget);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(100, 100, 600, 300);
        c.build(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStringList cut;
        static const QRegularExpression place(QStringLiteral("row (\\d+), column (\\d+)"));
        const QStringList found = LayoutCheck::cutCells(window);
        for (const QString& fault : found) {
            const QRegularExpressionMatch match = place.match(fault);
            // The check counts rows and columns from 1, so the cell at index 0, 1 is told as “1
            // 2”. A fault that does not match the pattern is kept whole, so that it shows up in
            // the comparison and is not lost.
            cut << (match.hasMatch() ? match.captured(1) + u' ' + match.captured(2) : fault);
        }
        EXPECT_EQ(cut.join(QStringLiteral(", ")).toStdString(), c.cut) << found.join(u'\n').toStdString();
    }
}

// The offscreen platform frames no window; a window manager adds a title bar
// and borders, which a dialog as tall as the screen pushes past its edge,
// and cuts a title wider than the title bar leaves it with "…".
TEST(LayoutCheck, NamesADialogWhoseTitleBarOrTitleWouldNotFit)
{
    struct Case {
        const char* name;
        QSize size;
        const char* title;
        const char* faulty;
    };
    // On a screen 768 high, a dialog of 740 leaves 28 pixels for its frame, which is too little,
    // while one of 700 leaves 68. The last two share a title and a height and differ in width
    // alone.
    const Case cases[] = {
        {"taller than the screen leaves a framed window", QSize(400, 740), "Cerrar turno", "sheet"},
        {"room left for a title bar", QSize(400, 700), "Cerrar turno", ""},
        {"narrower than its title", QSize(150, 120), "¿Vaciar la orden?", "sheet"},
        {"as wide as its title", QSize(420, 120), "¿Vaciar la orden?", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog sheet;
        sheet.setObjectName(QStringLiteral("sheet"));
        sheet.setFixedSize(c.size);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        // Titled once shown, so that the program's rule for dialogs leaves
        // its width as it is.
        sheet.setWindowTitle(QString::fromUtf8(c.title));
        // Both checks are joined and the result only says whether anything was found, so a case
        // does not tell which of the two spoke; the failure message prints their lines.
        const QStringList found = LayoutCheck::faults(sheet) + LayoutCheck::titleFaults(sheet);
        EXPECT_EQ(found.isEmpty() ? "" : "sheet", std::string(c.faulty)) << found.join(QLatin1Char('\n')).toStdString();
    }
}
