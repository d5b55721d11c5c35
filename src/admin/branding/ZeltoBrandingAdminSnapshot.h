#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "admin/branding/ZeltoBrandingAdminVariant.h"

// The company's receipt branding as the service keeps it: the stored logos
// as Base64 (with or without the PNG data-URI prefix), the two colours and
// which logos besides the light one the service takes.
struct ZeltoBrandingAdminSnapshot {
    static constexpr const char* kDefaultPrimary = "#22262a";
    static constexpr const char* kDefaultSecondary = "#757d8a";
    // A reply of the branding routes that does not decode.
    static constexpr const char* kUnreadable = "Quembino devolvió una respuesta que Zelto no pudo verificar.";

    std::optional<QString> logoBase64;
    std::optional<QString> logoDarkBase64;
    std::optional<QString> logoThermalBase64;
    std::optional<QString> primaryColor;
    std::optional<QString> secondaryColor;
    bool darkLogoSupported = false;
    bool thermalLogoSupported = false;

    bool operator==(const ZeltoBrandingAdminSnapshot&) const = default;

    // The reply body itself, no envelope; both flags required, every key of
    // its type (null counting as absent), other keys ignored. Throws
    // ZeltoTaxAdminFailure(kUnreadable), without status, otherwise.
    static ZeltoBrandingAdminSnapshot decode(const QByteArray& body);

    QString primary() const;
    QString secondary() const;
    bool supports(ZeltoBrandingAdminVariant variant) const;
    // The stored text for the variant's logo, if any.
    const std::optional<QString>& stored(ZeltoBrandingAdminVariant variant) const;
};
