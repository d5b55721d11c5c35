#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class QScrollArea;
class QWidget;

// Tab follows the order in which a window's controls were made, and a
// control made later (a row added to a list, a button made as it comes
// into sight) would come last in the window. The screens that make parts
// as they go put them back where they lie.
namespace ZeltoTabOrder {

// Puts the controls Tab reaches in each of `parts` (the part itself and the
// controls inside it, in the order the part holds them), one part after the
// other, right after `anchor`, which keeps its own place. The anchor takes
// no Tab stop of its own when its focus policy is Qt::ClickFocus.
//
// With `from`, only the parts from that index on are put in order, right
// after the last control Tab reaches in the parts before them (the anchor
// when they have none): for parts added after parts already in order, which
// stay where they are, as does whatever followed them.
void follow(QWidget* anchor, const std::vector<QWidget*>& parts, size_t from = 0);

// Scrolls `area` to whatever inside it takes the keyboard focus, however the
// focus came (Tab from outside it included), once install() has set the
// program's rule up, and keeps the area itself out of Tab's way.
void keepFocusInSight(QScrollArea* area);

// The window of `first` (a sheet's first field, or its main action where it
// has none) opens with the keyboard focus on it: at once when it can take
// it, else as soon as it is shown and on (a sheet still reading what it
// shows opens on its "Cerrar", or on nothing), unless the person pressed a
// key or clicked in the window meanwhile.
void openOn(QWidget* first);
// The same for a control the window of `area` makes once it has read what
// it shows (the first row's button of a list): `first` names it, or nullptr
// while there is none.
void openOn(QWidget* area, std::function<QWidget*()> first);

// The first control Tab reaches inside `area` (shown and on), nullptr when
// none; focusFirst gives it the focus: what a window does by itself as it
// opens, and a popup does not.
QWidget* firstStop(QWidget* area);
void focusFirst(QWidget* area);

// A part of a screen drawn anew (a list's rows, a sheet's footer) hands the
// focus to its new self: the identifier (object name) of the control inside
// `part` that has its window's focus, empty when the focus is elsewhere;
// then, once the part is made again, that control's namesake takes it.
QString focusedIn(const QWidget* part);
void refocus(QWidget* part, const QString& identifier);

// Every scroll area of the program, as it is first shown, keeps the focus
// in sight that way: Tab goes from the control before it straight to the
// first control inside it, never stopping on the area, which would speak
// no name. And a control that had the focus when it was turned off while
// its screen works (a list while it reads, a button while its request is
// out) takes the focus back once it is on again, unless the focus was
// moved meanwhile: Qt hands it to the next control that can take it (often
// the window's "Cerrar", where a Return would close the window) or to none.
// When Qt handed it to a field, it stays there. A window whose focus went nowhere
// otherwise (what held it went out of sight while nothing else could take
// it) gives it to its first control as soon as one can. One rule for the
// whole program: installed once on the application, before its first
// window.
void install();

}  // namespace ZeltoTabOrder
