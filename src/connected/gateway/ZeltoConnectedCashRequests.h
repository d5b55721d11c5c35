#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashRead.h"
#include "connected/cash/ZeltoConnectedCashWrite.h"
#include "connected/session/ZeltoConnectedAccount.h"

// Every exchange of the register's cash shift with the service.
namespace ZeltoConnectedCashRequests {

constexpr qsizetype kLargestBody = 65'536;

// The reply of a cash read for the operator `owner`: scopeChanged when
// `owner` is not the acting operator, before or after; the destination's
// refusal; status(code) outside 2xx.
QCoro::Task<QByteArray> cashRead(ZeltoConnectedAccount& account, ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                 ZeltoCancelToken cancel = {});

// Sends the journalled body exactly once (15 s; PUT for the revision of a
// close, POST otherwise) and returns the reply and its status unjudged,
// also when the workspace changed meanwhile. Throws
// ZeltoConnectedCashError::notSent, sending nothing, unless the task is
// live, the account idle, `owner` the acting operator, the body 1 to 65,536
// bytes, the stored session the saved one, the destination valid and a
// token held; notSent too for a failure that proves the body never left.
QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedAccount& account, ZeltoConnectedCashWrite write,
                                              QByteArray body, ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedCashRequests
