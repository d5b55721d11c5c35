#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashRead.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

// The service operations the follow-up of one order uses; the account's
// transport is the real one. Each checks, sends and times out as the
// gateway's operation of the same name.
class ZeltoConnectedOrderTransport {
public:
    virtual ~ZeltoConnectedOrderTransport() = default;

    // Who acts now on the register of `scope`.
    virtual ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const = 0;
    // The order read, undecoded.
    virtual QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) = 0;
    // The order's payment history, undecoded.
    virtual QCoro::Task<QByteArray> terminalReceipts(QString orderID, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel = {}) = 0;
    // A payment on account, `body` sent byte for byte; the reply unjudged.
    // ZeltoConnectedSaleError::notSent when nothing of it left.
    virtual QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(QString documentID, QByteArray body,
                                                                   ZeltoConnectedOwner owner) = 0;
    // The order's cancellation; the reply unjudged, notSent as above.
    virtual QCoro::Task<ZeltoConnectedResponse> orderCancel(QString documentID, ZeltoConnectedOwner owner) = 0;
    // A proof of transfer; the service's attachment id.
    virtual QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment attachment,
                                                      ZeltoConnectedOwner owner) = 0;
};
