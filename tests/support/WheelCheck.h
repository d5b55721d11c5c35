#pragma once

#include <QStringList>

class QWidget;

// Turns the mouse wheel, one notch, over every visible control of a window
// that holds a value (a choice, a number, a date, a slider), none of them
// with the focus, as a person scrolling the page over them does: a notch
// down and a notch up over each.
// Windows opened from `root` (sheets, menus) are windows of their own and
// are left out.
namespace WheelCheck {

// One turn of the wheel over the middle of `control`, as the window system
// sends it: a negative `delta` turns down (-120 is a notch).
void turn(QWidget& control, int delta);

struct Outcome {
    // The controls turned over, by objectName (else class and shown value).
    QStringList turned;
    // Those whose value the wheel changed: "name: before -> after".
    QStringList changed;
    // Those inside a page with room to scroll that did not scroll under
    // the wheel.
    QStringList unscrolled;
};

Outcome turnOver(QWidget& root);

// Shows each page of a window by its row, the visible buttons whose names
// start with `rowPrefix` (a settings window's sections), and turns the
// wheel over it: the controls are named "row: control".
Outcome turnOverEachPage(QWidget& window, const QString& rowPrefix);

}  // namespace WheelCheck
