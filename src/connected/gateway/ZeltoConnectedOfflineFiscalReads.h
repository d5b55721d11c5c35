#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/orders/offline/ZeltoOfflineFiscalRead.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The reads of the company's tax configuration for offline preparations.
namespace ZeltoConnectedOfflineFiscalReads {

// One read as the owner's scoped GET, without idempotency key: the owner is
// checked against the session again before every read, so a download stops
// with scopeChanged once the operator or the register changed.
QCoro::Task<QByteArray> offlineFiscal(ZeltoConnectedAccount& account, ZeltoOfflineFiscalRead read,
                                      ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedOfflineFiscalReads
