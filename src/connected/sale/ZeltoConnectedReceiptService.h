#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"

// What the receipt actions ask of the service about a finished order: the
// gateway's operations of the same names on the program's account.
class ZeltoConnectedReceiptService {
public:
    virtual ~ZeltoConnectedReceiptService() = default;

    // The order read, {"data": order}, undecoded.
    virtual QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<ZeltoConnectedDocument> orderRemission(QString documentID, ZeltoConnectedScope scope) = 0;
    // notSent when nothing reached the service; any other failure leaves the
    // delivery to be verified.
    virtual QCoro::Task<> deliverOrder(ZeltoConnectedDeliveryRequest request, QString documentID,
                                       ZeltoConnectedScope scope) = 0;
    // The company's receipt branding, undecoded.
    virtual QCoro::Task<QByteArray> receiptBranding(ZeltoConnectedOwner owner) = 0;
};
