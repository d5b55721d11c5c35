/*
 * Gives each failure case its fixed Spanish message, as a QString. The header's constructor calls
 * this once per object and keeps the UTF-8 form for what(), so both carry the same text. The
 * switch has no default label, which lets a compiler's switch warnings point out an enumerator
 * added without a message.
 */
#include "connected/sale/wire/ZeltoConnectedSaleJournalFailure.h"

QString ZeltoConnectedSaleJournalFailure::description() const
{
    switch (m_case) {
    case Case::invalidOwner:
        return QStringLiteral("Verifica la cuenta, sucursal y caja antes de cobrar.");
    case Case::invalidIntent:
        return QStringLiteral("La solicitud de venta no coincide con los importes autorizados.");
    case Case::changedIntent:
        return QStringLiteral(
            "La orden ya tiene una solicitud guardada. Recupera el resultado con sus datos originales.");
    case Case::inFlight:
        return QStringLiteral("Hay una consulta de venta en curso para esta caja.");
    case Case::unresolvedSale:
        return QStringLiteral("Hay una venta pendiente de resolver en esta caja.");
    case Case::staleEntry:
        return QStringLiteral("Cambió la solicitud guardada. Vuelve a consultar la venta.");
    case Case::explicitRecoveryRequired:
        return QStringLiteral("El resultado quedó pendiente. Confirma la recuperación de la misma venta.");
    case Case::alreadyResolved:
        return QStringLiteral("Esta venta ya tiene un resultado registrado.");
    case Case::invalidReceipt:
        return QStringLiteral("El comprobante del servidor no confirma el pago de esta venta.");
    case Case::storage:
        return QStringLiteral("No se pudo leer o guardar el registro de ventas conectadas.");
    }
    // Reached only when m_case holds a value outside the enumerators; the result is then an empty
    // string.
    return {};
}
