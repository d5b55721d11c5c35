/*
 * Puts a settings request through its own validation and sends it for the acting operator, as a
 * read or as a Post. Owner, context and request are checked first, then the scope revision is
 * noted, and the operator is compared again after the reply. A change meanwhile therefore throws
 * scopeChanged even for a write that was sent.
 */
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedSettingsRequests {

QCoro::Task<ZeltoConnectedResponse> settingsRequest(ZeltoConnectedAccount& account, ZeltoSettingsRequest request,
                                                    ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const ZeltoConnectedScope scope = owner.scope();
    const bool read = request.method == QLatin1String("GET");
    try {
        // The context must be known to exist before validate() takes the role from it. The
        // scopeChanged thrown here lands in the catch below, where a write turns it into notSent.
        if (account.cashOperator(scope).owner != owner || !account.state().context)
            throw Error::scopeChanged();
        request.validate(scope, account.state().context->user.role);
    } catch (const std::exception&) {
        // A write refused here never left: its journal may let it go.
        if (read)
            throw;
        throw ZeltoConnectedSaleError::notSent();
    }
    // No suspension lies between the checks and this line, so it is the revision they were made
    // under.
    const QUuid revision = account.scopeRevision();
    ZeltoConnectedResponse reply;
    if (request.method == QLatin1String("GET")) {
        auto reading = account.authorizedReadResponse(request.path, request.query, owner.destination.tenantId,
                                                      owner.destination.branchId, revision, std::nullopt, std::nullopt,
                                                      cancel);
        reply = co_await reading;
    } else {
        // requiresSaleCurrency stays false, so registerScopedPost compares with the cash operator,
        // the same lookup as above.
        Post post(request.path, request.body, owner, 45s);
        post.method = request.method.toUtf8();
        post.query = request.query;
        auto posting = registerScopedPost(account, std::move(post), cancel);
        reply = co_await posting;
    }
    requireSameOperator(account, revision, owner);
    co_return reply;
}

}  // namespace ZeltoConnectedSettingsRequests
