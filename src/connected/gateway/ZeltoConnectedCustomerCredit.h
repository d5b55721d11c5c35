#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "connected/session/ZeltoConnectedAccount.h"

// A customer's account at the branch and the payments on it ("abonos").
namespace ZeltoConnectedCustomerCredit {

// The statement as JSON.
QCoro::Task<QByteArray> customerCreditStatement(ZeltoConnectedAccount& account, QString documentID,
                                                ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

// The statement as a PDF document admitted through `check`; invalidResponse
// when the service answered for another customer.
QCoro::Task<ZeltoConnectedDocument> customerCreditStatementPDF(ZeltoConnectedAccount& account, QString documentID,
                                                               ZeltoConnectedScope scope,
                                                               ZeltoConnectedDocumentCheck& check,
                                                               ZeltoCancelToken cancel = {});

// A payment on account (45 s), the journalled body byte for byte; the reply
// and its status unjudged. notSent for a customer id that is no service id.
QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(ZeltoConnectedAccount& account, QString documentID,
                                                         QByteArray body, ZeltoConnectedOwner owner,
                                                         ZeltoCancelToken cancel = {});

// The receipt of an earlier payment, looked up by its idempotency key
// (sent as "Idempotency-Key").
QCoro::Task<QByteArray> customerCreditReceipt(ZeltoConnectedAccount& account, QString documentID,
                                              QString idempotencyKey, ZeltoConnectedOwner owner,
                                              ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedCustomerCredit
