#pragma once

#include <optional>

#include <QString>

class ZeltoSettingsStore;

// The owner's profile of the free local business, asked once on its start
// panel and kept in the stored settings: the business name (required, it
// heads receipts) and the owner's name (may be empty).
struct ZeltoFreeLocalProfile {
    static constexpr const char* kBusinessNameKey = "zelto.freeLocal.businessName";
    static constexpr const char* kOwnerNameKey = "zelto.freeLocal.ownerName";
    static constexpr int kNameLimit = 80;

    QString businessName;
    QString ownerName;

    // The stored profile, or nothing while no business name is stored.
    static std::optional<ZeltoFreeLocalProfile> load(const ZeltoSettingsStore& settings, bool uiTesting);
    // Trims both names and checks them; throws ZeltoError::invalid.
    ZeltoFreeLocalProfile validated() const;
    // Stores the validated profile and returns it.
    ZeltoFreeLocalProfile save(ZeltoSettingsStore& settings, bool uiTesting) const;

    bool operator==(const ZeltoFreeLocalProfile&) const = default;
};
