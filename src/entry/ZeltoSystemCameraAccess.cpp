/*
 * Finds out whether this user may use a camera by opening the video nodes of a folder in turn and
 * sorting the failures by errno.
 */
#include "entry/ZeltoSystemCameraAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

ZeltoCameraAccess::Status ZeltoSystemCameraAccess::status()
{
    // Device nodes are neither regular files nor folders; QDir::System is what lists them.
    const QStringList nodes = QDir(m_deviceFolder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    bool refused = false;
    bool restricted = false;
    for (const QString& node : nodes) {
        const QByteArray path = QFile::encodeName(QDir(m_deviceFolder).filePath(node));
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            return Status::authorized;
        }
        if (errno == EACCES)
            refused = true;
        else if (errno == EPERM)
            restricted = true;
        else
            return Status::authorized;
    }
    // A node its permissions refuse can be given to this user (a group); one
    // a rule above them refuses cannot.
    if (refused)
        return Status::denied;
    // With no node at all both flags stay false, which gives authorized.
    return restricted ? Status::restricted : Status::authorized;
}

QCoro::Task<bool> ZeltoSystemCameraAccess::request()
{
    // There is nobody to ask, so the answer is the present status.
    co_return status() == Status::authorized;
}
