#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The road of one connected sale: its tax quote, the order's creation, the
// read-back, the kiosk and table-service look-ups, and the sale-side reads
// of the sale transport. Every operation acts only for `owner` while it is
// still the account's selling owner.
namespace ZeltoConnectedSaleRequests {

constexpr qsizetype kLargestBody = 1'048'576;

// POST "/api/mobile/tax/quote" (15 s, own request, once): the reply and its
// status unjudged, unless the workspace changed while it was out
// (scopeChanged). notSent when `owner` is not the selling owner, no token is
// held or the body is over 1 MiB; the selling owner's own failure passes on.
QCoro::Task<ZeltoConnectedResponse> saleQuote(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                              ZeltoCancelToken cancel = {});

// POST "/api/mobile/pos/orders" with the journalled body, exactly once
// (15 s): the reply and its status unjudged, even when the workspace changed
// meanwhile. Every refusal before sending is notSent, and so is a failure
// that proves the request never left.
QCoro::Task<ZeltoConnectedResponse> saleSubmit(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                               ZeltoCancelToken cancel = {});

// The order as the service now has it; invalidScope for another owner or a
// bad document id, nothing sent.
QCoro::Task<QByteArray> saleOrder(ZeltoConnectedAccount& account, QString documentID, ZeltoConnectedOwner owner,
                                  ZeltoCancelToken cancel = {});

// One kiosk order by document id, or nothing when the service has none;
// invalidResponse for a reply that does not hold or names another order,
// scopeChanged for an order of another branch.
QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> saleKioskOrder(ZeltoConnectedAccount& account, QString documentID,
                                                                    ZeltoConnectedOwner owner,
                                                                    ZeltoCancelToken cancel = {});

// Posts a stored table-service create body to the checkout look-up; the body
// must re-read as a sale intent whose hand-off is this register's.
QCoro::Task<QByteArray> saleServeLookup(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                        ZeltoCancelToken cancel = {});

// The transfer settings of the payment options.
QCoro::Task<QByteArray> saleTransferSettings(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel = {});

// The register's current shift, as the cash read of it.
QCoro::Task<QByteArray> saleCurrentShift(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                         ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedSaleRequests
