#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "support/StoredPieces.h"

// The baseline that writing the bytes a save wrote alone costs, and whether
// a baseline that should write does write.
namespace ZeltoStoredPieces {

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
