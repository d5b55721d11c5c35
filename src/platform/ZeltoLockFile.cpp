/*
 * Takes an exclusive flock on a lock file, creating the file when missing, and either gives up at
 * once or waits. The returned object owns the descriptor, so the lock lasts until that object is
 * destroyed or assigned over. The file itself stays on disk.
 */
#include "platform/ZeltoLockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "platform/ZeltoFiles.h"

namespace {

int openLockFile(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          ZeltoFiles::kFileMode);
    if (fd < 0)
        throw ZeltoFileError(errno, "open", path);
    return fd;
}

}  // namespace

std::optional<ZeltoLockFile> ZeltoLockFile::tryAcquire(const QString& path)
{
    const int fd = openLockFile(path);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return ZeltoLockFile(fd, path);
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        // Another open of the file holds the lock: an expected answer, not an error.
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw ZeltoFileError(error, "flock", path);
    }
}

ZeltoLockFile ZeltoLockFile::acquireWaiting(const QString& path)
{
    const int fd = openLockFile(path);
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0)
            return ZeltoLockFile(fd, path);
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        throw ZeltoFileError(error, "flock", path);
    }
}

// Leaves -1 in the source, so its destructor closes nothing and the lock keeps a single owner.
ZeltoLockFile::ZeltoLockFile(ZeltoLockFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

ZeltoLockFile& ZeltoLockFile::operator=(ZeltoLockFile&& other) noexcept
{
    if (this != &other) {
        // A lock already held here is released before the other one is taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

ZeltoLockFile::~ZeltoLockFile()
{
    // Closing the descriptor releases the flock.
    if (m_fd >= 0)
        ::close(m_fd);
}
