#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;

// What a window manager draws around each of the program's windows (a title
// bar above, borders and a grip below), counted whenever a window is sized
// to its screen or kept on it. A window knows its frame only once the window
// manager framed it; until then, and where no window manager draws one (the
// offscreen platform of the tests), it is taken as the allowance below, so
// that a sheet sized before it is shown still fits once framed.
namespace ZeltoWindowFrame {

// A title bar and the border under the window, as the window managers of
// the program's computers draw them at 1,024 × 768 (Openbox's take 25). The
// borders beside a window are a pixel or none: a window as wide as the
// screen is left as wide.
constexpr QMargins kAllowance{0, 26, 0, 6};
// What a title bar holds besides the title: the window's icon, its buttons
// (minimise, maximise, close) and the margins between them.
constexpr int kTitleDecorationWidth = 128;

// The frame `window` has, or the allowance while it has none.
QMargins margins(const QWidget& window);

// The width a window needs for `title` to be read whole in its title bar.
int titleWidth(const QString& title);

// Moves `window`, frame included, inside `bounds`, moving as little as it can;
// a window taller than `bounds` keeps its title bar in it.
void keepInside(QWidget& window, const QRect& bounds);

// Every dialog of the program, once shown and whenever its size changes,
// lies whole on its screen, title bar and all, and is wide enough for its
// title; one opened before its window was on screen comes up over that
// window once it is. One rule for the whole program: installed once on the
// application.
void install();

}  // namespace ZeltoWindowFrame
