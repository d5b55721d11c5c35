/*
 * Handles an order after its sale, plus the sales overview and the receipt branding. Reads use the
 * account's scoped GET; delivery, payment and cancellation are register-scoped writes that require
 * the sale currency. The remission and the delivery first read the order itself, so a missing
 * order stops them before their own request. Refusals before a write's post are reported as
 * notSent, which lets a caller tell them from failures where the service may already have acted.
 */
#include "connected/gateway/ZeltoConnectedOrderRequests.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace {

// Ends in a slash so that an id can be appended directly. Delivery does not use it: its path has
// no "mobile" part.
const QString kOrders = QStringLiteral("/api/mobile/pos/orders/");

}  // namespace

namespace ZeltoConnectedOrderRequests {

// Works in two stages: the reply is decoded and its Base64 tested, then the bytes must be admitted
// by the document check. That check is held by reference, so it must outlive the returned task.
QCoro::Task<ZeltoConnectedDocument> documentFromReply(QByteArray reply, ZeltoConnectedDocumentCheck& check,
                                                      ZeltoCancelToken cancel)
{
    ZeltoConnectedReplyDocument read = ZeltoConnectedGatewayWire::document(reply);
    auto admitting = ZeltoConnectedDocument::received(std::move(read.bytes), read.fileName, read.title, check,
                                                      std::move(cancel));
    co_return co_await admitting;
}

QCoro::Task<QByteArray> salesOverview(ZeltoConnectedAccount& account, ZeltoConnectedReportRange range,
                                      ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedQuery query{{QStringLiteral("fromDay"), range.fromDay}, {QStringLiteral("toDay"), range.toDay}};
    // The operator is resolved from the scope before the read, so a failing lookup sends nothing.
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    auto reading = account.saleScopedGet(QStringLiteral("/api/mobile/home"), query, owner, std::nullopt, cancel);
    co_return co_await reading;
}

QCoro::Task<ZeltoConnectedDocument> orderRemission(ZeltoConnectedAccount& account, QString documentID,
                                                   ZeltoConnectedScope scope, ZeltoConnectedDocumentCheck& check,
                                                   ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    // The id returned here, not the caller's text, goes into both requests, so the order that is
    // proved and the order that is fetched are the same.
    const QString id = ZeltoConnectedOrderDocumentRequest::id(documentID);
    auto existing = ZeltoConnectedSaleRequests::saleOrder(account, id, owner, cancel);
    // The order's content is not used. The await matters because its failure leaves the function
    // before the remission is asked for.
    co_await existing;
    auto reading = account.saleScopedGet(kOrders + id + QStringLiteral("/remission"), {}, owner, std::nullopt, cancel);
    const QByteArray reply = co_await reading;
    auto admitting = documentFromReply(reply, check, cancel);
    co_return co_await admitting;
}

QCoro::Task<> deliverOrder(ZeltoConnectedAccount& account, ZeltoConnectedDeliveryRequest request, QString documentID,
                           ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    // Declared outside the try because the post below needs them. The flag is set as the very last
    // step, so an invalid recipient and an exception at any point both leave it false.
    QString id;
    ZeltoConnectedOwner owner;
    QByteArray body;
    bool prepared = false;
    try {
        if (request.validRecipient()) {
            id = ZeltoConnectedOrderDocumentRequest::id(documentID);
            owner = account.saleOwner(scope);
            body = writeJsonBytes(toJson(request));
            auto existing = ZeltoConnectedSaleRequests::saleOrder(account, id, owner, cancel);
            co_await existing;
            prepared = true;
        }
    } catch (...) {
    }
    // Only the order read can have gone out by now, so notSent is true of the delivery and trying
    // again cannot send the document twice.
    if (!prepared)
        throw ZeltoConnectedSaleError::notSent();
    Post post(QStringLiteral("/api/pos/orders/") + id + QStringLiteral("/send"), body, owner, 60s);
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    // From here on a failure is no longer notSent, because the service has been asked and may have
    // delivered the document.
    requireSuccess(reply.status);
    // A 2xx status is not enough: the body must also confirm the channel that was requested.
    ZeltoConnectedJson::decodedReply([&] { ZeltoConnectedOrderDocumentRequest::confirmDelivery(reply.body, request.channel); });
}

QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(ZeltoConnectedAccount& account, QString documentID,
                                                       QByteArray body, ZeltoConnectedOwner owner,
                                                       ZeltoCancelToken cancel)
{
    // Tested before the id becomes part of the path and before the post exists, so notSent is
    // accurate.
    if (!ZeltoConnectedCheckoutCustomerWire::validID(documentID))
        throw ZeltoConnectedSaleError::notSent();
    Post post(kOrders + documentID + QStringLiteral("/credit-payments"), std::move(body), owner, 40s);
    // The branch comes from the same owner the write is scoped to, so the two cannot disagree.
    post.query = {{QStringLiteral("branch"), owner.destination.branchId}};
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    co_return co_await posting;
}

QCoro::Task<ZeltoConnectedResponse> orderCancel(ZeltoConnectedAccount& account, QString documentID,
                                                ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // The lambda turns a throwing operator lookup into false. A failed lookup, another owner, an
    // operator who may not authorise and a malformed id thus all become the same notSent.
    const bool allowed = [&] {
        try {
            const ZeltoConnectedCashOperator acting = account.cashOperator(owner.scope());
            return acting.owner == owner && acting.canAuthorize() && ZeltoConnectedCheckoutCustomerWire::validID(documentID);
        } catch (...) {
            return false;
        }
    }();
    if (!allowed)
        throw ZeltoConnectedSaleError::notSent();
    // The owner is moved into the post here and must not be read afterwards; the permission check
    // above has already finished with it.
    Post post(kOrders + documentID, QByteArray(R"({"order_status":"canceled"})"), std::move(owner), 40s);
    post.method = "PUT";
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    co_return co_await posting;
}

QCoro::Task<QByteArray> receiptBranding(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // The owner and the cancel token are moved because this call is their last use.
    auto reading = account.saleScopedGet(QStringLiteral("/api/mobile/pos/tenant/branding"), {}, std::move(owner),
                                         std::nullopt, std::move(cancel));
    co_return co_await reading;
}

}  // namespace ZeltoConnectedOrderRequests
