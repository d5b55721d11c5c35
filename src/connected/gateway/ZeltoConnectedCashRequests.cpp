/*
 * Runs the cash shift's exchanges as coroutines: cashRead checks the operator, reads and checks
 * again, while cashWrite folds its own checks into one refusal and hands the reply back whatever
 * its status. Arguments arrive by value because they must live in the coroutine frame across the
 * await; the account is only a reference and has to outlive the task.
 */
#include "connected/gateway/ZeltoConnectedCashRequests.h"

#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedCashRequests {

QCoro::Task<QByteArray> cashRead(ZeltoConnectedAccount& account, ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                 ZeltoCancelToken cancel)
{
    const ZeltoConnectedScope scope = owner.scope();
    if (account.cashOperator(scope).owner != owner)
        throw ZeltoConnectedError::scopeChanged();
    const QUuid revision = account.scopeRevision();
    const auto destination = read.destination(scope);
    auto reading = account.authorizedReadResponse(destination.first, destination.second, owner.destination.tenantId,
                                                  owner.destination.branchId, revision, std::nullopt, std::nullopt,
                                                  cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    // Runs after the status check, so a 500 that arrives once the operator has changed is reported
    // as the status, not as a changed scope.
    requireSameOperator(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedAccount& account, ZeltoConnectedCashWrite write,
                                              QByteArray body, ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // A failed lookup becomes nullopt, which compares unequal to any owner, so it ends in notSent
    // below instead of escaping with its own error.
    const auto acting = [&]() -> std::optional<ZeltoConnectedOwner> {
        try {
            return account.cashOperator(owner.scope()).owner;
        } catch (...) {
            return std::nullopt;
        }
    }();
    const auto path = [&]() -> std::optional<QString> {
        try {
            return write.destination();
        } catch (...) {
            return std::nullopt;
        }
    }();
    // The dereference of path below depends on this test. A body of 65,536 bytes passes, one of
    // 65,537 does not.
    if (acting != owner || body.isEmpty() || body.size() > kLargestBody || !path || !accountMayWrite(account, cancel))
        throw ZeltoConnectedCashError::notSent();
    auto sending =
        sendOrNotSent(account, writeFor(owner, *path, write.method(), 15s, body), cashNotSent, cancel);
    co_return co_await sending;
}

}  // namespace ZeltoConnectedCashRequests
