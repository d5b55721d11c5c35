/*
 * Supplies the Spanish heading and the explanatory sentence for each start-up stage. The two
 * switches are parallel, so a new stage needs a case in both.
 */
#include "ui/ZeltoStartupStage.h"

namespace ZeltoStartupStages {

// The headings carry no final period because ZeltoStartupView joins heading and detail with ". "
// for the accessible description, as in "Consultando las cajas. Buscando las cajas activas de la
// sucursal."
QString title(ZeltoStartupStage stage)
{
    switch (stage) {
    case ZeltoStartupStage::demonstration:
        return QStringLiteral("Abriendo Zelto");
    case ZeltoStartupStage::localWorkspace:
        return QStringLiteral("Abriendo Zelto Ondravel");
    case ZeltoStartupStage::connectedSession:
        return QStringLiteral("Recuperando tu cuenta");
    case ZeltoStartupStage::connectedWorkspace:
        return QStringLiteral("Preparando tu espacio de trabajo");
    case ZeltoStartupStage::connectedRegisters:
        return QStringLiteral("Consultando las cajas");
    case ZeltoStartupStage::connectedCatalog:
        return QStringLiteral("Preparando tu punto de venta");
    }
    // Only a value outside the enumerators gets here; its null string would show as an empty
    // heading.
    return {};
}

// Each detail is a whole sentence with its own period, so it can end the joined description as it
// stands.
QString detail(ZeltoStartupStage stage)
{
    switch (stage) {
    case ZeltoStartupStage::demonstration:
        return QStringLiteral("Preparando el catálogo y la caja de demostración.");
    case ZeltoStartupStage::localWorkspace:
        return QStringLiteral("Revisando el acceso al negocio guardado en este equipo.");
    case ZeltoStartupStage::connectedSession:
        return QStringLiteral("Verificando la sesión guardada en este equipo.");
    case ZeltoStartupStage::connectedWorkspace:
        return QStringLiteral("Consultando la empresa y la sucursal asociadas a tu cuenta.");
    case ZeltoStartupStage::connectedRegisters:
        return QStringLiteral("Buscando las cajas activas de la sucursal.");
    case ZeltoStartupStage::connectedCatalog:
        return QStringLiteral("Cargando el catálogo y consultando el turno.");
    }
    return {};
}

}  // namespace ZeltoStartupStages
