/*
 * Pairs each failure case with the Spanish sentence shown to the operator and keeps that sentence
 * as UTF-8 bytes, so what() can hand out a pointer without building anything.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditError.h"

// description() runs while the members are still being initialised. It reads m_case, which is set
// by then only because the class declares it before m_what; swapping the two declarations would
// break this.
ZeltoConnectedCustomerCreditError::ZeltoConnectedCustomerCreditError(Case kind)
    : m_case(kind), m_what(description().toUtf8())
{
}

QString ZeltoConnectedCustomerCreditError::description() const
{
    switch (m_case) {
    case Case::statement:
        return QStringLiteral("No se pudo verificar el estado de cuenta.");
    case Case::receipt:
        return QStringLiteral("El comprobante recibido no corresponde al abono registrado. Consulta la operación.");
    case Case::pending:
        return QStringLiteral("Hay un abono pendiente de confirmación. Consulta el resultado antes de continuar.");
    case Case::notAuthorized:
        return QStringLiteral("El operador o el turno de esta caja no permiten registrar el abono.");
    case Case::input:
        return QStringLiteral("Revisa el importe, el efectivo recibido o la referencia de la transferencia.");
    case Case::stale:
        return QStringLiteral("Quembino actualizó la deuda del cliente. Revisa el saldo antes de confirmar.");
    case Case::storage:
        return QStringLiteral("No se pudo verificar el registro local de abonos.");
    case Case::unconfirmed:
        return QStringLiteral("No se pudo confirmar el abono. Consulta el comprobante con la operación original.");
    case Case::notFound:
        return QStringLiteral("El comprobante todavía no aparece en Quembino. Puedes volver a consultar.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}
