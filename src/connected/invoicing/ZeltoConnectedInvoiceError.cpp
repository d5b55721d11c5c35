#include "connected/invoicing/ZeltoConnectedInvoiceError.h"

#include "connected/session/ZeltoConnectedError.h"

ZeltoConnectedInvoiceError::ZeltoConnectedInvoiceError(Case kind, QString message, int64_t status)
    : m_case(kind), m_message(std::move(message)), m_status(status), m_what(description().toUtf8())
{
}

QString ZeltoConnectedInvoiceError::description() const
{
    switch (m_case) {
    case Case::invalidInput:
        return m_message;
    case Case::rejected:
        return ZeltoConnectedError::status(m_status).description();
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió datos de facturación que Zelto no pudo verificar.");
    case Case::storage:
        return QStringLiteral("El registro fiscal local no está disponible. Vuelve a abrir Facturas.");
    case Case::pending:
        return QStringLiteral("Consulta el resultado de la operación fiscal pendiente antes de iniciar otra.");
    case Case::anotherOperator:
        return QStringLiteral("Hay una operación fiscal pendiente en esta sucursal. El operador que la inició debe "
                              "consultar el resultado.");
    case Case::alreadyIssued:
        return QStringLiteral("Este folio ya fue emitido. Consulta su factura.");
    case Case::resultUnconfirmed:
        return QStringLiteral("El proveedor aún no confirma un resultado único. La operación sigue pendiente.");
    case Case::providerChanged:
        return QStringLiteral("Selecciona el proveedor y entorno originales en Ajustes para consultar esta operación.");
    case Case::notIssued:
        return QStringLiteral("La factura no se emitió. Puedes emitirla de nuevo.");
    case Case::notCancelled:
        return QStringLiteral("El proveedor aún no muestra la factura cancelada. Puedes solicitar la cancelación de nuevo.");
    }
    return {};
}
