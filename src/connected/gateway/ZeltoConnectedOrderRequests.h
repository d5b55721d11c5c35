#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedReportRange.h"
#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "connected/session/ZeltoConnectedAccount.h"

// An order after it was sold, and the branch's sales overview.
namespace ZeltoConnectedOrderRequests {

// The metrics of a day range for the operator of `scope`.
QCoro::Task<QByteArray> salesOverview(ZeltoConnectedAccount& account, ZeltoConnectedReportRange range,
                                      ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// The order's remission as a PDF document, read only after the order itself
// proved to exist for this branch and owner, and admitted through `check`.
QCoro::Task<ZeltoConnectedDocument> orderRemission(ZeltoConnectedAccount& account, QString documentID,
                                                   ZeltoConnectedScope scope, ZeltoConnectedDocumentCheck& check,
                                                   ZeltoCancelToken cancel = {});

// Sends the order's document by e-mail or WhatsApp (60 s). Every failure of
// the preparation and of the order read is notSent; the reply must confirm
// the channel used.
QCoro::Task<> deliverOrder(ZeltoConnectedAccount& account, ZeltoConnectedDeliveryRequest request, QString documentID,
                           ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// A payment on account against an order (40 s), the body sent byte for
// byte; the reply and its status unjudged.
QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(ZeltoConnectedAccount& account, QString documentID,
                                                       QByteArray body, ZeltoConnectedOwner owner,
                                                       ZeltoCancelToken cancel = {});

// Cancels an order (PUT {"order_status":"canceled"}, 40 s) for an operator
// who may authorise; the reply and its status unjudged.
QCoro::Task<ZeltoConnectedResponse> orderCancel(ZeltoConnectedAccount& account, QString documentID,
                                                ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

// The company's receipt branding, undecoded.
QCoro::Task<QByteArray> receiptBranding(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                        ZeltoCancelToken cancel = {});

// A document reply {"base64", "fileName", "title"}: the reader's own error
// when it does not decode, invalidResponse for Base64 that is not strict,
// the document's refusal for data that is no PDF `check` finds open.
QCoro::Task<ZeltoConnectedDocument> documentFromReply(QByteArray reply, ZeltoConnectedDocumentCheck& check,
                                                      ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedOrderRequests
