/*
 * Reads a list of discount approvals and posts one change to them for a given operator. Both
 * compare revision and operator after the reply; the read also compares the operator beforehand.
 * The mutation itself supplies path and body, so this code does not depend on the kind of change.
 */
#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedDiscountApprovals {

QCoro::Task<QByteArray> serveDiscountApprovals(ZeltoConnectedAccount& account, ZeltoConnectedServeDiscountList list,
                                               ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // The owner comes from the caller and may be older than the account's state, so it is compared
    // before its tenant and branch are used.
    if (account.cashOperator(owner.scope()).owner != owner)
        throw ZeltoConnectedError::scopeChanged();
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/discount-approvals"),
                                                  {{QStringLiteral("scope"), rawValue(list)}},
                                                  owner.destination.tenantId, owner.destination.branchId, revision,
                                                  std::nullopt, std::nullopt, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameOperator(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> serveDiscountMutation(ZeltoConnectedAccount& account, ZeltoConnectedServeDiscountMutation mutation,
                                              ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // Yields the path and the body as a pair; whatever it throws ends the call before anything is
    // posted.
    const auto destination = mutation.destination();
    const QUuid revision = account.scopeRevision();
    auto posting = registerScopedPost(account, Post(destination.first, destination.second, owner, 30s), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    // Comes before the status check, the reverse of the read above: a refusal received after the
    // operator changed is reported as a changed scope.
    requireSameOperator(account, revision, owner);
    requireSuccess(reply.status);
    co_return reply.body;
}

}  // namespace ZeltoConnectedDiscountApprovals
