#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// Where a migration stands: `prepared` locally, every other case as the
// service reports it.
enum class ZeltoMacMigrationPhase { prepared, uploading, ready, blocked, importing, completed, cancelled };

// The raw value, the case's name.
std::string_view rawValue(ZeltoMacMigrationPhase phase);
// Exactly one raw value, case-sensitive; nothing for any other text.
template <> std::optional<ZeltoMacMigrationPhase> fromRaw<ZeltoMacMigrationPhase>(std::string_view raw);
// What the person sees: "Respaldo preparado", …, "Migración cancelada".
QString title(ZeltoMacMigrationPhase phase);
