/*
 * Gives each kind of session failure its Spanish sentence and stores that sentence at construction
 * for what().
 */
#include "connected/session/ZeltoConnectedSessionError.h"

// Inside a constructor the virtual call resolves to this class's own description(), which needs
// m_case already set.
ZeltoConnectedSessionError::ZeltoConnectedSessionError(Case kind) : m_case(kind), m_what(description().toStdString()) {}

QString ZeltoConnectedSessionError::description() const
{
    // Without a default branch, compilers that check enum switches can point out a newly added
    // case that has no sentence.
    switch (m_case) {
    case Case::invalidResponse:
        return QStringLiteral("Quembino no devolvió una sesión o un contexto válido.");
    case Case::corruptSession:
        return QStringLiteral("La sesión guardada no es válida. Inicia sesión de nuevo.");
    case Case::secureStore:
        return QStringLiteral("No se pudo acceder a la sesión en el almacén seguro. Vuelve a intentar.");
    case Case::staleSession:
        return QStringLiteral("La sesión cambió en otra instancia de Zelto. Vuelve a abrir la cuenta.");
    case Case::signOutMarker:
        return QStringLiteral("No se pudo confirmar el cierre de sesión en este equipo.");
    case Case::invalidDestination:
        return QStringLiteral("La empresa, sucursal o caja seleccionada ya no está autorizada.");
    }
    return {};
}
