#include "admin/settings/ZeltoSystemCameraStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "entry/ZeltoCameraSystem.h"

// Without the camera module no camera is listed; the camera test then says
// why when it is opened.
ZeltoSystemCameraStatus::ZeltoSystemCameraStatus(QObject* parent) : ZeltoCameraStatusSource(parent)
{
    if (const ZeltoCameraSystem* camera = ZeltoCameraSystem::find())
        camera->watchVideoInputs(this, [this] { Q_EMIT changed(); });
}

bool ZeltoSystemCameraStatus::available()
{
    const ZeltoCameraSystem* camera = ZeltoCameraSystem::find();
    return camera && camera->hasVideoInput();
}

ZeltoCameraStatusSource::Permission ZeltoSystemCameraStatus::permission()
{
    const ZeltoCameraSystem* camera = ZeltoCameraSystem::find();
    // The Linux backends name a camera by its device file; anything else
    // cannot be tried here.
    const QByteArray path = camera ? camera->defaultVideoInput() : QByteArray();
    if (!path.startsWith('/'))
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
    if (error == EACCES)
        return Permission::denied;
    if (error == EPERM)
        return Permission::restricted;
    return Permission::unconfirmed;
}
