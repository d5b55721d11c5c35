#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "domain/ZeltoDemoState.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/archive/ZeltoMacMigrationEstimate.h"

// The archive built on a worker thread: a camera's photo takes tens of
// milliseconds to check and bring down, so a shop's photos would hold the
// window for seconds. Called, and resumed, on the main thread.
namespace ZeltoMacMigrationArchiveWorker {

// Told on the main thread, in order: how many photos are ready, of how many.
using Photos = std::function<void(int64_t done, int64_t total)>;

// ZeltoMacMigrationArchive::build() of `state`, its backups dated `now`,
// on a worker; what the build throws is thrown here. Once `cancel` is
// cancelled the build stops before its next photo, and this throws
// ZeltoCancelled, whatever the build came to.
QCoro::Task<ZeltoMacMigrationArchive> build(ZeltoDemoState state, QString ownerName, QDateTime now,
                                             ZeltoCancelToken cancel, Photos photos = {});

// What the free local business stored in the database at `url` would
// carry, read and counted on a worker: reading a year of sales takes a
// good part of a second. Nothing when no business is stored or it cannot
// be read; a preparation then says why.
QCoro::Task<std::optional<ZeltoMacMigrationEstimate>> estimate(QString url);

}  // namespace ZeltoMacMigrationArchiveWorker
