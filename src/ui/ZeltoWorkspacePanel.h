#pragma once

#include <QWidget>

// Frames an operation pane of a register window: the pane takes all the
// space it is given, on the register's catalog surface, 9 points inside the
// workspace backdrop. The returned frame takes ownership of `content`.
QWidget* zeltoWorkspacePanel(QWidget* content, QWidget* parent = nullptr);
