/*
 * Turns the error's case into its Spanish sentence; the constructor calls this once and keeps the
 * UTF-8 bytes for what() to return.
 */
#include "connected/orders/wire/ZeltoConnectedDeliveryError.h"

QString ZeltoConnectedDeliveryError::description() const
{
    switch (m_case) {
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió datos de pedidos que Zelto no pudo verificar.");
    case Case::changed:
        return QStringLiteral("El pedido cambió. Revisa su estado antes de elegir una acción.");
    case Case::unconfirmed:
        return QStringLiteral("La acción sigue sin confirmar. Actualiza la bandeja para verificar el estado del pedido.");
    }
    return {};
}
