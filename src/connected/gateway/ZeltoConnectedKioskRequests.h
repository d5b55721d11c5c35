#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReview.h"
#include "connected/session/ZeltoConnectedAccount.h"

// Kiosk (Zuzud) devices and kiosk orders of a register.
namespace ZeltoConnectedKioskRequests {

// Lists, pairs or revokes the register's devices. Needs a context with the
// "pos" module and a role that maps to a kiosk role, else status(403); the
// list is a counter read, pairing and revocation are register-scoped writes
// (30 s) re-checked after the reply.
QCoro::Task<QByteArray> kioskDeviceRequest(ZeltoConnectedAccount& account, ZeltoConnectedKioskDeviceAction action,
                                           ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// The waiting kiosk orders or one of them: a counter read on
// "/api/mobile/pos/kiosk/list" or ".../read" only, invalidScope otherwise.
QCoro::Task<QByteArray> kioskCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                         ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// The register's review list, checked row by row for the operator's kiosk
// role and the searched folio.
QCoro::Task<std::vector<ZeltoConnectedKioskRemoteReview>> kioskRemoteReviews(ZeltoConnectedAccount& account,
                                                                            std::optional<QString> folio,
                                                                            ZeltoConnectedOwner owner,
                                                                            ZeltoCancelToken cancel = {});

// Reserves one kiosk order for the register: the body (at most 1,024 bytes,
// exactly "documentId", "claimId", "registerDocumentId", this register) as a
// register-scoped write (30 s) by the selling owner, re-checked after the
// reply.
QCoro::Task<QByteArray> kioskCounterClaim(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedScope scope,
                                          ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedKioskRequests
