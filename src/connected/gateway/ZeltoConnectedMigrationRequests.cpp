/*
 * Posts the eligibility question and the migration envelopes as register-scoped writes with 65
 * seconds each. Both functions first compare the ids in the payload with the owner's destination,
 * so nothing for another workspace is sent. postMacMigration does not ask about eligibility
 * itself; a caller that wants that answer must run verifyMigrationEligibility first.
 */
#include "connected/gateway/ZeltoConnectedMigrationRequests.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace {

bool inWorkspaceOf(const ZeltoConnectedOwner& owner, const QString& tenant, const QString& branch, const QString& reg)
{
    const auto& d = owner.destination;
    return tenant == d.tenantDocumentId && branch == d.branchId && reg == d.registerId;
}

}  // namespace

namespace ZeltoConnectedMigrationRequests {

QCoro::Task<> verifyMigrationEligibility(ZeltoConnectedAccount& account, ZeltoMacMigrationTarget target,
                                         ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    if (!inWorkspaceOf(owner, target.tenantDocumentId, target.branchDocumentId, target.registerDocumentId))
        throw Error::invalidScope();
    const QByteArray body = writeJsonBytes(toJson(target));
    auto posting =
        registerScopedPost(account, Post(QStringLiteral("/api/mobile/zelto/migration-eligibility"), body, owner, 65s), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    requireSuccess(reply.status);
    // A 2xx status alone is not consent; the body must say so for this very target.
    ZeltoConnectedGatewayWire::requireEligible(reply.body, target);
    // The seller can change during the wait, so the owner is looked up again. A different owner is
    // invalidResponse, while a failing lookup passes on its own error.
    if (account.saleOwner(owner.scope()) != owner)
        throw Error::invalidResponse();
}

QCoro::Task<QByteArray> postMacMigration(ZeltoConnectedAccount& account, ZeltoMacMigrationEnvelope envelope,
                                         ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    if (!inWorkspaceOf(owner, envelope.tenantDocumentId, envelope.branchDocumentId, envelope.registerDocumentId)
        || publicPath(envelope.action))
        throw Error::invalidScope();
    const QByteArray body = writeJsonBytes(toJson(envelope));
    // Measured on the encoded bytes, the form that is sent: 390,000 pass, 390,001 do not.
    if (body.size() > kLargestEnvelope)
        throw Error::invalidResponse();
    auto posting = registerScopedPost(account, Post(QStringLiteral("/api/mobile/zelto/migrations"), body, owner, 65s), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    requireSuccess(reply.status);
    co_return reply.body;
}

}  // namespace ZeltoConnectedMigrationRequests
