#pragma once

#include <array>
#include <optional>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The sections of the settings window, in the order of its sidebar.
enum class ZeltoSettingsSection { account, sales, printing, catalog, team, data, kiosk, device };

// The case names: "account", "sales", … "device".
std::string_view rawValue(ZeltoSettingsSection section);
// Exactly one of the raw values, case-sensitive.
template <> std::optional<ZeltoSettingsSection> fromRaw<ZeltoSettingsSection>(std::string_view raw);

namespace ZeltoSettingsSections {

constexpr std::array<ZeltoSettingsSection, 8> allCases{
    ZeltoSettingsSection::account, ZeltoSettingsSection::sales, ZeltoSettingsSection::printing,
    ZeltoSettingsSection::catalog, ZeltoSettingsSection::team,  ZeltoSettingsSection::data,
    ZeltoSettingsSection::kiosk,   ZeltoSettingsSection::device};

// The sidebar row and pane header: "Cuenta y sucursal", "Ventas y caja", …
QString title(ZeltoSettingsSection section);
// Words the search finds the section by, never shown.
QString searchTerms(ZeltoSettingsSection section);

// Whether the section answers a search text the caller has trimmed: every
// white-space separated word must occur in the title or the search words,
// ignoring case and accents; no words match every section.
bool matches(ZeltoSettingsSection section, const QString& query);

}  // namespace ZeltoSettingsSections
