#pragma once

#include <QProcess>
#include <QString>

// Another program with a SQLite file open, as a database viewer or a sync
// tool keeps one: a child process that opens the file and reads it once, so
// that it shares the index of the file's write-ahead log, then holds it.
namespace SqliteHolder {

// Starts the child on `file`; true once it holds the file open.
bool start(QProcess& child, const QString& file);
// Ends the child as a crash or a power cut would (SIGKILL): nothing is
// closed, its locks go with it, and the log and its index stay as they are,
// so the next program to open the file rebuilds the index from the log.
// Returns once it is gone.
void killWithoutClosing(QProcess& child);

}  // namespace SqliteHolder
