#pragma once

#include "admin/settings/ZeltoCameraStatusSource.h"

// The cameras Qt Multimedia lists (through the camera module). Linux asks the user nothing before a
// program uses the camera: the device file's permissions decide, so the
// permission is what opening the default input's device file answers.
class ZeltoSystemCameraStatus final : public ZeltoCameraStatusSource {
    Q_OBJECT
public:
    explicit ZeltoSystemCameraStatus(QObject* parent = nullptr);

    bool available() override;
    Permission permission() override;

    // The permission an opening's outcome means: 0 (it opened) allowed,
    // EACCES (the file's owner, group or access list leave this user out)
    // denied, EPERM (a rule above the file's permissions: a container's
    // device rules, a system call filter, the kernel's lockdown) restricted,
    // any other error unconfirmed.
    static Permission fromOpening(int error);
};
