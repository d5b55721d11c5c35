/*
 * Serves the receipt actions by starting the matching gateway operation on the held account and
 * awaiting its task, so that a result or an exception reaches the caller through the task returned
 * here. The account is held by reference and must outlive this object.
 */
#include "connected/gateway/ZeltoConnectedAccountReceipts.h"

#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"

QCoro::Task<QByteArray> ZeltoConnectedAccountReceipts::saleOrder(QString documentID, ZeltoConnectedOwner owner)
{
    auto reading = ZeltoConnectedSaleRequests::saleOrder(m_account, std::move(documentID), std::move(owner));
    co_return co_await reading;
}

QCoro::Task<ZeltoConnectedDocument> ZeltoConnectedAccountReceipts::orderRemission(QString documentID,
                                                                                  ZeltoConnectedScope scope)
{
    // The document check is dereferenced for this call, so the constructor must have been given a
    // non-null pointer. This object's share of it keeps the check alive only as long as the object
    // itself lives.
    auto reading = ZeltoConnectedOrderRequests::orderRemission(m_account, std::move(documentID), std::move(scope),
                                                               *m_documents);
    co_return co_await reading;
}

QCoro::Task<> ZeltoConnectedAccountReceipts::deliverOrder(ZeltoConnectedDeliveryRequest request, QString documentID,
                                                          ZeltoConnectedScope scope)
{
    auto sending = ZeltoConnectedOrderRequests::deliverOrder(m_account, std::move(request), std::move(documentID),
                                                             std::move(scope));
    co_await sending;
}

QCoro::Task<QByteArray> ZeltoConnectedAccountReceipts::receiptBranding(ZeltoConnectedOwner owner)
{
    auto reading = ZeltoConnectedOrderRequests::receiptBranding(m_account, std::move(owner));
    co_return co_await reading;
}
