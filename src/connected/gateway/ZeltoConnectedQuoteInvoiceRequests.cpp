/*
 * Turns quote and invoicing requests into account traffic: reads go through the account's
 * sale-scoped GET, writes become a Post that registerScopedPost checks and sends. A quote request
 * brings the owner its caller chose, while an invoicing request looks its operator up from the
 * scope and tests the role before anything else. Write replies are handed back with whatever
 * status they carry.
 */
#include "connected/gateway/ZeltoConnectedQuoteInvoiceRequests.h"

#include <QSet>

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"

using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedQuoteInvoiceRequests {

QCoro::Task<QByteArray> quoteRead(ZeltoConnectedAccount& account, ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner,
                                  ZeltoCancelToken cancel)
{
    // Formed before the owner is moved away in the next statement, since the branch is read from
    // it.
    const auto request = read.request(owner.destination.branchId);
    auto reading = account.saleScopedGet(request.first, request.second, std::move(owner), std::nullopt, std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedAccount& account, ZeltoConnectedQuoteWrite write,
                                               std::optional<QByteArray> body, ZeltoConnectedOwner owner,
                                               ZeltoCancelToken cancel)
{
    // Declared outside the try so that the catch covers only the forming of the request; a failure
    // of the later send keeps its own type.
    std::pair<QString, ZeltoConnectedQuery> request;
    try {
        request = write.request(owner.destination.branchId);
    } catch (const ZeltoConnectedError&) {
        throw ZeltoConnectedSaleError::notSent();
    }
    QByteArray method = "POST";
    if (write.kind() == ZeltoConnectedQuoteWrite::Kind::update)
        method = "PUT";
    else if (write.kind() == ZeltoConnectedQuoteWrite::Kind::remove)
        method = "DELETE";
    Post post(request.first, std::move(body), std::move(owner), 60s);
    post.method = method;
    post.query = request.second;
    // Makes registerScopedPost compare the owner with account.saleOwner() instead of the cash
    // operator.
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), std::move(cancel));
    co_return co_await posting;
}

QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedAccount& account, ZeltoConnectedInvoiceRequest request,
                                                   ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    // A failed lookup of whatever type becomes an empty value, so the test below answers it with
    // the same notSent as a role that may not invoice, for a read as well as for a write.
    const auto acting = [&]() -> std::optional<ZeltoConnectedCashOperator> {
        try {
            return account.cashOperator(scope);
        } catch (...) {
            return std::nullopt;
        }
    }();
    const QString role = acting ? acting->role : QString();
    if (!acting || !ZeltoConnectedRole::mayInvoice(role))
        throw ZeltoConnectedSaleError::notSent();
    if (request.method == QLatin1String("GET")) {
        // Optional, so that a successful reply without bytes is still told from a refusal. A
        // status error with code 404 leaves this unset and ends as an empty reply with status 404.
        std::optional<QByteArray> body;
        int64_t refused = 0;
        try {
            auto reading = account.saleScopedGet(request.path, request.query, acting->owner, std::nullopt, cancel);
            body = co_await reading;
        } catch (const ZeltoConnectedError& error) {
            if (error.kind() != ZeltoConnectedError::Case::status)
                throw;
            refused = error.code();
        }
        if (body)
            co_return ZeltoConnectedResponse{*body, 200};
        co_return ZeltoConnectedResponse{QByteArray(), refused};
    }
    // A GET has returned above, so this test concerns writes only.
    if (request.requiresAdmin && !ZeltoConnectedRole::isAdministrator(role))
        throw ZeltoConnectedSaleError::notSent();
    // registerScopedPost looks the selling owner up again and compares it with this one, so an
    // operator who is not also the selling owner ends in notSent.
    Post post(request.path, request.payload, acting->owner, 65s);
    post.method = request.method.toUtf8();
    post.query = request.query;
    post.posBranch = scope.branchID;
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), std::move(cancel));
    co_return co_await posting;
}

}  // namespace ZeltoConnectedQuoteInvoiceRequests
