#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/wire/ZeltoMacMigrationEnvelope.h"
#include "migration/wire/ZeltoMacMigrationPhase.h"
#include "migration/wire/ZeltoMacMigrationRemote.h"
#include "migration/wire/ZeltoMacMigrationTarget.h"

// The persisted progress of one migration: the payload of the local
// register's single migration row, so its JSON is a stored format.
struct ZeltoMacMigrationJob {
    // Names of the destination as the person chose it; display only.
    struct Labels {
        QString business;
        QString branch;
        // Key "register".
        QString registerName;
        bool operator==(const Labels&) const = default;
    };

    // The service's chunk size; an archive travels in 1 to 100 of them.
    static constexpr int64_t kChunkBytes = 262'144;

    // The row's revision: 1 when first stored, one more at every save.
    int64_t localRevision = 1;
    ZeltoMacMigrationPhase phase = ZeltoMacMigrationPhase::prepared;
    ZeltoMacMigrationTarget target;
    Labels labels;
    QString installationID;
    int64_t sourceRevision = 0;
    QByteArray archive;
    QString snapshotHash;
    ZeltoMacMigrationArchive::Counts counts;
    QString backupPath;
    bool createAttempted = false;
    std::optional<ZeltoMacMigrationRemote> remote;
    // The signed request still waiting for an accepted reply.
    std::optional<ZeltoMacMigrationEnvelope> lastRequest;
    // Why the register gave the job up on its own (the service lost it), so
    // the row still tells what happened after the business was freed.
    std::optional<QString> releaseReason;

    // ceil(archive bytes / 262,144); 0 for an empty archive.
    int64_t chunkCount() const { return (int64_t(archive.size()) + kChunkBytes - 1) / kChunkBytes; }

    // The thirteen keys in field order, the archive as padded standard
    // Base64, `remote`, `lastRequest` and `releaseReason` left out when
    // absent.
    QByteArray encode() const;
    // Throws JsonError for anything but that form (a missing key, a wrong
    // type, an unknown phase or action, an archive that is not canonical
    // Base64); null optionals read as absent.
    static ZeltoMacMigrationJob decode(const QByteArray& utf8);

    bool operator==(const ZeltoMacMigrationJob&) const = default;
};
