#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Runs a registered test child (see TestChild.h) under the file-call
// recorder, a library preloaded into it, to see the order in which files
// reach the disk.
namespace FileCalls {

// Runs the child to the end, recording its calls on files under `folder`
// into `calls` (one call a line, its parts separated by tabs). Returns the
// child's exit code (-1 when it crashed or the recorder is missing); what
// it wrote to its standard output goes to `output` when given.
int run(const QString& child, const QStringList& arguments, const QString& folder, QStringList& calls,
        QByteArray* output = nullptr);

// Empty when every time `target` was put in place it survives a power
// loss: its bytes written under a temporary name, that file synced after
// its last write, then renamed or linked over `target`, then the folder
// synced. Otherwise says what was missing.
QString durablePlacements(const QStringList& calls, const QString& target);

// What a SQLite file in write-ahead log mode did with `database` and its
// log, as seen in `calls`, where the child marks each change it reported
// saved by unlinking a file under `markerPrefix` (an unlink that finds
// nothing, but is recorded). Empty when no change reported saved could be
// lost at a power cut at any point of the calls: every write of the log is
// synced before the next mark, a log just made is in a synced folder before
// the next mark, the database is written only from a synced log, and the log
// starts over (written again from its first byte), is cut or is removed only
// once the database written from it is synced. Otherwise says the first
// call that breaks one of these.
QString walCommitsDurable(const QStringList& calls, const QString& database, const QString& markerPrefix);

// Inside a child run under the recorder: the next `count` syncs of `path`
// fail with `error` (ENOSPC, EROFS, EIO…) without reaching the disk, as on a
// failing disk; a count of 0 lets the disk work again. False when the
// recorder is not loaded.
bool failSyncs(const QString& path, int error, int count);
// The same for every kind of write of `path` (a full disk: ENOSPC).
bool failWrites(const QString& path, int error, int count);

// How many recorded calls of `kind` ("pwrite", "fsync", "truncate",
// "unlink", …) name `path`; with `offset`, only the writes at that offset.
int count(const QStringList& calls, const QString& kind, const QString& path, std::optional<long long> offset = {});

}  // namespace FileCalls
