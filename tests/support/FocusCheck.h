#pragma once

#include <QList>
#include <QStringList>

class QWidget;

// Where the keyboard focus goes on a window, read as Tab would walk it
// (without pressing a key, so nothing the window does on a focus change
// runs): every stop Tab reaches speaks a name, and a window as it opens
// has its focus on a named control of its own.
namespace FocusCheck {

// The stops Tab reaches in `window`, from the first after the window's own
// place in the chain, each once: what Qt gives the focus to when Tab is
// pressed (a focus proxy's target included), shown and enabled.
QList<QWidget*> tabStops(QWidget& window);

// Every stop of `window` that speaks no name: "WHO: a Tab stop with nothing
// to speak".
QStringList unnamedStops(QWidget& window);

// Where `window`'s focus is as it opened when that is wrong: nowhere, or on
// a control that speaks no name; empty when it is on a named control or the
// window has no Tab stop at all.
QString openingFocus(QWidget& window);

}  // namespace FocusCheck
