#pragma once

// The memory a task takes at its peak, for the benchmarks whose
// goal bounds it.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

// One "Vm…:" line of /proc/self/status, in kilobytes.
inline int64_t statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The memory `work` takes at its peak, above what the process held. It runs
// once in a forked child, whose high-water mark is first reset to what it
// inherited (the rusage of a child does not count inherited pages, so it
// cannot be compared with the parent's resident size).
template <class Work>
double peakBytes(Work&& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The parent keeps freed memory for reuse; hand it back first, or
        // the work would grow into pages already counted.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const int64_t before = statusKilobytes("VmRSS:");
        work();
        const int64_t grown = (statusKilobytes("VmHWM:") - before) * 1024;
        [[maybe_unused]] const ssize_t written = write(channel[1], &grown, sizeof grown);
        _exit(0);
    }
    close(channel[1]);
    int64_t grown = 0;
    const ssize_t got = read(channel[0], &grown, sizeof grown);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == ssize_t(sizeof grown) ? double(grown) : 0;
}

