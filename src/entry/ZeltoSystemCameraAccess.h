#pragma once

#include <QString>

#include "entry/ZeltoCameraAccess.h"

// Linux asks no question before a program uses the camera: the device nodes'
// permissions decide. Access is denied when video nodes exist and every one
// refuses this user (EACCES or EPERM), and authorized otherwise: a missing
// or busy camera is the capture's to report.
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
