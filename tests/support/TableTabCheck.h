#pragma once

#include <QStringList>

class QWidget;

// Every table and tree of a window that Tab stops on is one stop of the
// window's order, as a person using the keyboard meets it: Tab from it goes
// on to a control outside it, Shift+Tab from there comes back to it, and
// Shift+Tab from it goes back to a control outside it. Tables of windows
// opened from `window` (sheets) are left to their own windows. The focus is
// given back where it was.
namespace TableTabCheck {

// One line per fault, naming the table: "Tab stays in the table NAME"…
QStringList faults(QWidget& window);

}  // namespace TableTabCheck
