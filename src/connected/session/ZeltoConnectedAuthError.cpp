/*
 * Maps each sign-in failure to the text shown to the user, fixed once at construction so that
 * what() can return a stable pointer without allocating.
 */
#include "connected/session/ZeltoConnectedAuthError.h"

#include "connected/session/ZeltoConnectedError.h"

// description() reads m_case, so m_case must stay declared before m_what: members are initialised
// in declaration order. The virtual call is sound here because the class is final.
ZeltoConnectedAuthError::ZeltoConnectedAuthError(Case kind) : m_case(kind), m_what(description().toStdString()) {}

QString ZeltoConnectedAuthError::description() const
{
    switch (m_case) {
    case Case::alreadyInProgress:
        return QStringLiteral("Ya hay una solicitud de acceso en curso.");
    case Case::cancelled:
        return QStringLiteral("El acceso se canceló o cambió de sesión.");
    case Case::invalidDevice:
        return QStringLiteral("Zelto no pudo identificar esta instalación.");
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió una respuesta de acceso no válida.");
    case Case::browser:
        return QStringLiteral("No se pudo abrir el navegador. Puedes abrir de nuevo la misma solicitud.");
    case Case::denied:
        return QStringLiteral("No se autorizó el acceso. Puedes iniciar una nueva solicitud.");
    case Case::expired:
        return QStringLiteral("La solicitud terminó. Inicia otra desde Zelto.");
    case Case::unavailable:
        return QStringLiteral("El acceso de Quembino no está disponible en este momento. Intenta nuevamente.");
    case Case::rateLimited:
        return QStringLiteral("Hay demasiados intentos. Intenta más tarde.");
    case Case::remoteCancellationFailed:
        return QStringLiteral("El acceso se canceló en Zelto. Cierra la solicitud del navegador.");
    case Case::untrustedService:
        // Borrowed from the service error so both show the same wording.
        return ZeltoConnectedError::untrustedService().description();
    }
    // Reached only by a value outside the enum; a default label would hide the compiler's warning
    // about a newly added case.
    return {};
}
