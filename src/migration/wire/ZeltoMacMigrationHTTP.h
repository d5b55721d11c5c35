#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "migration/wire/ZeltoMacMigrationEnvelope.h"

// The migration's status and cancellation, posted straight to the service
// origin outside the account: no token, no account headers, no cookies or
// cache, redirects answered as they are.
namespace ZeltoMacMigrationHTTP {

constexpr qsizetype kMaxReplyBytes = 1'048'576;

// Posts the envelope (every "/" written "\/") to the action's public path
// and returns the reply body. Throws ZeltoConnectedError::invalidScope for
// an action without a public path, ::status(code) for an answer outside
// 200-299 (a redirect included), ::invalidResponse for a body past
// kMaxReplyBytes, stopped as soon as it passes; transport failures and
// cancellation pass unchanged. Nothing here sends it twice.
QCoro::Task<QByteArray> post(ZeltoMacMigrationEnvelope envelope, ZeltoCancelToken cancel = {});

}  // namespace ZeltoMacMigrationHTTP
