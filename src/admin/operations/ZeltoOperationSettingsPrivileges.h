#pragma once

#include <QString>

// Who administers a branch's operation rules and card terminals, from the
// role text of the account context alone.
namespace ZeltoOperationSettingsPrivileges {

// The administrators: "admin", "administrador", "owner" or "propietario".
bool canManage(const QString& role);
// The same administrators keep the card providers' credentials.
bool canManageProviders(const QString& role);

}  // namespace ZeltoOperationSettingsPrivileges
