#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

// A receipt logo's kind. Its raw value names it in the save body; the order
// of the cases is the order of the logo rows.
enum class ZeltoBrandingAdminVariant { light, dark, thermal };

namespace ZeltoBrandingAdminVariants {

constexpr std::array<ZeltoBrandingAdminVariant, 3> kAll{ZeltoBrandingAdminVariant::light,
                                                        ZeltoBrandingAdminVariant::dark,
                                                        ZeltoBrandingAdminVariant::thermal};

// "dataUri", "darkDataUri", "thermalDataUri".
std::string_view rawValue(ZeltoBrandingAdminVariant variant);
// Exactly one of the raw values.
std::optional<ZeltoBrandingAdminVariant> fromRaw(std::string_view raw);
// The row's label.
QString label(ZeltoBrandingAdminVariant variant);
// The key under which a read names the stored logo.
std::string_view storedKey(ZeltoBrandingAdminVariant variant);

}  // namespace ZeltoBrandingAdminVariants
