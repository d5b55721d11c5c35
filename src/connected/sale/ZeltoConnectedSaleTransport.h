#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

// Everything the connected sale asks of the service. The sale model holds
// one for its whole life and never builds a request itself; the connected
// account is the program's, a fake stands in for it in tests. Every
// operation acts only for `owner` and refuses any other identity.
class ZeltoConnectedSaleTransport {
public:
    virtual ~ZeltoConnectedSaleTransport() = default;

    // The operator selling in `scope`; ZeltoError::invalid for a company
    // that does not sell in MXN.
    virtual ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const = 0;
    // That operator with the role the service gave them.
    virtual ZeltoConnectedCashOperator saleOperator(const ZeltoConnectedScope& scope) const = 0;
    // The name the signed-in operator goes by, when the service gave one.
    virtual std::optional<QString> saleOperatorName() const = 0;
    virtual QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray body, ZeltoConnectedOwner owner) = 0;
    // Sends the journalled body exactly once; notSent when it never left.
    virtual QCoro::Task<ZeltoConnectedResponse> saleSubmit(QByteArray body, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> saleKioskOrder(QString documentID,
                                                                               ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleServeLookup(QByteArray body, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> saleStock(QStringList ids,
                                                                                      ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleCustomers(QString query, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleCustomer(QString id, ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment attachment,
                                                      ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleTransferSettings(ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> saleCurrentShift(ZeltoConnectedOwner owner) = 0;
    // One page of 30 of the branch's sales list, unsearched and unfiltered.
    virtual QCoro::Task<QByteArray> saleHistory(int64_t page, ZeltoConnectedOwner owner) = 0;
};
