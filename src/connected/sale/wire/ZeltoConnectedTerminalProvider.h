#pragma once

#include <QString>

// The card terminals a connected register can charge on.
enum class ZeltoConnectedTerminalProvider { clip, mercadoPago };

// "clip" or "mercado_pago_point".
inline QString rawValue(ZeltoConnectedTerminalProvider provider)
{
    return provider == ZeltoConnectedTerminalProvider::clip ? QStringLiteral("clip")
                                                            : QStringLiteral("mercado_pago_point");
}
