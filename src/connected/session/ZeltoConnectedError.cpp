/*
 * Holds the failure of a connected request as a case, an optional HTTP status and the sentence for
 * a person. The sentence is rendered on construction, so what() only returns stored text and can
 * stay noexcept. The proof that nothing was sent is kept apart and changes neither the sentence
 * nor equality.
 */
#include "connected/session/ZeltoConnectedError.h"

// The code is kept for status errors only, so equality is not disturbed by a stray number. m_what
// is declared after the two fields description() reads, which is why they are already set.
ZeltoConnectedError::ZeltoConnectedError(Case kind, int64_t code)
    : m_case(kind), m_code(kind == Case::status ? code : 0), m_what(description().toStdString())
{
}

ZeltoConnectedError ZeltoConnectedError::markedNothingSent() const
{
    // Works on a copy: the error it is called on stays unmarked, so the caller must throw or keep
    // the result.
    ZeltoConnectedError marked = *this;
    marked.m_nothingSent = true;
    return marked;
}

QString ZeltoConnectedError::description() const
{
    switch (m_case) {
    case Case::status:
        switch (m_code) {
        case 401:
            return QStringLiteral("Tu sesión venció. Vuelve a iniciar sesión.");
        case 403:
            return QStringLiteral("Tu cuenta no tiene acceso a esta operación.");
        case 429:
            return QStringLiteral("Quembino pidió esperar antes de volver a intentar.");
        // Any other status, such as 404 or 500, shares this general sentence.
        default:
            return QStringLiteral("Quembino no pudo completar la consulta.");
        }
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");
    case Case::unavailable:
        return QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");
    case Case::accountChanged:
        return QStringLiteral("La cuenta devuelta por Quembino cambió. Verifica la sesión antes de operar.");
    case Case::scopeChanged:
        return QStringLiteral("Cambió el espacio de trabajo. Actualiza la consulta.");
    case Case::invalidScope:
        return QStringLiteral("Quembino no confirmó la empresa y la sucursal seleccionadas.");
    case Case::registerRequired:
        return QStringLiteral("Selecciona una caja activa de esta sucursal.");
    case Case::untrustedService:
        return QStringLiteral("No se pudo verificar la identidad del servicio de Quembino, así que no se envió nada. "
                              "Volver a intentarlo no lo resolverá: revisa la fecha y hora de este equipo o consulta "
                              "a quien administra tu red.");
    }
    return {};
}
