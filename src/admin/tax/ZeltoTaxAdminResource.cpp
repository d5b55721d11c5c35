/*
 * Ties each tax resource to its raw name, its Spanish title and its service path through one
 * table, and finds a resource again from its raw name.
 */
#include "admin/tax/ZeltoTaxAdminResource.h"

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace ZeltoTaxAdminResources {

namespace {

struct Entry {
    const char* raw;
    const char* title;
};

// Indexed by the enum's value, so the order must stay that of ZeltoTaxAdminResource: rates is 3
// and takes the fourth entry.
constexpr std::array<Entry, 5> kEntries{{
    {"settings", "Cómo cobrar"},
    {"categories", "Tratamientos fiscales"},
    {"zones", "Dónde vendes"},
    {"rates", "Impuestos y porcentajes"},
    {"rules", "Cuándo aplicarlos"},
}};

}  // namespace

QString rawValue(ZeltoTaxAdminResource resource)
{
    return QString::fromLatin1(kEntries[size_t(resource)].raw);
}

std::optional<ZeltoTaxAdminResource> fromRaw(const QString& raw)
{
    for (const ZeltoTaxAdminResource resource : kAll)
        if (raw == QLatin1String(kEntries[size_t(resource)].raw))
            return resource;
    return std::nullopt;
}

QString title(ZeltoTaxAdminResource resource)
{
    return QString::fromUtf8(kEntries[size_t(resource)].title);
}

QString path(ZeltoTaxAdminResource resource, const std::optional<QString>& documentID)
{
    const QString base = QStringLiteral("/api/mobile/tax/management/") + rawValue(resource);
    if (!documentID)
        return base;
    // The id is joined to the path as it stands, with no escaping, so it has to pass validID
    // first.
    if (resource == ZeltoTaxAdminResource::settings || !ZeltoTaxAdminWire::validID(*documentID))
        throw ZeltoTaxAdminFailure(QStringLiteral("El registro fiscal no es válido."));
    return base + QLatin1Char('/') + *documentID;
}

}  // namespace ZeltoTaxAdminResources
