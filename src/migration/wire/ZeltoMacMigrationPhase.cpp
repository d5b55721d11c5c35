/*
 * Maps a migration phase to its raw name, back again, and to the Spanish title shown to a person.
 * Raw names live in one table indexed by the enum's numeric value, so both directions agree, while
 * titles come from a separate switch.
 */
#include "migration/wire/ZeltoMacMigrationPhase.h"

#include <array>

namespace {

// In declaration order.
constexpr std::array<std::string_view, 7> kRaw{"prepared",  "uploading", "ready",    "blocked",
                                                "importing", "completed", "cancelled"};

}  // namespace

std::string_view rawValue(ZeltoMacMigrationPhase phase)
{
    // ready has the value 2 and picks the third entry; reordering the enum alone would change the
    // names stored in jobs.
    return kRaw[size_t(phase)];
}

template <> std::optional<ZeltoMacMigrationPhase> fromRaw<ZeltoMacMigrationPhase>(std::string_view raw)
{
    return rawLookup<ZeltoMacMigrationPhase>(kRaw, raw);
}

QString title(ZeltoMacMigrationPhase phase)
{
    switch (phase) {
    case ZeltoMacMigrationPhase::prepared:
        return QStringLiteral("Respaldo preparado");
    case ZeltoMacMigrationPhase::uploading:
        return QStringLiteral("Carga pendiente");
    case ZeltoMacMigrationPhase::ready:
        return QStringLiteral("Lista para importar");
    case ZeltoMacMigrationPhase::blocked:
        return QStringLiteral("Registros para revisar");
    case ZeltoMacMigrationPhase::importing:
        return QStringLiteral("Importación en curso");
    case ZeltoMacMigrationPhase::completed:
        return QStringLiteral("Migración confirmada");
    case ZeltoMacMigrationPhase::cancelled:
        return QStringLiteral("Migración cancelada");
    }
    // Reached only by a value outside the enum.
    return {};
}
