/*
 * Answers both questions with the same role check, so whoever may edit the rules may also edit the
 * providers' credentials.
 */
#include "admin/operations/ZeltoOperationSettingsPrivileges.h"

#include "connected/session/ZeltoConnectedRole.h"

namespace ZeltoOperationSettingsPrivileges {

bool canManage(const QString& role)
{
    return ZeltoConnectedRole::isAdministrator(role);
}

bool canManageProviders(const QString& role)
{
    return ZeltoConnectedRole::isAdministrator(role);
}

}  // namespace ZeltoOperationSettingsPrivileges
