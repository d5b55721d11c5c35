#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"

QString ZeltoConnectedKioskReservationError::description() const
{
    switch (m_case) {
    case Case::changed:
        return QStringLiteral("El pedido cambió. Vuelve a consultar su folio antes de continuar.");
    case Case::belongsToAnotherRegister:
        return QStringLiteral("El pedido está reservado por otra caja u operador.");
    }
    return {};
}
