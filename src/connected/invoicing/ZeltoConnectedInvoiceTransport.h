#pragma once

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "domain/ZeltoConnectedScope.h"

// Where the invoicing service sends its requests: the connected account in
// the program. Answers the reply bytes and status whatever the status;
// throws ZeltoConnectedSaleError::notSent when nothing of the request left
// (role refused, workspace changed, no connection could be opened) and
// passes every other failure on. A cancelled `cancel` ends the wait with
// ZeltoCancelled, whether or not the request left.
class ZeltoConnectedInvoiceTransport {
public:
    virtual ~ZeltoConnectedInvoiceTransport() = default;
    virtual QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedInvoiceRequest request,
                                                               ZeltoConnectedScope scope,
                                                               ZeltoCancelToken cancel = {}) = 0;
};
