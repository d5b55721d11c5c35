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
    // EACCES or EPERM denied, any other error unconfirmed.
    static Permission fromOpening(int error);
};
