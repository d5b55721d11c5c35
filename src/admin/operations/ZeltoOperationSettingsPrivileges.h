#pragma once

#include <QString>

// Who administers a branch's operation rules and card terminals, from the
// role text of the account context alone.
namespace ZeltoOperationSettingsPrivileges {

// Without surrounding white space and line breaks, in lower case.
QString normalized(const QString& role);
// "admin", "administrador", "owner" or "propietario".
bool canManage(const QString& role);
// "admin" or "administrador": the only ones who keep provider credentials.
bool canManageProviders(const QString& role);

}  // namespace ZeltoOperationSettingsPrivileges
