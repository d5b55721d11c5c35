#pragma once

#include <QStringList>

class QWidget;

// What a screen reader says of the controls a person works with: every
// visible control of `root`'s window (a button, a field, a picker, a list,
// a slider) has a name to speak, and that name is words, not the control's
// automation identifier. One line per control without one, naming it by its
// object name (else its class).
namespace SpokenNames {

QStringList faults(const QWidget& root);

// Whether `widget` is a control a person works with: a button, a field, a
// picker, a list, a slider (not a list's scroll bar or header).
bool isControl(const QWidget& widget);

// Whether `widget` is a part of a composite control that Qt names through
// its owner: the line of a picker or a number field, the list of a picker,
// a calendar's cells.
bool insideComposite(const QWidget& widget);

// What a screen reader on Linux says a control is: its accessible name, or
// for a picker (whose name there is the choice it shows) the text of the
// label that names it.
QString of(QWidget& control);

}  // namespace SpokenNames
