/*
 * Keeps a failure's kind, text and status, and derives the sentence shown for it. The constructor
 * renders description() once into UTF-8 bytes, so what() can return a pointer that lives as long
 * as the error. Text given by the caller matters for invalid input and for another operator's
 * pending work, and the status only for a rejection.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"

#include "connected/session/ZeltoConnectedError.h"

// description() reads the other three members, and members are initialised in declaration order,
// so m_what has to stay declared last.
ZeltoConnectedInvoiceError::ZeltoConnectedInvoiceError(Case kind, QString message, int64_t status)
    : m_case(kind), m_message(std::move(message)), m_status(status), m_what(description().toUtf8())
{
}

ZeltoConnectedInvoiceError ZeltoConnectedInvoiceError::anotherOperator(const QString& operatorName, bool cancellation)
{
    // A name of spaces alone counts as unknown and becomes "otro operador".
    const QString who = operatorName.trimmed().isEmpty() ? QStringLiteral("otro operador") : operatorName.trimmed();
    const QString sentence = cancellation
        ? QStringLiteral("Hay una cancelación de factura pendiente de confirmar de %1 en esta sucursal. Quien la inició "
                         "o un administrador debe consultar su resultado en Facturas.")
        : QStringLiteral("Hay una factura pendiente de confirmar de %1 en esta sucursal. Quien la inició o un "
                         "administrador debe consultar su resultado en Facturas.");
    return {Case::anotherOperator, sentence.arg(who), 0};
}

QString ZeltoConnectedInvoiceError::description() const
{
    // There is no default branch, so a compiler can warn when a new case lacks its sentence.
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
        // An error built through make() has no message and gets the general sentence, which names
        // neither the operator nor the kind of operation.
        if (!m_message.isEmpty())
            return m_message;
        return QStringLiteral("Hay una operación fiscal pendiente en esta sucursal. El operador que la inició o un "
                              "administrador debe consultar el resultado.");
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
