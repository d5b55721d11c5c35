#pragma once

#include <optional>

#include <QString>

// Who may manage kiosk (Zuzud) devices, from the user's role text.
enum class ZeltoConnectedKioskDeviceRole { administrator, supervisor, sales };

// Trimmed and lower-cased: "admin" and "administrador" administer,
// "supervisor" supervises, "ventas" sells; any other role gives none.
std::optional<ZeltoConnectedKioskDeviceRole> zeltoKioskDeviceRole(const QString& role);
