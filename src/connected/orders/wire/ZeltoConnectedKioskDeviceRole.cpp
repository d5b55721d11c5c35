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
