#pragma once

#include <optional>

#include <QByteArray>

// The service's answer to a saved branding: whether it took the save and,
// when it says so, that it left out the dark or thermal logo sent.
struct ZeltoBrandingAdminReceipt {
    bool ok = false;
    std::optional<bool> darkLogoSaved;
    std::optional<bool> thermalLogoSaved;

    bool operator==(const ZeltoBrandingAdminReceipt&) const = default;

    // The reply body's top level: "ok" required, both flags optional (null
    // counting as absent). Throws ZeltoTaxAdminFailure with
    // ZeltoBrandingAdminSnapshot::kUnreadable, without status, otherwise.
    static ZeltoBrandingAdminReceipt decode(const QByteArray& body);

    // Every variant sent was kept.
    bool complete() const { return darkLogoSaved.value_or(true) && thermalLogoSaved.value_or(true); }
};
