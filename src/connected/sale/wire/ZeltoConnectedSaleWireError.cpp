/*
 * Gives each failure of the sale bodies its Spanish sentence; the error's constructor calls
 * description() once and keeps the UTF-8 bytes for what().
 */
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

QString ZeltoConnectedSaleWireError::description() const
{
    switch (m_case) {
    case Case::invalidItems:
        return QStringLiteral("Revisa los artículos, el tratamiento fiscal y los importes de la orden.");
    case Case::invalidQuote:
        return QStringLiteral("Quembino no confirmó el desglose fiscal de la orden. Actualiza antes de cobrar.");
    case Case::invalidIntent:
        return QStringLiteral("Zelto no pudo verificar la solicitud de venta guardada.");
    case Case::invalidPayment:
        return QStringLiteral("Revisa que los importes y las referencias correspondan al medio de pago elegido.");
    case Case::unverifiedReceipt:
        return QStringLiteral(
            "Quembino aún no confirmó el pedido y sus pagos. Consulta la venta antes de volver a cobrar.");
    }
    // Reached just for a value outside the enum; without a default label, compilers can warn when
    // a new case lacks its sentence.
    return {};
}
