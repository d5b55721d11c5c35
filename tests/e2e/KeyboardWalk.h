#pragma once

#include <functional>

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// What the keyboard walks share: keys pressed where a person's keys go, the
// focus read where they would land, and the screen's order they follow.
// A dialog's closing hands the focus back to the window under it, as a
// window manager does.
namespace KeyboardWalk {

// What a window manager does when the active window goes (a sheet closed):
// the window on top becomes active, and takes back the focus it had.
void settle();

// Where the keys go: an open popup takes them (its focused control, or
// itself), else the focused control of the active window.
QWidget* focused();

// A widget by its object name (else its class) and its spoken name.
QString describe(const QWidget* widget);

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeKeys(const QString& text);

// Where `widget` lies on its window's screen.
QRect place(const QWidget* widget);

// Whether `next` comes after `previous` on screen, read left to right and
// top to bottom, in one column of the window.
bool comesAfter(const QWidget* previous, const QWidget* next);

// Presses Tab from the focus until `until` holds, at most `limit` times;
// the stops passed on the way, the last one included.
QList<QWidget*> tabUntil(const std::function<bool(const QWidget*)>& until, int limit);

}  // namespace KeyboardWalk
