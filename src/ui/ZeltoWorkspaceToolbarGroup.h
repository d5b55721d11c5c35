#pragma once

class QString;
class QToolButton;
class QWidget;

// The leading group of every register's toolbar: the wordmark, then the
// caller's workspace switcher. The returned row takes ownership of it.
QWidget* zeltoWorkspaceToolbarGroup(QWidget* workspace, QWidget* parent = nullptr);

// Labels a workspace switcher: a location pin, the title on one line and a
// disclosure chevron; the title is also its spoken description.
void zeltoSetWorkspaceToolbarLabel(QToolButton* button, const QString& title);
