#pragma once

#include "admin/settings/ZeltoCameraStatusSource.h"

// This computer's cameras as a test scripts them: plug() and unplug() say so
// as the system does, a changed permission waits for the next look.
class FakeCameraStatus final : public ZeltoCameraStatusSource {
public:
    bool plugged = false;
    Permission current = Permission::allowed;
    int looks = 0;

    bool available() override
    {
        ++looks;
        return plugged;
    }
    Permission permission() override { return current; }

    void plug()
    {
        plugged = true;
        Q_EMIT changed();
    }
    void unplug()
    {
        plugged = false;
        Q_EMIT changed();
    }
};
