#pragma once

class QFrame;
class QString;
class QWidget;

// The popover that opens under a window's workspace button, the same in the
// local window and the connected register.
namespace ZeltoWorkspacePopover {

// An empty popup of the workspace popover's width and font, with a column
// layout of no margins that the caller fills; a screen reader announces it
// as a window named `title`.
QFrame* make(QWidget* parent, const QString& objectName, const QString& title);
// Sized to what was put in it and shown right below `anchor`.
void showBelow(QFrame* popover, const QWidget* anchor);

}  // namespace ZeltoWorkspacePopover
