#pragma once

#include <QByteArray>

#include "migration/wire/ZeltoMacMigrationReceipt.h"
#include "migration/wire/ZeltoMacMigrationRemote.h"

struct ZeltoMacMigrationJob;

// What every migration operation answers, {"data": <status>}, and the check
// a status passes before the job adopts it.
namespace ZeltoMacMigrationReply {

// Throws JsonError when the body is not that object.
ZeltoMacMigrationRemote decode(const QByteArray& body);

// The decoded status, when it belongs to `job` as stored before the
// request: a UUID job id, the same as the job's earlier reply; a state
// other than prepared; the job's hash, source revision and chunk count;
// distinct chunk indexes within range; 0 <= processed <= total; and, for
// completed or cancelled, a receipt that passes verification under `key`.
// Throws ZeltoConnectedError::invalidResponse otherwise (the receipt's
// own failures as verification raises them); the job is not touched.
ZeltoMacMigrationRemote accepted(const ZeltoMacMigrationJob& job, const QByteArray& body,
                                 const ZeltoMacMigrationReceipt::Key& key = ZeltoMacMigrationReceipt::pinned());

}  // namespace ZeltoMacMigrationReply
