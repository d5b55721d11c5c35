/*
 * Maps a user's role text to what that user may do with kiosk devices, and decides whether a
 * device may be revoked by them.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"

#include "connected/session/ZeltoConnectedRole.h"

std::optional<ZeltoConnectedKioskDeviceRole> zeltoKioskDeviceRole(const QString& role)
{
    // The administrators are tried first, so a role matching several tests gets the widest rights.
    if (ZeltoConnectedRole::isAdministrator(role))
        return ZeltoConnectedKioskDeviceRole::administrator;
    if (ZeltoConnectedRole::isOneOf(role, {"supervisor"}))
        return ZeltoConnectedKioskDeviceRole::supervisor;
    if (ZeltoConnectedRole::isOneOf(role, {"ventas"}))
        return ZeltoConnectedKioskDeviceRole::sales;
    return std::nullopt;
}

bool zeltoKioskCanRevoke(ZeltoConnectedKioskDeviceRole role, const ZeltoConnectedKioskDevice& device,
                         const QString& operatorID)
{
    // Comes before the role, so not even an administrator revokes twice.
    if (device.status == ZeltoConnectedKioskDevice::Status::revoked)
        return false;
    switch (role) {
    case ZeltoConnectedKioskDeviceRole::administrator:
    case ZeltoConnectedKioskDeviceRole::supervisor:
        return true;
    case ZeltoConnectedKioskDeviceRole::sales:
        return device.authorizedByActorId == operatorID;
    }
    return false;
}
