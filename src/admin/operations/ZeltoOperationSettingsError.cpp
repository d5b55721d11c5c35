/*
 * Builds the error and picks its Spanish text by case; only invalidValue carries a message of its
 * own.
 */
#include "admin/operations/ZeltoOperationSettingsError.h"

// description() reads m_case and m_message, so m_what must stay declared after both, since members
// are initialised in declaration order.
ZeltoOperationSettingsError::ZeltoOperationSettingsError(Case kind, QString message)
    : m_case(kind), m_message(std::move(message)), m_what(description().toStdString())
{
}

QString ZeltoOperationSettingsError::description() const
{
    switch (m_case) {
    case Case::invalidValue:
        return m_message;
    case Case::invalidResponse:
        return QStringLiteral("No se pudo verificar la configuración devuelta por Quembino.");
    case Case::uncertainWrite:
        return QStringLiteral(
            "No se pudo confirmar el guardado. Consulta la configuración de Quembino antes de volver a intentarlo.");
    }
    return {};
}
