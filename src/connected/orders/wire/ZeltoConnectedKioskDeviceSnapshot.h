#pragma once

#include <cstdint>
#include <vector>

#include "connected/orders/wire/ZeltoConnectedKioskDevice.h"

// The branch's kiosk devices and the slots it has for them.
struct ZeltoConnectedKioskDeviceSnapshot {
    struct Capacity {
        int64_t baseSlots = 0;
        int64_t additionalSlots = 0;
        int64_t limit = 0;
        // May exceed the limit.
        int64_t used = 0;
        int64_t available = 0;

        // Three base slots, 0 to 10,000 more, a limit of both, and what is
        // free is the limit less what is used, never below 0.
        bool isValid() const;
        bool operator==(const Capacity&) const = default;
    };

    Capacity capacity;
    std::vector<ZeltoConnectedKioskDevice> devices;

    bool operator==(const ZeltoConnectedKioskDeviceSnapshot&) const = default;
};
