#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "domain/ZeltoDemoState.h"

// What a migration of the free local business would carry, told from the
// business as it is stored, without building the archive: its counts, and
// the least its records take of the archive. The archive carries each sale
// twice (in the snapshot and in the backup inside), so a business with a
// year of sales passes the service's 25 MiB whatever its photos weigh; told
// here, the owner learns it before the photos are brought down, which on a
// shop of sixty takes tens of seconds. The least is a floor, never more than
// the archive: a business it lets through may still be refused by the
// archive's own measure. Pure; any thread.
struct ZeltoMacMigrationEstimate {
    // What the owner is told of an archive over the service's limit.
    static constexpr const char16_t* kTooLarge =
        u"El respaldo para migrar supera 25 MB. El negocio local se conserva.";

    int64_t productCount = 0;
    // Without the walk-in customer, which every business has and the
    // service does not import.
    int64_t customerCount = 0;
    int64_t saleCount = 0;
    int64_t closedShiftCount = 0;
    // The distinct photos of the catalog and of the orders' lines.
    int64_t photoCount = 0;
    // The least the archive takes of the sales and the closures, which no
    // change in the business takes out, and of everything else but the
    // photos (the catalog, the customers, the wrapper).
    int64_t historyBytes = 0;
    int64_t otherBytes = 0;

    bool operator==(const ZeltoMacMigrationEstimate&) const = default;

    static ZeltoMacMigrationEstimate of(const ZeltoDemoState& state);

    // The refusal the archive is sure to meet, kTooLarge first, saying what
    // takes the room and, when the sales and closures alone pass the limit,
    // that nothing will make it fit; nothing while the least fits.
    std::optional<QString> refusal() const;

    // How a figure in megabytes is rounded: up for what must at least be
    // taken out, down for what something takes at least.
    enum class Rounding { nearest, up, down };
    // `bytes` in the limit's megabytes (MiB), one decimal.
    static QString megabytes(int64_t bytes, Rounding rounding = Rounding::nearest);
    // What a refusal adds once the sales and closures (and the photos the
    // sales keep) alone pass the limit: nothing will make the business fit,
    // and it stays as it is.
    static QString nothingFits(bool soldPhotos);
};
