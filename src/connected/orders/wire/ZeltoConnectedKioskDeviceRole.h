#pragma once

#include <optional>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskDevice.h"

// Who may manage kiosk (Zuzud) devices, from the user's role text.
enum class ZeltoConnectedKioskDeviceRole { administrator, supervisor, sales };

// The administrators (ZeltoConnectedRole) administer, "supervisor"
// supervises, "ventas" sells; any other role gives none.
std::optional<ZeltoConnectedKioskDeviceRole> zeltoKioskDeviceRole(const QString& role);

// A revoked device never; otherwise an administrator or a supervisor any
// device, a sales operator only a device that operator paired.
bool zeltoKioskCanRevoke(ZeltoConnectedKioskDeviceRole role, const ZeltoConnectedKioskDevice& device,
                         const QString& operatorID);
