#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedAccount.h"
#include "migration/wire/ZeltoMacMigrationEnvelope.h"
#include "migration/wire/ZeltoMacMigrationTarget.h"

// The migration of a free local business into the owner's workspace.
namespace ZeltoConnectedMigrationRequests {

constexpr qsizetype kLargestEnvelope = 390'000;

// Succeeds only when the service accepts a migration into exactly `target`,
// the owner's company, branch and register, and the owner still sells
// there afterwards. invalidScope for a target of another workspace; a reply
// that does not decode fails with the reader's own error.
QCoro::Task<> verifyMigrationEligibility(ZeltoConnectedAccount& account, ZeltoMacMigrationTarget target,
                                         ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

// Sends one signed request (create, upload, preflight, import) with "/"
// unescaped; invalidScope for another workspace or an action that travels
// outside the account, invalidResponse for an envelope over 390,000 bytes.
QCoro::Task<QByteArray> postMacMigration(ZeltoConnectedAccount& account, ZeltoMacMigrationEnvelope envelope,
                                         ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedMigrationRequests
