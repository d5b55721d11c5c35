#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDemoState.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"

// The free local business as the migration carries it: one wrapper in the
// portable snapshot format (sorted keys, "/" unescaped, no white space, so
// one document always gives the same bytes), the backup file of the same
// business and the counts a job keeps. Pure and synchronous; the document
// is only read, and a refusal leaves nothing behind.
struct ZeltoMacMigrationArchive {
    // The most a wrapper may hold: the service takes 100 chunks of 256 KiB.
    static constexpr int64_t kMaxBytes = 26'214'400;

    struct Counts {
        int64_t version = 1;
        int64_t productCount = 0;
        int64_t customerCount = 0;
        int64_t saleCount = 0;
        int64_t closedShiftCount = 0;
        int64_t heldOrderCount = 0;
        int64_t assetCount = 0;
        bool operator==(const Counts&) const = default;
    };

    QByteArray bytes;
    QByteArray nativeBackup;
    Counts counts;

    // Throws ZeltoError::invalid with the refusal's sentence,
    // ZeltoConnectedError::invalidResponse for a closed shift without its
    // closing, and the unchanged errors of the free local rules, the backup
    // file and the JSON writer. `clock` dates the backup file inside.
    static ZeltoMacMigrationArchive build(const ZeltoDemoState& state, const QString& ownerName,
                                          const ZeltoClock& clock = ZeltoClock::system());

    // Unpadded base64url of the SHA-256 of `bytes`: 43 characters.
    static QString digest(const QByteArray& bytes);
};

// The seven keys in field order.
JsonValue toJson(const ZeltoMacMigrationArchive::Counts& counts);
// Throws JsonError unless all seven keys hold integers.
ZeltoMacMigrationArchive::Counts migrationCountsFromJson(const JsonValue& json);
