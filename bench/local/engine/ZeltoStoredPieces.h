#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/ZeltoSqlite.h"

// What a save of the local business wrote, read from its file, and the
// baseline that writing those bytes alone costs.
namespace ZeltoStoredPieces {

// The stored pieces by row, and the list that orders them.
inline std::map<int64_t, QByteArray> read(const QString& file)
{
    ZeltoSqlite db = ZeltoSqlite::open(file);
    std::map<int64_t, QByteArray> rows;
    ZeltoSqliteStatement pieces = db.prepare("SELECT id, payload FROM demo_piece");
    while (pieces.step())
        rows[pieces.int64(0)] = pieces.blob(1);
    ZeltoSqliteStatement list = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
    if (list.step())
        rows[0] = list.blob(0);
    return rows;
}

// The bytes of the rows (the list included) that `after` holds and `before`
// did not hold alike: the bytes of the document a save had to write.
inline qsizetype changedBytes(const std::map<int64_t, QByteArray>& before, const std::map<int64_t, QByteArray>& after)
{
    qsizetype bytes = 0;
    for (const auto& [row, payload] : after) {
        const auto found = before.find(row);
        if (found == before.end() || found->second != payload)
            bytes += payload.size();
    }
    return bytes;
}

// One write of `bytes` to a file, made durable before it returns.
inline void fsyncedWrite(const QString& file, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step <= 0)
            break;
        written += step;
    }
    ::fsync(fd);
    ::close(fd);
}

// Bytes this process has handed to write(2) so far (`wchar` of
// /proc/self/io): whether a baseline that should write does write.
inline int64_t writtenByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

}  // namespace ZeltoStoredPieces
