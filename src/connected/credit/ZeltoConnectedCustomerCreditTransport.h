#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashRead.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

// The service operations a customer's account uses; the account's transport
// is the real one. Each checks, sends and times out as the gateway's
// operation of the same name.
class ZeltoConnectedCustomerCreditTransport {
public:
    virtual ~ZeltoConnectedCustomerCreditTransport() = default;

    // Who acts now on the register of `scope`.
    virtual ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const = 0;
    virtual QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel = {}) = 0;
    // The statement reply, undecoded.
    virtual QCoro::Task<QByteArray> customerCreditStatement(QString documentID, ZeltoConnectedOwner owner) = 0;
    // A payment on account, `body` sent byte for byte; the reply and its
    // status unjudged. ZeltoConnectedSaleError::notSent when nothing left.
    virtual QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(QString documentID, QByteArray body,
                                                                     ZeltoConnectedOwner owner) = 0;
    // The payment made under `idempotencyKey`, undecoded.
    virtual QCoro::Task<QByteArray> customerCreditReceipt(QString documentID, QString idempotencyKey,
                                                          ZeltoConnectedOwner owner) = 0;
};
