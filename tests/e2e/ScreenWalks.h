#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "support/ScreenWalker.h"

class QAbstractButton;
class QWidget;

// What the every-screen walks share: what they never press, how each screen
// they reach is looked at, and how a walk runs from its starting screens.
// Each screen is checked at 1,024 × 768: nothing cut, no cell of a list or
// table cut, nothing past the window's or the screen's edge, no two controls
// over one another, no English, no value the wheel changes, and what a
// screen reader meets (support/AccessibilityCheck.h: every window titled,
// every control and row spoken by the words it shows, no identifier and no
// drawn glyph read aloud, every wait named while it turns), and every stop
// Tab meets named (support/FocusCheck.h). Each fault is
// told once ("shown screen WHERE: FAULT"), with the first way to it.
namespace ScreenWalks {

// What no walk presses unless it is the walk of that press: leaving the
// mode or the program, ending the session, what replaces the business or
// the program, and the rows that choose a section (each section is a walk
// of its own).
QStringList leaving();

// Looks at one screen as it settled and tells its faults.
void check(QWidget& window, const QString& where);

// The walker's options: never pressing `never`, settling once no busy bar
// turns.
ScreenWalker::Options options(const QStringList& never = leaving());

// The visible button of `window` named `name`.
QAbstractButton* shownButton(const QWidget& window, const QString& name);

// A screen a walk starts on: its name in the way, and how it is reached
// again from wherever the walk left the program.
struct Start {
    QString name;
    ScreenWalker::Reach reach;
};

// Walks from each start in turn, the ways named from `where`; tells
// "walked WHERE LOOKED PRESSED".
void walk(const QList<Start>& starts, const QString& where, const ScreenWalker::Options& options = ScreenWalks::options());

}  // namespace ScreenWalks
