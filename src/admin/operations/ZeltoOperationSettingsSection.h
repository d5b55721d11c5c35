#pragma once

#include <array>
#include <map>
#include <optional>

#include <QString>

// The field kinds of a configuration section, by how they are edited and
// stored.
enum class ZeltoOperationSettingsKind { toggle, text, multiline, money, percentage, integer, select };

QString rawValue(ZeltoOperationSettingsKind kind);
std::optional<ZeltoOperationSettingsKind> operationSettingsKind(const QString& raw);
// Power of ten between the edited and the stored number: 2 for money (pesos
// and cents) and percentages (percent and basis points), 0 for the rest.
int scalePlaces(ZeltoOperationSettingsKind kind);

// The register configuration the service describes section by section.
enum class ZeltoOperationSettingsSection { card, transfers, cash, discounts, quotes, preferences };

namespace ZeltoOperationSettingsSections {

constexpr std::array<ZeltoOperationSettingsSection, 6> kAll{
    ZeltoOperationSettingsSection::card,      ZeltoOperationSettingsSection::transfers,
    ZeltoOperationSettingsSection::cash,      ZeltoOperationSettingsSection::discounts,
    ZeltoOperationSettingsSection::quotes,    ZeltoOperationSettingsSection::preferences};

// "card-provider", "transfers", "cash", "discounts", "quotes", "preferences".
QString rawValue(ZeltoOperationSettingsSection section);
std::optional<ZeltoOperationSettingsSection> fromRaw(const QString& raw);
// The section also exists as the company-wide configuration (cash, discounts).
bool allowsGlobal(ZeltoOperationSettingsSection section);
// The section is the company's one configuration (transfers, quotes,
// preferences), never a branch's.
bool appliesToTenant(ZeltoOperationSettingsSection section);
// The exact fields the register accepts, by key, with their kinds.
const std::map<QString, ZeltoOperationSettingsKind>& expectedFields(ZeltoOperationSettingsSection section);
// The picker's title ("Control de caja").
QString title(ZeltoOperationSettingsSection section);

}  // namespace ZeltoOperationSettingsSections
