/*
 * Turns each failure case into the Spanish sentence shown to the operator.
 */
#include "connected/orders/ZeltoConnectedServeDiscountError.h"

QString ZeltoConnectedServeDiscountError::description() const
{
    switch (m_case) {
    case Case::changed:
        return QStringLiteral("La política o el descuento cambió. Actualiza la precuenta.");
    case Case::invalidResponse:
        return QStringLiteral("No se pudo verificar la autorización con Quembino.");
    case Case::needsReason:
        return QStringLiteral("Escribe un motivo de 3 a 500 caracteres para solicitar la autorización.");
    case Case::needsDecisionReason:
        return QStringLiteral("Escribe un motivo de 3 a 500 caracteres para registrar la decisión.");
    case Case::approvalUnavailable:
        return QStringLiteral("La autorización ya no está disponible. Consulta la solicitud o actualiza la precuenta.");
    case Case::forbidden:
        return QStringLiteral("Esta cuenta no puede realizar esa acción sobre la autorización.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new case lacks its sentence.
    return {};
}
