#include "admin/settings/ZeltoSystemCameraStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QCameraDevice>
#include <QFile>
#include <QMediaDevices>

ZeltoSystemCameraStatus::ZeltoSystemCameraStatus(QObject* parent)
    : ZeltoCameraStatusSource(parent), m_devices(new QMediaDevices(this))
{
    connect(m_devices, &QMediaDevices::videoInputsChanged, this, &ZeltoCameraStatusSource::changed);
}

bool ZeltoSystemCameraStatus::available()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

ZeltoCameraStatusSource::Permission ZeltoSystemCameraStatus::permission()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // The Linux backends name a camera by its device file; anything else
    // cannot be tried here.
    const QByteArray path = device.id();
    if (device.isNull() || !path.startsWith('/'))
        return Permission::unconfirmed;
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fromOpening(errno);
    ::close(fd);
    return Permission::allowed;
}

ZeltoCameraStatusSource::Permission ZeltoSystemCameraStatus::fromOpening(int error)
{
    if (error == 0)
        return Permission::allowed;
    if (error == EACCES || error == EPERM)
        return Permission::denied;
    return Permission::unconfirmed;
}
