/*
 * Builds the update errors and the Spanish sentence for each. The constructor stores the case and
 * the minimum release, then renders the sentence once for what(), while description() renders it
 * anew on each call.
 */
#include "admin/updates/ZeltoMacUpdateError.h"

ZeltoMacUpdateError::ZeltoMacUpdateError(Case errorCase, QString minimum)
    : m_case(errorCase), m_minimum(std::move(minimum))
{
    // what() is noexcept and returns a bare pointer, so its text has to live in the object.
    // description() reads m_case and m_minimum, which are both set by now.
    m_what = description().toStdString();
}

ZeltoMacUpdateError ZeltoMacUpdateError::unsupportedSystem(const QString& minimum)
{
    return ZeltoMacUpdateError(Case::unsupportedSystem, minimum);
}

QString ZeltoMacUpdateError::description() const
{
    switch (m_case) {
    case Case::unsupportedSystem:
        // The one sentence that uses m_minimum: "12.0" gives "requiere Debian 12.0 o posterior".
        return QStringLiteral("La actualización requiere Debian %1 o posterior.").arg(m_minimum);
    case Case::invalidSignature:
        return QStringLiteral("No se pudo verificar la firma de la actualización.");
    case Case::invalidRelease:
        return QStringLiteral("El servidor devolvió una actualización que no corresponde a esta edición de Zelto.");
    case Case::incompletePackage:
        return QStringLiteral("El paquete descargado no coincide con la publicación firmada.");
    case Case::connection:
        return QStringLiteral("No se pudo consultar o descargar la actualización. Inténtalo de nuevo.");
    case Case::installFailed:
        return QStringLiteral("El instalador de paquetes del sistema no pudo instalar la actualización.");
    case Case::noInstaller:
        return QStringLiteral("No se encontró el instalador de paquetes del sistema.");
    case Case::staleFeed:
        return QStringLiteral("El servidor devolvió una publicación de actualizaciones anterior a la última que este "
                              "equipo ya verificó. Inténtalo más tarde.");
    case Case::alreadyInstalled:
        return QStringLiteral("Este equipo ya tiene instalada esta versión de Zelto o una más reciente.");
    }
    return {};
}
