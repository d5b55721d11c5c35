/*
 * Opens the register of a local business and repairs the installation identifier kept beside it.
 * Both jobs take the folder from the repository's URL, so the identifier that is mended is the one
 * the register later asks for. When it cannot be read, mending comes before opening, and the state
 * loaded on the way can be handed to the opening instead of being read twice.
 */
#include "app/ZeltoFreeLocalViewParts.h"

#include <QFileInfo>

#include "local/engine/ZeltoDemoRegister.h"
#include "local/freelocal/ZeltoFreeInstallation.h"

namespace ZeltoFreeLocalViewParts {

QString openElsewhere()
{
    return QStringLiteral("Zelto Ondravel ya está abierto en otra ventana de este equipo. Sigue en esa ventana, o "
                          "ciérrala y pulsa Abrir negocio local.");
}

QString restoreElsewhere()
{
    return QStringLiteral("No se puede restaurar aquí: Zelto Ondravel está abierto en otra ventana de este equipo. "
                          "Restaura desde esa ventana, o ciérrala y vuelve a intentarlo.");
}

std::shared_ptr<ZeltoDemoRegister> openLocalRegister(const ZeltoDemoRepository& repository,
                                                     std::optional<ZeltoDemoState> stored,
                                                     const ZeltoFreeLocalProfile& profile, const ZeltoClock& clock)
{
    const QString folder = QFileInfo(repository.url()).absolutePath();
    // Captures the folder by value, because the register receives this callable and may run it
    // after this function has returned.
    const auto installation = [folder] { return ZeltoFreeInstallation::identifier(folder); };
    const std::optional<QString> owner =
        profile.ownerName.isEmpty() ? std::nullopt : std::optional<QString>(profile.ownerName);
    if (stored)
        return std::make_shared<ZeltoDemoRegister>(repository, std::move(*stored), profile.businessName, owner,
                                                   installation, clock);
    return std::make_shared<ZeltoDemoRegister>(repository, profile.businessName, owner, installation, clock);
}

std::optional<QString> mendInstallation(const ZeltoDemoRepository& repository, std::optional<ZeltoDemoState>& stored)
{
    const QString folder = QFileInfo(repository.url()).absolutePath();
    if (!ZeltoFreeInstallation::kept(folder).unreadable)
        return std::nullopt;
    // Read before the identifier is touched, since the business supplies the one to put back.
    stored = repository.load();
    return ZeltoFreeInstallation::setAside(folder, stored ? stored->freeInstallationID : std::nullopt);
}

}  // namespace ZeltoFreeLocalViewParts
