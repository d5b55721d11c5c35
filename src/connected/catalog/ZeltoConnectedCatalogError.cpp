/*
 * Builds a catalog error from its kind and gives each kind its fixed sentence for the user.
 */
#include "connected/catalog/ZeltoConnectedCatalogError.h"

// description() reads m_case, so m_case has to be initialized before m_what; the order of
// declaration in the class decides that, not the order of this list.
ZeltoConnectedCatalogError::ZeltoConnectedCatalogError(Case kind) : m_case(kind), m_what(description().toStdString())
{
}

QString ZeltoConnectedCatalogError::description() const
{
    switch (m_case) {
    case Case::invalidRequest:
        return QStringLiteral("Revisa la búsqueda o la página solicitada.");
    case Case::selectRegister:
        return QStringLiteral("Selecciona una caja activa para consultar su turno.");
    case Case::invalidResponse:
        return QStringLiteral("Quembino devolvió información que Zelto no pudo verificar.");
    case Case::scopeMismatch:
        return QStringLiteral("Quembino devolvió información de otra sucursal o caja.");
    case Case::incompleteCatalog:
        return QStringLiteral("No se pudo verificar el catálogo completo. Actualiza el catálogo e intenta de nuevo.");
    case Case::ambiguousScan:
        return QStringLiteral("El código corresponde a varios productos. Busca el artículo por nombre.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}
