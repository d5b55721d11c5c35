#pragma once

#include <optional>

#include <QString>

// The card terminals a connected register can charge on.
enum class ZeltoConnectedTerminalProvider { clip, mercadoPago };

// "clip" or "mercado_pago_point".
QString rawValue(ZeltoConnectedTerminalProvider provider);
std::optional<ZeltoConnectedTerminalProvider> terminalProvider(const QString& raw);
// "Clip" or "Mercado Pago Point", as the cashier reads it.
QString title(ZeltoConnectedTerminalProvider provider);
// The service's charge endpoint for the provider.
QString chargePath(ZeltoConnectedTerminalProvider provider);
// Whether a whole text has the form of the provider's charge intent ids:
// "pinpad-" and 8 to 180 of [A-Za-z0-9-] for Clip, "ORD" and 5 to 180 of
// [A-Za-z0-9] for Mercado Pago Point.
bool acceptsIntentID(ZeltoConnectedTerminalProvider provider, const QString& id);
