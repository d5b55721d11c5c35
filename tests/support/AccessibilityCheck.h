#pragma once

#include <QStringList>

class QWidget;

// What a person who cannot see the screen meets on a window: the tree of
// accessible objects a screen reader walks (QAccessibleInterface), from the
// window down. One line per fault, naming the widget by its object name
// (else its class and text):
//   - the window reports itself as a window, a dialog or an alert, and a
//     window or dialog has a title;
//   - every control (button, field, picker, list, slider, progress bar) has
//     a name to speak, and no name spoken is an automation identifier;
//   - a button's or a label's name holds the words it shows (its text less
//     the mnemonic's mark and the glyphs drawn as ornaments), so a name
//     given once never goes stale when the text changes;
//   - no name speaks a glyph that is only drawn: a chevron, an arrow, a
//     check mark, an icon font's character;
//   - every row a list or a table shows speaks its text, the words of a
//     widget placed in it included;
//   - every control shown can be reached from the window down, unless it
//     lies inside something hidden from assistive technology on purpose.
// Qt's own dialogs are checked as windows only: their controls are named
// by Qt and its translation.
namespace AccessibilityCheck {

QStringList faults(const QWidget& window);

// The fault of one control shown now, looked at on its own (a wait that
// turns only for a moment): nothing to speak, or its identifier spoken.
// Empty when it has none, or when it is hidden from readers on purpose.
QString unspoken(QWidget& control);

// The words a control shows, as a screen reader should say them: its text
// without the mnemonic's mark and without ornament glyphs, simplified.
QString shownWords(const QWidget& widget);

// The buttons of `window` a screen reader would speak alike, each the same
// name as another ("Revisar" on every row): one line per name, its count.
// A choice among others (a tab, a segment of an exclusive group) names what
// it shows and is left out.
QStringList alike(const QWidget& window);

// A widget as a fault names it: by its object name, else by its kind, its
// words and the nearest named widget that holds it.
QString who(const QWidget& widget);

}  // namespace AccessibilityCheck
