#pragma once

#include <QString>
#include <QStringList>

// Runs a registered test child (see TestChild.h) under the file-call
// recorder, a library preloaded into it, to see the order in which files
// reach the disk.
namespace FileCalls {

// Runs the child to the end, recording its calls on files under `folder`
// into `calls` (one call a line, its parts separated by tabs). Returns the
// child's exit code (-1 when it crashed or the recorder is missing).
int run(const QString& child, const QStringList& arguments, const QString& folder, QStringList& calls);

// Empty when every time `target` was put in place it survives a power
// loss: its bytes written under a temporary name, that file synced after
// its last write, then renamed or linked over `target`, then the folder
// synced. Otherwise says what was missing.
QString durablePlacements(const QStringList& calls, const QString& target);

}  // namespace FileCalls
