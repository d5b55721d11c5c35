/*
 * Builds the requests under one customer's path: the statement as JSON or PDF, a payment on
 * account, and the receipt of an earlier payment. The reads go through saleScopedGet with the
 * selling owner and the payment through registerScopedPost, and each names the branch in its
 * query. Ids pass through a check or a conversion before they enter a path. The payment and its
 * receipt share the path ending in credit-payments; the idempotency key is what singles out the
 * receipt.
 */
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace {

// Joins the id in as it is, without escaping, so callers settle the id first: customerPath("c1",
// "statement") gives /api/crm/customers/c1/statement.
QString customerPath(const QString& id, const char* last)
{
    return QStringLiteral("/api/crm/customers/") + id + QLatin1Char('/') + QLatin1String(last);
}

}  // namespace

namespace ZeltoConnectedCustomerCredit {

QCoro::Task<QByteArray> customerCreditStatement(ZeltoConnectedAccount& account, QString documentID,
                                                ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const QString id = ZeltoConnectedOrderDocumentRequest::id(documentID);
    // The format parameter is what separates this from the PDF request, which uses the same path
    // and leaves it out.
    const ZeltoConnectedQuery query{{QStringLiteral("branch"), owner.destination.branchId},
                                    {QStringLiteral("format"), QStringLiteral("json")}};
    auto reading = account.saleScopedGet(customerPath(id, "statement"), query, owner, std::nullopt, cancel);
    co_return co_await reading;
}

QCoro::Task<ZeltoConnectedDocument> customerCreditStatementPDF(ZeltoConnectedAccount& account, QString documentID,
                                                               ZeltoConnectedScope scope,
                                                               ZeltoConnectedDocumentCheck& check,
                                                               ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    const QString id = ZeltoConnectedOrderDocumentRequest::id(documentID);
    auto reading = account.saleScopedGet(customerPath(id, "statement"), {{QStringLiteral("branch"), scope.branchID}},
                                         owner, std::nullopt, cancel);
    const QByteArray reply = co_await reading;
    // Compared before the document is admitted, so another customer's statement never reaches
    // check.
    const QString named = ZeltoConnectedGatewayWire::statementCustomerID(reply);
    if (named != id)
        throw Error::invalidResponse();
    auto admitting = ZeltoConnectedOrderRequests::documentFromReply(reply, check, cancel);
    co_return co_await admitting;
}

QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(ZeltoConnectedAccount& account, QString documentID,
                                                         QByteArray body, ZeltoConnectedOwner owner,
                                                         ZeltoCancelToken cancel)
{
    // Tested here rather than through ZeltoConnectedOrderDocumentRequest::id, so that a bad id
    // gives notSent, which tells the caller that no payment left the register.
    if (!ZeltoConnectedCheckoutCustomerWire::validID(documentID))
        throw ZeltoConnectedSaleError::notSent();
    Post post(customerPath(documentID, "credit-payments"), std::move(body), owner, 45s);
    post.query = {{QStringLiteral("branch"), owner.destination.branchId}};
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    co_return co_await posting;
}

QCoro::Task<QByteArray> customerCreditReceipt(ZeltoConnectedAccount& account, QString documentID,
                                              QString idempotencyKey, ZeltoConnectedOwner owner,
                                              ZeltoCancelToken cancel)
{
    const QString id = ZeltoConnectedOrderDocumentRequest::id(documentID);
    // The key is held to the same rule as a customer id, and a bad one stops the lookup before any
    // request.
    if (!ZeltoConnectedCheckoutCustomerWire::validID(idempotencyKey))
        throw Error::invalidScope();
    // Copied out first because owner is moved in the same call below, and the order in which
    // arguments are evaluated is not fixed.
    const QString branch = owner.destination.branchId;
    auto reading = account.saleScopedGet(customerPath(id, "credit-payments"), {{QStringLiteral("branch"), branch}},
                                         std::move(owner), idempotencyKey, std::move(cancel));
    co_return co_await reading;
}

}  // namespace ZeltoConnectedCustomerCredit
