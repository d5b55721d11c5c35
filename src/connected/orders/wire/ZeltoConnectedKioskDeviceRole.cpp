#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"

std::optional<ZeltoConnectedKioskDeviceRole> zeltoKioskDeviceRole(const QString& role)
{
    const QString key = role.trimmed().toLower();
    if (key == QLatin1String("admin") || key == QLatin1String("administrador"))
        return ZeltoConnectedKioskDeviceRole::administrator;
    if (key == QLatin1String("supervisor"))
        return ZeltoConnectedKioskDeviceRole::supervisor;
    if (key == QLatin1String("ventas"))
        return ZeltoConnectedKioskDeviceRole::sales;
    return std::nullopt;
}

bool zeltoKioskCanRevoke(ZeltoConnectedKioskDeviceRole role, const ZeltoConnectedKioskDevice& device,
                         const QString& operatorID)
{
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
