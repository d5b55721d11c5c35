#pragma once

#include <QString>

#include "entry/ZeltoCameraAccess.h"

// Linux asks no question before a program uses the camera: the device nodes'
// permissions decide. Access is denied when video nodes exist and every one
// refuses this user, one at least by its permissions (EACCES); restricted
// when every one is refused by a rule above the permissions (EPERM: a
// container's device rules, a system call filter); authorized otherwise: a
// missing or busy camera is the capture's to report.
class ZeltoSystemCameraAccess final : public ZeltoCameraAccess {
public:
    explicit ZeltoSystemCameraAccess(QString deviceFolder = QStringLiteral("/dev"))
        : m_deviceFolder(std::move(deviceFolder))
    {
    }

    Status status() override;
    QCoro::Task<bool> request() override;

private:
    QString m_deviceFolder;
};
