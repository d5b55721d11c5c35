/*
 * Asks Qt Multimedia for the video inputs and passes on changes to them.
 */
#include "entry/camera/ZeltoSystemVideoInputs.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace ZeltoSystemVideoInputs {

bool any()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QByteArray defaultInput()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    return device.isNull() ? QByteArray() : device.id();
}

void watch(QObject* owner, std::function<void()> changed)
{
    // The signal needs a living QMediaDevices object; as a child of owner, it ends with it.
    auto* devices = new QMediaDevices(owner);
    QObject::connect(devices, &QMediaDevices::videoInputsChanged, owner, std::move(changed));
}

}  // namespace ZeltoSystemVideoInputs
