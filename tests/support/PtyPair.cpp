/*
 * Opens a pseudo-terminal and hands over what arrives on its master side. The constructor leaves
 * the master non-blocking, and both readers depend on that: draining ends when nothing is waiting.
 */
#include "support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    m_path = QString::fromLocal8Bit(::ptsname(m_master));
    ::chmod(m_path.toLocal8Bit().constData(), 0666);
    m_keeper = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    ::tcgetattr(m_master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_master, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    if (m_keeper >= 0)
        ::close(m_keeper);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray PtyPair::readAvailable()
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        // With nothing waiting, the non-blocking read returns -1 at once, which ends the loop; a
        // blocking one would hang here.
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

QByteArray PtyPair::read(qsizetype count, int limitMilliseconds)
{
    QByteArray bytes = readAvailable();
    while (bytes.size() < count) {
        pollfd watched{m_master, POLLIN, 0};
        // The limit counts for one wait, and each arrival starts a new one. The result can hold
        // more than `count` bytes.
        if (::poll(&watched, 1, limitMilliseconds) <= 0)
            break;
        bytes += readAvailable();
    }
    return bytes;
}
