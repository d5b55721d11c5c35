#include "admin/operations/ZeltoOperationSettingsPrivileges.h"

namespace ZeltoOperationSettingsPrivileges {

QString normalized(const QString& role)
{
    return role.trimmed().toLower();
}

bool canManage(const QString& role)
{
    const QString name = normalized(role);
    return canManageProviders(role) || name == QLatin1String("owner") || name == QLatin1String("propietario");
}

bool canManageProviders(const QString& role)
{
    const QString name = normalized(role);
    return name == QLatin1String("admin") || name == QLatin1String("administrador");
}

}  // namespace ZeltoOperationSettingsPrivileges
