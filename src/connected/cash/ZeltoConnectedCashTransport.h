#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashRead.h"
#include "connected/cash/ZeltoConnectedCashWrite.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

// Everything the cash model asks of the service. The connected account is
// the program's; the model never builds a request itself.
class ZeltoConnectedCashTransport {
public:
    virtual ~ZeltoConnectedCashTransport() = default;

    // The operator acting in `scope`; scopeChanged when the account does not
    // operate there. Synchronous, no network.
    virtual ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const = 0;
    // The body of a 2xx reply; status(code) otherwise, scopeChanged when
    // `owner` is not the acting operator before or after.
    virtual QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel = {}) = 0;
    // Sends the body once and returns every status unjudged. Throws
    // ZeltoConnectedCashError::notSent when nothing left; any other failure
    // leaves the outcome in doubt.
    virtual QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedCashWrite write, QByteArray body,
                                                          ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {}) = 0;
};
