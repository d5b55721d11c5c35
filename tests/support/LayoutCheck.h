#pragma once

#include <QStringList>

class QWidget;

// Whether a window, or a part of one, shows what it holds on its screen,
// whole. One line per fault, naming the widget by its objectName (else its
// class and text):
//   - the window, frame included, or a visible button in it, that lies, even
//     in part, outside the screen's available geometry;
//   - a visible label or button cut by the widget it sits in: by its window,
//     by a frame, or by a scroll area that shows no scroll bar to reach the
//     rest (a scroll area with one is fine: the rest is a scroll away);
//   - a visible label or push button too small for its text: the width and
//     height its font needs (a label that draws its text smaller to fit, as
//     an amount's does, the least width it asks for), a word-wrapped label's
//     height for its width, a push button's text and icon against the room
//     its style leaves for them.
// Windows opened from `root` (sheets, menus) are windows of their own and
// are checked on their own. A dialog is checked as frameFaults() says too.
namespace LayoutCheck {

QStringList faults(const QWidget& root);

// Whether a dialog still shows whole once a window manager frames it, which
// the offscreen platform does not: its window with the title bar and
// borders of ZeltoWindowFrame's allowance (its real frame, once it has one)
// is taller than the screen's available geometry. One line per fault.
QStringList frameFaults(const QWidget& window);

// Whether a dialog's title, in the bold title font, is wider than its title
// bar leaves it beside the window's icon and buttons: the window manager
// would cut it with "…". One line per fault.
QStringList titleFaults(const QWidget& window);

// Whether two controls of `root`'s window lie one over the other: buttons,
// fields, pickers and labels with text, where neither holds the other, by
// the part of each its holders let show. One line per pair.
QStringList overlaps(const QWidget& root);

// Whether a row that scrolls sideways (a strip of tabs or chips) paints a
// band of its own colour where its tabs end: the colour at its right end
// against the colour just above it, in a picture of its window. Empty when
// they match, else a line naming both.
QString bandAcross(const QWidget& row);

}  // namespace LayoutCheck

namespace LayoutCheck {

// Whether a visible cell of an item view of `root`'s window (a table, tree
// or list) shows its text whole: one line per cell whose text, as its
// delegate lays it out (wrapped where the view wraps), needs more room than
// the cell has, or whose cell runs past the view's edge where no scroll bar
// reaches the rest. A column can always be sized to its contents or wrap its
// text, so any cut cell is a fault, a date's or an amount's first of all.
// Cells that hold a widget of their own, and the views inside a picker or a
// calendar, are left to the other checks.
QStringList cutCells(const QWidget& root);

}  // namespace LayoutCheck
