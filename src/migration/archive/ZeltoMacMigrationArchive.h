#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDemoState.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"

// The free local business as the migration carries it: one wrapper in the
// portable snapshot format (sorted keys, "/" unescaped, no white space, so
// one document always gives the same bytes), the backup file of the same
// business and the counts a job keeps. Pure and synchronous, on any thread;
// the document is only read, and a refusal leaves nothing behind.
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

    // What a build tells of its photos, the most of its time (each is
    // checked and brought down to the catalog's size), and how it is given
    // up. Both are called on the building thread.
    struct Watch {
        // Once the photos are counted (when there are any), and after each
        // is ready: how many are, of how many the business holds.
        std::function<void(int64_t done, int64_t total)> photos;
        // Asked before each photo; true gives the build up with
        // ZeltoCancelled.
        std::function<bool()> stopped;
    };

    QByteArray bytes;
    QByteArray nativeBackup;
    Counts counts;

    // Throws ZeltoError::invalid with the refusal's sentence,
    // ZeltoConnectedError::invalidResponse for a closed shift without its
    // closing, and the unchanged errors of the free local rules, the backup
    // file and the JSON writer. `clock` dates the backup file inside.
    static ZeltoMacMigrationArchive build(const ZeltoDemoState& state, const QString& ownerName,
                                          const ZeltoClock& clock = ZeltoClock::system(), const Watch& watch = {});

    // Unpadded base64url of the SHA-256 of `bytes`: 43 characters.
    static QString digest(const QByteArray& bytes);
};

// The seven keys in field order.
JsonValue toJson(const ZeltoMacMigrationArchive::Counts& counts);
// Throws JsonError unless all seven keys hold integers.
ZeltoMacMigrationArchive::Counts migrationCountsFromJson(const JsonValue& json);
