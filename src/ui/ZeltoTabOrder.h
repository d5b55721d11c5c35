#pragma once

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
void follow(QWidget* anchor, const std::vector<QWidget*>& parts);

// Scrolls `area` to whatever inside it takes the keyboard focus, however the
// focus came (Tab from outside it included), and keeps the area itself out
// of Tab's way.
void keepFocusInSight(QScrollArea* area);

// Every scroll area of the program, as it is first shown, keeps the focus
// in sight that way: Tab goes from the control before it straight to the
// first control inside it, never stopping on the area, which would speak
// no name. One rule for the whole program: installed once on the
// application, before its first window.
void install();

}  // namespace ZeltoTabOrder
