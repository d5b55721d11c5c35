/*
 * Gives each failure case its Spanish sentence for the screen. The constructor renders the
 * sentence once and keeps it as UTF-8 bytes, which what() hands out later, while description()
 * builds the text anew from the case on each call.
 */
#include "connected/orders/wire/ZeltoConnectedOrderError.h"

// description() reads m_case, so this relies on m_case being initialised before m_what. The
// virtual call inside the constructor is settled here, because the class is final and the version
// that runs is the one below.
ZeltoConnectedOrderError::ZeltoConnectedOrderError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}

QString ZeltoConnectedOrderError::description() const
{
    switch (m_case) {
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió un detalle de pedido que no se pudo verificar.");
    case Case::staleOrder:
        return QStringLiteral(
            "El estado o el saldo del pedido cambió. Actualiza el detalle y vuelve a revisar la operación.");
    case Case::shiftRequired:
        return QStringLiteral("Abre un turno en esta caja para registrar operaciones en el pedido.");
    case Case::shiftChanged:
        return QStringLiteral("El turno cambió. Revisa la caja y confirma la operación de nuevo.");
    case Case::notAuthorized:
        return QStringLiteral("El pedido o los permisos de esta cuenta no permiten esa operación.");
    case Case::pending:
        return QStringLiteral("Hay una operación pendiente de confirmar en este pedido. Vuelve a consultar Quembino.");
    case Case::storage:
        return QStringLiteral(
            "No se pudo verificar el registro local de operaciones. Actualiza el pedido para continuar.");
    case Case::invalidPayment:
        return QStringLiteral("Revisa el importe, el saldo y la referencia del pago recibido.");
    case Case::uncertainPayment:
        return QStringLiteral(
            "El abono quedó pendiente de confirmar. Consulta el historial o recupera el envío original.");
    case Case::uncertainCancellation:
        return QStringLiteral("La cancelación quedó pendiente de confirmar. Consulta el estado del pedido.");
    case Case::unverifiedPayment:
        return QStringLiteral(
            "El recibo de Quembino no coincide con el abono guardado. Revisa el historial antes de continuar.");
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new case gets no sentence.
    return {};
}
