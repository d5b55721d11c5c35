#pragma once

#include <array>
#include <optional>

#include <QString>

// The editable parts of the tax configuration; the raw value names them in
// JSON, in service paths and as journal sections.
enum class ZeltoTaxAdminResource { settings, categories, zones, rates, rules };

namespace ZeltoTaxAdminResources {

inline constexpr std::array<ZeltoTaxAdminResource, 5> kAll{
    ZeltoTaxAdminResource::settings, ZeltoTaxAdminResource::categories, ZeltoTaxAdminResource::zones,
    ZeltoTaxAdminResource::rates, ZeltoTaxAdminResource::rules};

QString rawValue(ZeltoTaxAdminResource resource);
std::optional<ZeltoTaxAdminResource> fromRaw(const QString& raw);
// The section and form title ("Cómo cobrar", "Tratamientos fiscales", ...).
QString title(ZeltoTaxAdminResource resource);
// "/api/mobile/tax/management/" + raw value, and "/" + the record's id when
// given; refused for the settings with an id and for an invalid id.
QString path(ZeltoTaxAdminResource resource, const std::optional<QString>& documentID = std::nullopt);

}  // namespace ZeltoTaxAdminResources
