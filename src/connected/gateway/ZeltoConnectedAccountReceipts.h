#pragma once

#include <memory>

#include "connected/sale/ZeltoConnectedReceiptService.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The account as the receipt actions' service: the gateway's own operations,
// with their checks, headers and time-outs; the order's PDF admitted through
// `documents`.
class ZeltoConnectedAccountReceipts final : public ZeltoConnectedReceiptService {
public:
    ZeltoConnectedAccountReceipts(ZeltoConnectedAccount& account, std::shared_ptr<ZeltoConnectedDocumentCheck> documents)
        : m_account(account), m_documents(std::move(documents))
    {
    }

    QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedDocument> orderRemission(QString documentID, ZeltoConnectedScope scope) override;
    QCoro::Task<> deliverOrder(ZeltoConnectedDeliveryRequest request, QString documentID,
                               ZeltoConnectedScope scope) override;
    QCoro::Task<QByteArray> receiptBranding(ZeltoConnectedOwner owner) override;

private:
    ZeltoConnectedAccount& m_account;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
};
