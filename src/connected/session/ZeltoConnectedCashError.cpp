/*
 * Builds the failures of the cash shift and picks the sentence each one shows. The factories fix
 * which details an error carries: a status and code for a rejection, a reason for a write that was
 * not sent, and nothing more for the rest. The text is rendered once into m_what, so that what()
 * can hand out a pointer that lives as long as the error.
 */
#include "connected/session/ZeltoConnectedCashError.h"

#include "connected/session/ZeltoConnectedError.h"

// description() runs while the object is still being built, so m_what must stay the last member
// declared: the fields it reads, m_because included, are initialised before it.
ZeltoConnectedCashError::ZeltoConnectedCashError(Case kind, int64_t status, std::optional<QString> code)
    : m_case(kind), m_status(status), m_code(std::move(code)), m_what(description().toUtf8())
{
}

ZeltoConnectedCashError ZeltoConnectedCashError::rejected(int64_t status, std::optional<QString> code)
{
    return ZeltoConnectedCashError(Case::rejected, status, std::move(code));
}

ZeltoConnectedCashError ZeltoConnectedCashError::notSent(std::optional<QString> because)
{
    ZeltoConnectedCashError error(Case::notSent, 0, std::nullopt);
    if (because && !because->isEmpty()) {
        error.m_because = std::move(because);
        // The constructor rendered the general sentence before the reason was known; without this
        // second rendering what() and description() would differ.
        error.m_what = error.description().toUtf8();
    }
    return error;
}

ZeltoConnectedCashError ZeltoConnectedCashError::make(Case kind)
{
    return ZeltoConnectedCashError(kind, 0, std::nullopt);
}

QString ZeltoConnectedCashError::description() const
{
    switch (m_case) {
    case Case::rejected:
        // A known code decides the sentence before the status does. An absent code equals none of
        // them, so a plain 403 falls through to the session's sentence for 403.
        if (m_code == QLatin1String("CLOSE_REQUEST_PENDING"))
            return QStringLiteral("Ya existe una solicitud de autorización para este cierre.");
        if (m_code == QLatin1String("REGISTER_BRANCH_MISMATCH"))
            return QStringLiteral("La caja pertenece a otra sucursal. Actualiza el espacio de trabajo.");
        if (m_code == QLatin1String("MOVEMENT_REQUIRES_AUTHORIZATION"))
            return QStringLiteral("Un supervisor o administrador debe registrar este retiro extraordinario.");
        if (m_code == QLatin1String("ZELTO_HISTORY_READ_ONLY"))
            return QStringLiteral("El turno importado se puede consultar.");
        return ZeltoConnectedError::status(m_status).description();
    case Case::notSent:
        if (m_because)
            return *m_because;
        return QStringLiteral("Cambió la sesión, el registro o los permisos antes del envío. Vuelve a cargar Caja.");
    case Case::alreadyOpen:
        return QStringLiteral("Esta caja ya tiene un turno abierto. Revisa el turno actual.");
    case Case::shiftChanged:
        return QStringLiteral("El turno cambió. Revisa su estado antes de continuar.");
    case Case::previewChanged:
        return QStringLiteral("Quembino actualizó el resumen o los umbrales. Revisa el conteo y confirma el cierre de "
                              "nuevo.");
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno.");
    case Case::unavailableEvidence:
        return QStringLiteral("La auditoría aún no confirma esta operación. El resultado sigue pendiente.");
    case Case::uncertain:
        return QStringLiteral("El resultado del envío quedó pendiente. Revisa la auditoría antes de continuar.");
    case Case::deniedDecision:
        return QStringLiteral("El operador de esta sesión no puede resolver esta solicitud.");
    }
    return {};
}
