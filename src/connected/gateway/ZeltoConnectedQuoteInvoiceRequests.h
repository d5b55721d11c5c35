#pragma once

#include <optional>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"
#include "connected/orders/wire/ZeltoConnectedQuoteRead.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWrite.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The branch's quotes and the invoicing screens' requests.
namespace ZeltoConnectedQuoteInvoiceRequests {

// A quote read for the selling owner; the read's refusal passes on.
QCoro::Task<QByteArray> quoteRead(ZeltoConnectedAccount& account, ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner,
                                  ZeltoCancelToken cancel = {});

// A quote write (60 s; PUT to update, DELETE to delete, POST otherwise);
// a request that cannot be formed is notSent. The reply and its status
// unjudged.
QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedAccount& account, ZeltoConnectedQuoteWrite write,
                                               std::optional<QByteArray> body, ZeltoConnectedOwner owner,
                                               ZeltoCancelToken cancel = {});

// An invoicing request by an operator whose role may invoice (notSent
// otherwise). "GET" reads, answering (bytes, 200), or (empty, code) for a
// refused status; any other method is a write (65 s, "X-POS-Branch") whose
// reply and status come back unjudged.
QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedAccount& account, ZeltoConnectedInvoiceRequest request,
                                                   ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedQuoteInvoiceRequests
