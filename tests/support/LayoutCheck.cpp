/*
 * Measures widgets that are already laid out and reports in plain text what is cut, too small for
 * its text, covered by another control or off the screen. It measures in two ways: a widget's
 * global rectangle is trimmed by each ancestor to learn what can be seen, and the size a text asks
 * of its font, style or delegate is held against the room it has. The functions that return a list
 * walk the widgets under the one they are given, or judge the window alone, and an empty list
 * means nothing was found. Hidden widgets are passed over, so a window has to be shown before it
 * is checked. Nothing is kept between calls.
 */
#include "support/LayoutCheck.h"

#include <cmath>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>

#include "ui/ZeltoWindowFrame.h"

namespace {

// Global coordinates let widgets with different parents be compared directly.
QRect globalRect(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// Left and top, then the size: a rectangle at 10,20 that is 300 wide and 40 tall reads “10,20
// 300×40”.
QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Raw text, with any markup or mnemonic ampersand still in it; empty for what is neither a label
// nor a button.
QString textOfLayoutCheck(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    return {};
}

// The object name wins; without one, the class name followed by the text, if any: QPushButton
// “Guardar”.
QString nameOf(const QWidget& widget)
{
    if (!widget.objectName().isEmpty())
        return widget.objectName();
    const QString kind = QString::fromLatin1(widget.metaObject()->className());
    const QString text = textOfLayoutCheck(widget);
    return text.isEmpty() ? kind : QStringLiteral("%1 “%2”").arg(kind, text);
}

// The scroll area whose viewport `widget` is, if it is one.
const QAbstractScrollArea* scrollAreaOf(const QWidget& widget)
{
    // Other children of the scroll area fail the viewport test, so placement() treats the area as
    // a plain clipping parent for them.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget ? area : nullptr;
}

// The two fields are independent: a widget scrolled out of sight has an empty rectangle and no
// cutter, while one cut halfway has both a rectangle and a cutter.
struct Placement {
    // What of the widget can be seen, in global coordinates: empty when it
    // is scrolled out of sight.
    QRect shown;
    // The widget that cuts it, when one does.
    std::optional<QString> cutBy;
};

// Walks up from `widget` to its window: every widget clips its children to
// its own rectangle. A scroll area that shows its scroll bar in that
// direction only hides what a scroll brings back.
Placement placement(const QWidget& widget, const QWidget& window)
{
    Placement result{globalRect(widget), std::nullopt};
    // Ends as soon as nothing is left in sight. QRect::contains() is false for a null rectangle,
    // so going on would blame the next ancestor for a widget that is merely scrolled away.
    for (const QWidget* up = widget.parentWidget(); up && !result.shown.isEmpty(); up = up->parentWidget()) {
        const QRect room = globalRect(*up);
        const QRect& part = result.shown;
        if (const QAbstractScrollArea* area = scrollAreaOf(*up)) {
            // Each direction is judged apart: a part 500 wide in a viewport 300 wide is excused by
            // a visible horizontal bar, not by a vertical one.
            const bool across = part.left() < room.left() || part.right() > room.right();
            const bool down = part.top() < room.top() || part.bottom() > room.bottom();
            if ((across && !area->horizontalScrollBar()->isVisible()) || (down && !area->verticalScrollBar()->isVisible()))
                result.cutBy = result.cutBy.value_or(nameOf(*area));
        } else if (!room.contains(part)) {
            // value_or() keeps the first cutter met, which is the innermost, even when outer
            // widgets cut further.
            result.cutBy = result.cutBy.value_or(nameOf(*up));
        }
        // Must follow the tests above, since `part` refers to this same rectangle. It is trimmed
        // even where a scroll bar excuses the cut, so that outer ancestors judge only what is
        // still in sight.
        result.shown &= room;
        // A dialog can have a parent widget that does not clip it, so the walk ends once the
        // window itself has trimmed the rectangle.
        if (up == &window)
            break;
    }
    return result;
}

// “&Guardar” becomes “Guardar” and “A && B” becomes “A & B”. The doubled ampersands are set aside
// as a control character first; otherwise removing the single ones would take them too.
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\u0001"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\u0001"), QStringLiteral("&"));
    return text;
}

// No value when the text fits, an exact fit included. A text of 120×16 in a room of 100×20 fails
// by its width alone, and the message still gives both sizes.
std::optional<QString> tooSmall(const QSize& needed, const QSize& room)
{
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return std::nullopt;
    return QStringLiteral("its text needs %1×%2 and has %3×%4")
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

std::optional<QString> labelFault(const QLabel& label)
{
    // A label showing a picture, or nothing, has no text to measure.
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return std::nullopt;
    if (label.wordWrap()) {
        // Wrapping fixes the width, so only the height can fall short. heightForWidth() counts the
        // label's margins, so it is compared with the whole height and not with the room inside
        // them.
        const int needed = label.heightForWidth(label.width());
        if (needed <= label.height())
            return std::nullopt;
        return QStringLiteral("its text, wrapped at a width of %1, needs a height of %2 and has %3")
            .arg(label.width())
            .arg(needed)
            .arg(label.height());
    }
    // A QLabel's margin lies inside its contents rectangle, so it comes off each side: contents
    // 100 wide with a margin of 4 leave 92 for the text.
    const int margin = label.margin();
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    QSize needed;
    const bool rich = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    // Font metrics would measure the tags as if they were text, so rich text is laid out in a
    // document instead.
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        // A text document has a margin of its own by default, which would be added to the size
        // needed.
        document.setDocumentMargin(0);
        document.setHtml(label.text());
        // Rounded up, so that a text 61.2 wide asks for 62 and not for 61.
        needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    } else if (const QSize least = label.minimumSizeHint(); least.width() < label.sizeHint().width()) {
        // A label that draws its text smaller rather than cutting it (an
        // amount's) needs no more than the least width it asks for.
        needed = QSize(least.width() - (label.width() - room.width()), QFontMetrics(label.font()).height());
    } else {
        // Without flags, line breaks count: the widest line gives the width, and the lines
        // together give the height.
        needed = QFontMetrics(label.font()).size(0, label.text());
    }
    return tooSmall(needed, room.size());
}

// The room is what the style leaves for contents once its frame and padding are off. The option is
// filled by hand from the button's state, because QPushButton::initStyleOption() is protected.
std::optional<QString> pushButtonFault(const QPushButton& button)
{
    if (button.text().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.features = QStyleOptionButton::None;
    if (button.isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button.menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // The menu's arrow shares the contents with the text: 90 wide with an indicator of 12 leaves
    // 78.
    if (button.menu())
        room.setWidth(room.width() - button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button));
    const QFontMetrics metrics(button.font());
    QSize needed(metrics.horizontalAdvance(withoutMnemonics(button.text())), metrics.height());
    if (!button.icon().isNull()) {
        // The style's fixed gap between the icon and the text.
        constexpr int kIconSpacing = 4;
        // Icon and text stand side by side, so widths add up while the taller one sets the height:
        // a text of 60×16 with an icon of 20×20 needs 84×20.
        needed.rwidth() += button.iconSize().width() + kIconSpacing;
        needed.setHeight(std::max(needed.height(), button.iconSize().height()));
    }
    return tooSmall(needed, room.size());
}

// A control a person reads or works: a part of a composite one (a picker's
// field, a spin box's arrows) is its owner's.
bool isControl(const QWidget& widget)
{
    // Looks at each ancestor below the window and not just the parent, since a calendar's buttons,
    // for one, lie deeper inside it.
    for (const QWidget* up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QScrollBar*>(up) || up->inherits("QTabBar") || up->inherits("QCalendarWidget"))
            return false;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QLineEdit*>(&widget)
        || qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget);
}

}  // namespace

// Compares each pair of controls once, by the parts of them in sight, so a control scrolled away
// cannot collide with one outside its scroll area.
QStringList LayoutCheck::overlaps(const QWidget& root)
{
    const QWidget& window = *root.window();
    struct Shown {
        const QWidget* widget;
        QRect rect;
    };
    std::vector<Shown> shown;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // findChildren() also reaches dialogs that have a widget here as parent; their controls
        // belong to another window and are left out.
        if (!widget->isVisible() || widget->window() != &window || !isControl(*widget))
            continue;
        // Borders that touch are no overlap.
        const QRect rect = placement(*widget, window).shown.adjusted(1, 1, -1, -1);
        // Nothing valid remains of a control out of sight, nor of one at most two pixels wide or
        // tall, after the shrink above.
        if (rect.isValid())
            shown.push_back({widget, rect});
    }
    QStringList found;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
            // A control inside another, such as a button within a line edit, lies over it by
            // design, so nested pairs do not count.
            if (!a.rect.intersects(b.rect) || a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                continue;
            found << QStringLiteral("%1 and %2: one over the other at %3")
                         .arg(nameOf(*a.widget), nameOf(*b.widget), describe(a.rect & b.rect));
        }
    return found;
}

// Judges only a visible dialog with a frame that is a window itself; for anything else the list is
// empty.
QStringList LayoutCheck::frameFaults(const QWidget& window)
{
    QStringList found;
    const QScreen* screen = window.screen();
    if (!window.isWindow() || !window.isVisible() || !qobject_cast<const QDialog*>(&window) || !screen
        || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return found;
    const QRect available = screen->availableGeometry();
    // geometry() leaves the frame out, and adding the margins grows it on each side: 700 tall with
    // 30 above and 5 below makes 735.
    const QRect framed = window.geometry() + ZeltoWindowFrame::margins(window);
    // Where its frame lies is the window manager's to say (a window moved
    // to a point has its frame there); whether it fits at all is not.
    if (framed.height() > available.height())
        found << QStringLiteral("%1: %2 tall with its title bar and borders, taller than the screen's %3")
                     .arg(nameOf(window), QString::number(framed.height()), describe(available));
    return found;
}

// Takes the same kind of window as frameFaults(), provided it has a title. The title is held
// against the framed width, borders included, and an equal width passes.
QStringList LayoutCheck::titleFaults(const QWidget& window)
{
    QStringList found;
    if (!window.isWindow() || !window.isVisible() || !qobject_cast<const QDialog*>(&window)
        || window.windowFlags().testFlag(Qt::FramelessWindowHint) || window.windowTitle().isEmpty())
        return found;
    const int width = (window.geometry() + ZeltoWindowFrame::margins(window)).width();
    const int titled = ZeltoWindowFrame::titleWidth(window.windowTitle());
    if (titled > width)
        found << QStringLiteral("%1: its title “%2” needs a window %3 wide and has %4")
                     .arg(nameOf(window), window.windowTitle(), QString::number(titled), QString::number(width));
    return found;
}

// The window's own position and frame are judged only when `root` is that window, so checking a
// part of it says nothing about the rest. Overlaps, titles and cells are not included: their
// functions have to be called separately.
QStringList LayoutCheck::faults(const QWidget& root)
{
    QStringList found;
    const QWidget& window = *root.window();
    const QScreen* screen = window.screen();
    // Without a screen this rectangle is null and contains nothing, so the window and its buttons
    // in sight are reported as outside.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (&root == &window && !available.contains(window.frameGeometry()))
        found << QStringLiteral("%1: at %2, outside the screen's %3")
                     .arg(nameOf(window), describe(window.frameGeometry()), describe(available));
    if (&root == &window)
        found << frameFaults(window);
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (!label && !button)
            continue;
        const QString name = nameOf(*widget);
        const Placement place = placement(*widget, window);
        if (place.cutBy)
            found << QStringLiteral("%1: cut by %2").arg(name, *place.cutBy);
        // Only buttons are held to the screen, and by their visible part, so one scrolled out of
        // sight is not reported here.
        if (button && !place.shown.isEmpty() && !available.contains(place.shown))
            found << QStringLiteral("%1: at %2, outside the screen's %3")
                         .arg(name, describe(place.shown), describe(available));
        // Buttons that are not push buttons, such as check boxes and tool buttons, are checked for
        // their place but not for the room of their text.
        std::optional<QString> fault;
        if (label)
            fault = labelFault(*label);
        else if (const auto* push = qobject_cast<const QPushButton*>(widget))
            fault = pushButtonFault(*push);
        if (fault)
            found << QStringLiteral("%1: %2").arg(name, *fault);
    }
    return found;
}

// Compares two pixels of the rendered window near the row's right end, one at mid-height and one
// just above the row; empty when their colours are exactly equal. The window must reach at least
// three pixels above the row.
QString LayoutCheck::bandAcross(const QWidget& row)
{
    QWidget* const window = row.window();
    const QImage picture = window->grab().toImage();
    // For a row 200 wide and 30 tall, the points are 197,15 and 197,-3 in the row's coordinates,
    // mapped to the window because the picture is of all of it.
    const int x = row.width() - 3;
    const QPoint end = row.mapTo(window, QPoint(x, row.height() / 2));
    const QPoint above = row.mapTo(window, QPoint(x, -3));
    const QColor inside = picture.pixelColor(end);
    const QColor outside = picture.pixelColor(above);
    if (inside == outside)
        return QString();
    return QStringLiteral("%1: %2 where its tabs end, %3 above it")
        .arg(nameOf(row), inside.name(), outside.name());
}

