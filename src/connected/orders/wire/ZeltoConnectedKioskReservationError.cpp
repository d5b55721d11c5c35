/*
 * Gives each reason a reservation can fail its Spanish sentence.
 */
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"

// The constructor calls this to fill m_what, so it may read only m_case, which is declared before
// m_what and already set. what() then returns the UTF-8 copy made at that moment.
QString ZeltoConnectedKioskReservationError::description() const
{
    switch (m_case) {
    case Case::changed:
        return QStringLiteral("El pedido cambió. Vuelve a consultar su folio antes de continuar.");
    case Case::completed:
        return QStringLiteral("Este pedido ya se cobró. Consulta el pedido en Ventas.");
    case Case::belongsToAnotherRegister:
        return QStringLiteral("El pedido está reservado por otra caja u operador.");
    case Case::catalogUnavailable:
        return QStringLiteral("Falta un producto verificable del pedido en el catálogo de esta caja.");
    case Case::inFlight:
        return QStringLiteral("Ya hay una reserva en curso para este pedido.");
    case Case::storage:
        return QStringLiteral("Zelto no pudo comprobar el registro local de la reserva.");
    case Case::uncertain:
        return QStringLiteral("La reserva sigue sin confirmar. Vuelve a abrir el mismo folio para verificarla.");
    }
    return {};
}
