/*
 * Sends a support-ticket request for the loaded context instead of a register's owner: company and
 * branch come from that context, and no operator is looked up. A GET goes as an authorised read,
 * another method as a write through sendOrNotSent. After either reply the context is compared with
 * the one held at the start.
 */
#include "connected/gateway/ZeltoConnectedSupportTickets.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedSupportTickets {

QCoro::Task<ZeltoConnectedResponse> supportTicketsRequest(ZeltoConnectedAccount& account,
                                                          ZeltoSupportTicketsRequest request, ZeltoCancelToken cancel)
{
    const auto& loaded = account.state().context;
    if (!loaded)
        throw Error::invalidScope();
    // A copy, because the loaded context can be replaced while the request is out, and
    // requireSameContext needs the earlier one to compare with.
    const ZeltoConnectedContext context = *loaded;
    const QUuid revision = account.scopeRevision();
    ZeltoConnectedResponse reply;
    if (request.method == QLatin1String("GET")) {
        auto reading = account.authorizedReadResponse(request.path, request.query, context.tenant.tenantId,
                                                      context.branch.documentId, revision, std::nullopt, std::nullopt,
                                                      cancel);
        reply = co_await reading;
    } else {
        cancel.throwIfCancelled();
        const auto device = account.savedDeviceID();
        // This 409 is made here, not received from the service; a busy account, a missing token
        // and a missing device id look the same to the caller.
        if (account.isBusy() || !account.hasAccessToken() || !device)
            throw Error::status(409);
        // Filled field by field because writeFor takes an owner, and there is only a context here.
        ZeltoConnectedWrite write;
        write.path = request.path;
        write.method = request.method.toUtf8();
        write.timeout = 45s;
        write.deviceID = *device;
        write.tenant = context.tenant.tenantId;
        write.branch = context.branch.documentId;
        write.contentType = request.contentType.toUtf8();
        write.body = request.body;
        // A ticket that never left is refused as one the account would not
        // send: the same 409, so that its caller needs to know only one.
        auto sending = sendOrNotSent(account, std::move(write), [](const QString&) { return std::make_exception_ptr(Error::status(409)); }, cancel);
        reply = co_await sending;
    }
    requireSameContext(account, revision, context);
    co_return reply;
}

}  // namespace ZeltoConnectedSupportTickets
