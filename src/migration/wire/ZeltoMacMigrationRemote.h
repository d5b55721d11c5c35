#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "migration/wire/ZeltoMacMigrationPhase.h"
#include "platform/JsonValue.h"

// The migration service's view of one job, as every one of its operations
// answers it ({"data": …}) and as the job keeps the last one accepted.
struct ZeltoMacMigrationRemote {
    // A record that blocks the import until it is reviewed.
    struct Conflict {
        QString code;
        QString type;
        QString sourceId;
        QString message;
        // code:type:sourceId
        QString id() const;
        bool operator==(const Conflict&) const = default;
    };
    // The SKU the service proposes for an imported article.
    struct Proposal {
        QString type;
        QString sourceId;
        QString sku;
        // type:sourceId
        QString id() const;
        bool operator==(const Proposal&) const = default;
    };

    QString jobId;
    ZeltoMacMigrationPhase state = ZeltoMacMigrationPhase::uploading;
    QString snapshotHash;
    int64_t sourceRevision = 0;
    std::vector<int64_t> uploadedChunks;
    int64_t chunkCount = 0;
    int64_t processedItems = 0;
    int64_t totalItems = 0;
    std::vector<Conflict> conflicts;
    std::optional<std::vector<Proposal>> proposals;
    bool canImport = false;
    bool canCancel = false;
    std::optional<QString> receiptId;
    std::optional<QString> completionReceipt;

    bool operator==(const ZeltoMacMigrationRemote&) const = default;
};

// The fourteen keys in field order, absent optionals left out.
JsonValue toJson(const ZeltoMacMigrationRemote& remote);
// Throws JsonError for a missing or null required key, a value of the
// wrong type or a state outside the phases; null optionals are absent.
ZeltoMacMigrationRemote migrationRemoteFromJson(const JsonValue& json);