namespace {

// The views whose cells a person reads: not the list of a picker's popup or
// a calendar's days, which are their owner's to lay out.
bool readsCells(const QAbstractItemView& view)
{
    // Climbs past window borders, unlike isControl(), because a picker's popup list sits in a
    // window of its own.
    for (const QWidget* up = &view; up; up = up->parentWidget())
        if (qobject_cast<const QComboBox*>(up) || up->inherits("QComboBoxPrivateContainer")
            || up->inherits("QCalendarWidget"))
            return false;
    // cutCellsUnder() dereferences the model, so a view without one must be turned away here.
    return view.model() != nullptr;
}

// Hiding is not part of the common view class, so each kind is asked in its own way; in any other
// view no cell counts as hidden. A tree numbers rows within their parent, hence the extra index.
bool hiddenCell(const QAbstractItemView& view, const QModelIndex& index)
{
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        return table->isRowHidden(index.row()) || table->isColumnHidden(index.column());
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->isRowHidden(index.row(), index.parent()) || tree->isColumnHidden(index.column());
    if (const auto* list = qobject_cast<const QListView*>(&view))
        return list->isRowHidden(index.row());
    return false;
}

// Decides whether cellFault() lets the delegate break lines; a view of another kind counts as not
// wrapping.
bool wraps(const QAbstractItemView& view)
{
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        return table->wordWrap();
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->wordWrap();
    if (const auto* list = qobject_cast<const QListView*>(&view))
        return list->wordWrap();
    return false;
}

// "2" of a column without a title, "2 “Fecha”" of one with.
QString columnTitle(const QAbstractItemView& view, const QModelIndex& index)
{
    // Counted from 1, as the default headerData() does, so a header that merely repeats the number
    // is not printed twice.
    const QString number = QString::number(index.column() + 1);
    const QString title = view.model()->headerData(index.column(), Qt::Horizontal).toString();
    return title.isEmpty() || title == number ? number : QStringLiteral("%1 “%2”").arg(number, title);
}

// The fault of one cell, if it has one.
std::optional<QString> cellFault(const QAbstractItemView& view, const QModelIndex& index, const QRect& cell)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Where a widget is set on the cell, the item's text is not what has to fit.
    if (text.isEmpty() || view.indexWidget(index))
        return std::nullopt;
    const QAbstractScrollArea& area = view;
    const QRect sight = view.viewport()->rect();
    // Both rectangles are in viewport coordinates. The rule is the one placement() follows:
    // running over the edge is a fault only without a visible scroll bar in that direction.
    const bool across = cell.left() < sight.left() || cell.right() > sight.right();
    const bool down = cell.top() < sight.top() || cell.bottom() > sight.bottom();
    if ((across && !area.horizontalScrollBar()->isVisible()) || (down && !area.verticalScrollBar()->isVisible()))
        return QStringLiteral("runs past the view's edge at %1, with no scroll bar to reach it").arg(describe(cell));
    // What the view's own painting asks of its delegate, in the cell's room.
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.widget = &view;
    option.font = view.font();
    // A delegate that wraps needs the cell's width to know where lines break, and the height it
    // asks for follows from that.
    option.rect = cell;
    // A view whose icon size was never set returns an invalid one, so 16×16 is used instead.
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    option.textElideMode = view.textElideMode();
    if (wraps(view))
        option.features |= QStyleOptionViewItem::WrapText;
    // Asked per index, since a row or column can have a delegate of its own.
    return tooSmall(view.itemDelegateForIndex(index)->sizeHint(option, index), cell.size());
}

// The cells of `view` under `parent` that lie in sight, row by row: rows
// below the view's sight end the walk.
void cutCellsUnder(const QAbstractItemView& view, const QModelIndex& parent, const QString& name, QStringList& found)
{
    const QAbstractItemModel& model = *view.model();
    const QRect sight = view.viewport()->rect();
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        bool below = true;
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            if (hiddenCell(view, index))
                continue;
            const QRect cell = view.visualRect(index);
            // An invalid rectangle means the view gives this cell no place, so there is no room to
            // measure.
            if (!cell.isValid())
                continue;
            if (cell.top() <= sight.bottom())
                below = false;
            // A cell partly in sight is still measured, by its full size and not by the visible
            // piece.
            if (!cell.intersects(sight))
                continue;
            if (const auto fault = cellFault(view, index, cell))
                found << QStringLiteral("%1: row %2, column %3, “%4”: %5")
                             .arg(name, QString::number(row + 1), columnTitle(view, index),
                                  index.data(Qt::DisplayRole).toString(), *fault);
        }
        // A tree shows the children of a row's first column, so expansion is asked there. Row
        // numbers in the findings start again at 1 under each parent.
        const QModelIndex first = model.index(row, 0, parent);
        if (tree && tree->isExpanded(first))
            cutCellsUnder(view, first, name, found);
        if (below && !parent.isValid())
            break;
    }
}

}  // namespace

// Looks at the views below `root`, not at `root` itself, so pass a widget that contains the view.
QStringList LayoutCheck::cutCells(const QWidget& root)
{
    QStringList found;
    const QWidget& window = *root.window();
    for (const QAbstractItemView* view : root.findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || view->window() != &window || !readsCells(*view))
            continue;
        // Starts from the view's root index, because a view can show just one branch of its model.
        cutCellsUnder(*view, view->rootIndex(), nameOf(*view), found);
    }
    return found;
}
