#pragma once

#include <optional>

#include <QString>

// An exclusive advisory lock (flock) on a sibling lock file, opened
// read-write, create, no-follow, close-on-exec, mode 0600. Released when the
// object goes away. flock locks belong to the open file, so a second lock on
// the same path fails even inside one process.
class ZeltoLockFile {
public:
    // Returns nothing when another holder has the lock; throws ZeltoFileError
    // when the lock file cannot be opened.
    static std::optional<ZeltoLockFile> tryAcquire(const QString& path);
    // Waits until the lock is free, blocking the calling thread meanwhile:
    // meant for helper threads and child processes, or for a lock that is
    // only ever held for a moment.
    static ZeltoLockFile acquireWaiting(const QString& path);

    ZeltoLockFile(ZeltoLockFile&& other) noexcept;
    ZeltoLockFile& operator=(ZeltoLockFile&& other) noexcept;
    ZeltoLockFile(const ZeltoLockFile&) = delete;
    ZeltoLockFile& operator=(const ZeltoLockFile&) = delete;
    ~ZeltoLockFile();

    const QString& path() const { return m_path; }

private:
    ZeltoLockFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    QString m_path;
};
