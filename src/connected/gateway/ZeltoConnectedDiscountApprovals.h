#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedServeDiscountList.h"
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"
#include "connected/session/ZeltoConnectedAccount.h"

// Discount approvals of the table service, for the operator `owner`.
namespace ZeltoConnectedDiscountApprovals {

// The operator's own requests, or those waiting for the operator's
// decision. Throws the operator lookup's failure; scopeChanged when `owner`
// is not the acting operator, before or after; status(code) outside 2xx.
QCoro::Task<QByteArray> serveDiscountApprovals(ZeltoConnectedAccount& account, ZeltoConnectedServeDiscountList list,
                                               ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

// A request, a decision or a cancellation as a register-scoped write
// (30 s). The mutation's own refusals and notSent send nothing; after the
// reply a changed workspace is scopeChanged whatever the status, then a
// status outside 2xx is status(code).
QCoro::Task<QByteArray> serveDiscountMutation(ZeltoConnectedAccount& account, ZeltoConnectedServeDiscountMutation mutation,
                                              ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedDiscountApprovals
