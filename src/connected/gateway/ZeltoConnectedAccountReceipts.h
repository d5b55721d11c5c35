#pragma once

#include "connected/sale/ZeltoConnectedReceiptService.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The account as the receipt actions' service: the gateway's own operations,
// with their checks, headers and time-outs.
class ZeltoConnectedAccountReceipts final : public ZeltoConnectedReceiptService {
public:
    explicit ZeltoConnectedAccountReceipts(ZeltoConnectedAccount& account) : m_account(account) {}

    QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedDocument> orderRemission(QString documentID, ZeltoConnectedScope scope) override;
    QCoro::Task<> deliverOrder(ZeltoConnectedDeliveryRequest request, QString documentID,
                               ZeltoConnectedScope scope) override;
    QCoro::Task<QByteArray> receiptBranding(ZeltoConnectedOwner owner) override;

private:
    ZeltoConnectedAccount& m_account;
};
