/*
 * Runs a child program with a recording library preloaded, then judges the recorded order of its
 * file calls. A record is a line of tab-separated parts: the kind of call, the path, and for some
 * kinds a third part such as an offset or a new name. run() fills the list, and the two durability
 * checks walk it from the oldest call, returning an empty string or the first broken rule in
 * words. The fault functions work on the other side, inside the child, through a symbol the
 * recorder brings with it.
 */
#include "support/FileCalls.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TestChild.h"

namespace FileCalls {

int run(const QString& child, const QStringList& arguments, const QString& folder, QStringList& calls,
        QByteArray* output)
{
    // Built beside the test programs.
    const QString recorder = QCoreApplication::applicationDirPath() + QStringLiteral("/libzelto_file_call_recorder.so");
    // The dynamic loader only warns about a preload it cannot find and runs the program anyway,
    // which would look like a child that made no calls.
    if (!QFileInfo::exists(recorder))
        return -1;
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(QStringLiteral("calls.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), recorder);
    environment.insert(QStringLiteral("ZELTO_FILE_CALLS_UNDER"), folder);
    environment.insert(QStringLiteral("ZELTO_FILE_CALLS_LOG"), log);

    QProcess process;
    process.setProcessEnvironment(environment);
    TestChild::start(process, child, arguments);
    // A child that reads its standard input sees the end of it instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // A child still running after 60 seconds is killed and waited for, so that the process
        // object is not destroyed while it runs.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// For a file T put over the target, the passing order is "write T", "fsync T", "rename T target",
// "fsync folder". Each placement is checked by itself, and the first one that fails ends the
// check.
QString durablePlacements(const QStringList& calls, const QString& target)
{
    const QString folder = QFileInfo(target).absolutePath();
    int placements = 0;
    for (qsizetype placed = 0; placed < calls.size(); ++placed) {
        const QStringList parts = calls[placed].split(QLatin1Char('\t'));
        if (parts.size() != 3 || (parts[0] != QLatin1String("rename") && parts[0] != QLatin1String("link"))
            || parts[2] != target)
            continue;
        ++placements;
        const QString temporary = parts[1];
        const QString where = QStringLiteral(" (placement %1 by %2)").arg(QString::number(placements), parts[0]);
        qsizetype lastWrite = -1;
        for (qsizetype i = 0; i < placed; ++i)
            if (calls[i] == QStringLiteral("write\t") + temporary)
                lastWrite = i;
        if (lastWrite < 0)
            return QStringLiteral("not written under a temporary name") + where;
        bool synced = false;
        // A sync before the last write does not count, since it says nothing about the bytes
        // written after it.
        for (qsizetype i = lastWrite + 1; i < placed; ++i)
            synced = synced || calls[i] == QStringLiteral("fsync\t") + temporary;
        if (!synced)
            return QStringLiteral("the temporary file is not synced between its last write and its placement") + where;
        bool folderSynced = false;
        for (qsizetype i = placed + 1; i < calls.size() && !folderSynced; ++i) {
            // The next call that ends in the target, such as a second rename over it, closes the
            // search: a folder sync after that would belong to the later placement.
            if (calls[i].endsWith(QLatin1Char('\t') + target))
                break;
            folderSynced = calls[i] == QStringLiteral("fsync\t") + folder;
        }
        if (!folderSynced)
            return QStringLiteral("the folder is not synced after the placement") + where;
    }
    // No placement at all is a failure, so a child that saved nothing cannot pass.
    return placements ? QString() : QStringLiteral("never put in place");
}

// Replays the calls over four flags that say what a power cut at this point could lose. For
// example, a write of the log at 0, its fsync, the folder's fsync and then a mark pass; without
// the folder's fsync the mark fails, because walUnplaced is still set.
QString walCommitsDurable(const QStringList& calls, const QString& database, const QString& markerPrefix)
{
    const QString wal = database + QStringLiteral("-wal");
    const QString folder = QFileInfo(database).absolutePath();
    bool walUnsynced = false;
    // The log was made (first written, or written again once removed) and
    // its folder not synced since.
    bool walUnplaced = false;
    bool walExists = false;
    bool databaseUnsynced = false;
    int marks = 0;
    for (qsizetype at = 0; at < calls.size(); ++at) {
        const QStringList parts = calls[at].split(QLatin1Char('\t'));
        // value() gives an empty string for a part the line lacks, so short records match nothing
        // below instead of reading past the end.
        const QString& kind = parts.value(0);
        const QString& path = parts.value(1);
        const QString where = QStringLiteral(" (call %1: %2)").arg(QString::number(at + 1), calls[at]);
        if (kind == QLatin1String("unlink") && path.startsWith(markerPrefix)) {
            ++marks;
            if (walUnsynced)
                return QStringLiteral("a change was reported saved before the log was synced") + where;
            if (walUnplaced)
                return QStringLiteral("a change was reported saved before the folder of a new log was synced") + where;
            continue;
        }
        if (path == wal) {
            const bool startsOver = (kind == QLatin1String("pwrite") && parts.value(2) == QLatin1String("0"))
                                    || kind == QLatin1String("truncate") || kind == QLatin1String("unlink");
            // Starting the log over destroys the only synced copy of changes whose database pages
            // may not have reached the disk yet.
            if (startsOver && databaseUnsynced)
                return QStringLiteral("the log started over, was cut or removed before the database was synced")
                       + where;
            if (kind == QLatin1String("pwrite") || kind == QLatin1String("write")) {
                walUnsynced = true;
                // Set by the write that makes the log and kept by later writes; a sync of the
                // folder clears it, a sync of the log itself does not.
                walUnplaced = walUnplaced || !walExists;
                walExists = true;
            } else if (kind == QLatin1String("fsync")) {
                walUnsynced = false;
            } else if (kind == QLatin1String("unlink")) {
                walExists = false;
                // Unsynced bytes of a removed log no longer matter: the check above has already
                // made sure that the database is synced.
                walUnsynced = false;
            }
        } else if (path == database) {
            if (kind == QLatin1String("pwrite") || kind == QLatin1String("write") || kind == QLatin1String("truncate")) {
                // The database may take a change only once the log can repeat it, or a cut halfway
                // through would leave pages that nothing can restore.
                if (walUnsynced)
                    return QStringLiteral("the database was written while the log held writes not synced") + where;
                databaseUnsynced = true;
            } else if (kind == QLatin1String("fsync")) {
                databaseUnsynced = false;
            }
        } else if (path == folder && kind == QLatin1String("fsync")) {
            walUnplaced = false;
        } else if (path == database + QStringLiteral("-journal")) {
            return QStringLiteral("a rollback journal was used") + where;
        }
    }
    return marks ? QString() : QStringLiteral("no change was reported saved");
}

namespace {

bool armFault(const char* call, const QString& path, int error, int count)
{
    using Fail = void (*)(const char*, const char*, int, int);
    // Looked up at run time, so the program links without the recorder and finds the symbol only
    // when the library is preloaded.
    const auto armed = reinterpret_cast<Fail>(::dlsym(RTLD_DEFAULT, "zelto_file_calls_fail"));
    if (!armed)
        return false;
    // The encoded path lives only until this call returns.
    armed(call, QFile::encodeName(path).constData(), error, count);
    return true;
}

}  // namespace

bool failSyncs(const QString& path, int error, int count)
{
    return armFault("fsync", path, error, count);
}

bool failWrites(const QString& path, int error, int count)
{
    return armFault("write", path, error, count);
}

// The offset is compared as text with the third part: 0 matches "0" but not a call that has no
// third part. Without an offset the third part is ignored.
int count(const QStringList& calls, const QString& kind, const QString& path, std::optional<long long> offset)
{
    int found = 0;
    for (const QString& call : calls) {
        const QStringList parts = call.split(QLatin1Char('\t'));
        if (parts.value(0) == kind && parts.value(1) == path
            && (!offset || parts.value(2) == QString::number(*offset)))
            ++found;
    }
    return found;
}

}  // namespace FileCalls
