/*
 * Ties each logo variant to its three texts: the save-body name, the stored-logo key and the row
 * label. The two key tables are indexed by the enum's numeric value, so their order must follow
 * its declaration; fromRaw inverts rawValue by trying the variants in kAll.
 */
#include "admin/branding/ZeltoBrandingAdminVariant.h"

namespace ZeltoBrandingAdminVariants {

namespace {

constexpr std::array<std::string_view, 3> kRaw{"dataUri", "darkDataUri", "thermalDataUri"};
constexpr std::array<std::string_view, 3> kStored{"logo_base64", "logo_dark_base64", "logo_thermal_base64"};

}  // namespace

std::string_view rawValue(ZeltoBrandingAdminVariant variant)
{
    return kRaw[size_t(variant)];
}

std::optional<ZeltoBrandingAdminVariant> fromRaw(std::string_view raw)
{
    for (ZeltoBrandingAdminVariant variant : kAll)
        if (rawValue(variant) == raw)
            return variant;
    return std::nullopt;
}

QString label(ZeltoBrandingAdminVariant variant)
{
    switch (variant) {
    case ZeltoBrandingAdminVariant::light:
        return QStringLiteral("Logo para fondo claro");
    case ZeltoBrandingAdminVariant::dark:
        return QStringLiteral("Logo para fondo oscuro");
    case ZeltoBrandingAdminVariant::thermal:
        return QStringLiteral("Logo para impresora térmica");
    }
    // Reached only by a value outside the three cases.
    return {};
}

std::string_view storedKey(ZeltoBrandingAdminVariant variant)
{
    return kStored[size_t(variant)];
}

}  // namespace ZeltoBrandingAdminVariants
