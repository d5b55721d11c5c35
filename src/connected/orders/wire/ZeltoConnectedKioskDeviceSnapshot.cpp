/*
 * Checks that the slot counts agree: 2 additional need limit 5; with 7 used, available is 0.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDeviceSnapshot.h"

#include <algorithm>

bool ZeltoConnectedKioskDeviceSnapshot::Capacity::isValid() const
{
    return baseSlots == 3 && additionalSlots >= 0 && additionalSlots <= 10'000 && limit == additionalSlots + 3
        && used >= 0 && available == std::max<int64_t>(limit - used, 0);
}
