#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedDeliveryAction.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The register's inbox of delivery-platform orders.
namespace ZeltoConnectedDeliveryRequests {

// The inbox of the operator's register (query "registerId" only).
QCoro::Task<QByteArray> deliveryOrders(ZeltoConnectedAccount& account, ZeltoConnectedScope scope,
                                       ZeltoCancelToken cancel = {});

// Accepts, rejects or hands off one order, sent exactly once (24 s) with
// the body {"registerId", "action"}. An id that is not 1 to 128 bytes of
// ASCII letters, digits, "-" and "_" is invalidScope; a refusal of the write
// checks, or a failure that proves the request never left, is
// ZeltoConnectedSaleError::notSent; after the reply a changed
// workspace is scopeChanged, then a status outside 2xx status(code).
QCoro::Task<QByteArray> actOnDeliveryOrder(ZeltoConnectedAccount& account, QString id, ZeltoConnectedDeliveryAction action,
                                           ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedDeliveryRequests
