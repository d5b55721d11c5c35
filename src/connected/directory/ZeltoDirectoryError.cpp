/*
 * Gives each failure its Spanish sentence; the constructor sets the case first, then calls
 * description() to fill the bytes what() returns.
 */
#include "connected/directory/ZeltoDirectoryError.h"

QString ZeltoDirectoryError::description() const
{
    switch (m_case) {
    case Case::uncertain:
        return QStringLiteral(
            "Quembino no confirmó el cambio. Actualiza y revisa los datos antes de volver a intentarlo.");
    case Case::pendingMovement:
        return QStringLiteral(
            "Hay un movimiento sin confirmar en esta sucursal. Consulta su resultado antes de registrar otro.");
    }
    return {};
}
