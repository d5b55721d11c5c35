#pragma once

#include <QString>
#include <QWidget>

class QAbstractItemView;

// How the screens name their controls. The identifier is for automation and
// goes to the object name only; what a person hears is the accessible name:
// the control's visible text (a button's, a check box's, a label's), the
// label of its form row (a buddy), or the spoken label given here for a
// control that shows no words of its own (a field, a picker, an icon). A
// label given to a text label, whose text is what it says, tells what that
// text is (its description); one given to a picker is its title, which
// Linux screen readers take from a label naming it.
namespace ZeltoAccessibility {

void identify(QWidget* widget, const QString& identifier, const QString& label = {});

// The spoken label of a control that shows no words of its own.
void label(QWidget* widget, const QString& label);

// Leaves a purely decorative widget out of what assistive technology
// reads: it reports itself invisible and without a role.
void hide(QWidget* widget);

// A top-level widget that is neither a dialog nor a main window (a
// settings window, a popover): a screen reader announces it as a window,
// by its title, not as a plain panel.
void window(QWidget* window);

// A list whose rows are widgets placed in its cells, each holding its own
// controls: a screen reader meets the rows shown as the list's items, each
// marked with row() and spoken by its name, and reaches the controls in
// them, which the cells of an item view would hide from it.
void widgetRows(QAbstractItemView* view);
void row(QWidget* row, const QString& name);

}  // namespace ZeltoAccessibility
