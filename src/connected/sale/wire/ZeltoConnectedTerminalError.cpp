/*
 * Gives each failure of a terminal charge its Spanish sentence. The constructor in the header
 * stores the same sentence as bytes for what(), so both texts agree.
 */
#include "connected/sale/wire/ZeltoConnectedTerminalError.h"

QString ZeltoConnectedTerminalError::description() const
{
    // Without a default, a compiler that warns about unhandled enumerators can point out a new
    // Case. The empty text below is reached only by a value outside the enumeration.
    switch (m_case) {
    case Case::terminalUnavailable:
        return QStringLiteral(
            "La terminal ya no está disponible para este operador. Actualiza las terminales autorizadas.");
    case Case::invalidRequest:
        return QStringLiteral("Revisa los datos del cobro antes de enviarlo a la terminal.");
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió datos de la terminal que Zelto no pudo verificar.");
    case Case::wrongScope:
        return QStringLiteral("Las terminales recibidas pertenecen a otra cuenta o sucursal.");
    case Case::missingReference:
        return QStringLiteral("El proveedor aún no tiene una referencia verificable. El cobro requiere revisión.");
    case Case::pendingConfirmation:
        return QStringLiteral("Quembino todavía no confirma el pago de esta orden. Consulta el intento original.");
    }
    return {};
}
