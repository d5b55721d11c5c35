/*
 * Carries a register's kiosk traffic: device management, order reads, the review list and the
 * claim of an order. Reads go through registerCounterRead, while pairing, revoking and claiming go
 * through registerScopedPost. Each write notes the owner and the scope revision before the await
 * and compares them after it, ahead of the status. Apart from the review list, which is decoded
 * here, replies go back as raw bytes.
 */
#include "connected/gateway/ZeltoConnectedKioskRequests.h"

#include <set>
#include <string>

#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"
#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype kLargestClaim = 1024;

// The claim's hand-off when the body is exactly one; invalidScope otherwise.
ZeltoConnectedKioskHandoff claimed(const QByteArray& body)
{
    if (body.size() > kLargestClaim)
        throw Error::invalidScope();
    try {
        const JsonValue json = parseJson(body);
        // The duplicate test cannot be left to the key set below: a set folds repeats together, so
        // a body naming "claimId" twice would still compare equal to the three expected keys.
        if (!json.isObject() || json.hasDuplicateKeys())
            throw Error::invalidScope();
        std::set<std::string> keys;
        for (const auto& [key, value] : json.object())
            keys.insert(key);
        // Exact equality, so an extra key is refused as firmly as a missing one.
        if (keys != std::set<std::string>{"documentId", "claimId", "registerDocumentId"})
            throw Error::invalidScope();
        return ZeltoConnectedJson::fromJson<ZeltoConnectedKioskHandoff>(json);
    } catch (const JsonError&) {
        throw Error::invalidScope();
    }
}

}  // namespace

namespace ZeltoConnectedKioskRequests {

QCoro::Task<QByteArray> kioskDeviceRequest(ZeltoConnectedAccount& account, ZeltoConnectedKioskDeviceAction action,
                                           ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    // A reference into the account's state, used only before the first await. Take a copy if a
    // later step should need it, since the state can change during the wait.
    const auto& context = account.state().context;
    // Every refusal here is the same 403, raised locally before a request goes out.
    if (!context || !context->activeModules.contains(QStringLiteral("pos")) || !zeltoKioskDeviceRole(context->user.role))
        throw Error::status(403);
    const auto request = action.request(scope);
    // Listing changes nothing, so it goes as a counter read and returns here, without the operator
    // check that follows the writes.
    if (action.kind() == ZeltoConnectedKioskDeviceAction::Kind::status) {
        auto reading = ZeltoConnectedCounterReads::registerCounterRead(account, request.first, request.second, scope, cancel);
        co_return co_await reading;
    }
    const QUuid revision = account.scopeRevision();
    auto posting = registerScopedPost(account, Post(request.first, request.second, owner, 30s), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    // Comes before the status check, so a changed operator is reported even when the service also
    // refused the request.
    requireSameOperator(account, revision, owner);
    requireSuccess(reply.status);
    co_return reply.body;
}

QCoro::Task<QByteArray> kioskCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                         ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    // The comparison is exact, so a trailing slash or an appended query string is refused too.
    if (path != QLatin1String("/api/mobile/pos/kiosk/list") && path != QLatin1String("/api/mobile/pos/kiosk/read"))
        throw Error::invalidScope();
    auto reading = ZeltoConnectedCounterReads::registerCounterRead(account, std::move(path), std::move(body),
                                                                   std::move(scope), std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<std::vector<ZeltoConnectedKioskRemoteReview>> kioskRemoteReviews(ZeltoConnectedAccount& account,
                                                                            std::optional<QString> folio,
                                                                            ZeltoConnectedOwner owner,
                                                                            ZeltoCancelToken cancel)
{
    const ZeltoConnectedScope scope = owner.scope();
    // This snapshot serves twice: it must match the caller's owner now, and it is the reference
    // for the comparison after the reply.
    const ZeltoConnectedCashOperator before = account.cashOperator(scope);
    if (before.owner != owner)
        throw Error::scopeChanged();
    const auto role = zeltoKioskDeviceRole(before.role);
    if (!role)
        throw Error::status(403);
    const QByteArray body = ZeltoConnectedKioskRemoteReviewWire::request(folio, scope);
    auto reading = ZeltoConnectedCounterReads::registerCounterRead(
        account, QStringLiteral("/api/mobile/pos/kiosk/reviews"), body, scope, cancel);
    const QByteArray reply = co_await reading;
    const ZeltoConnectedCashOperator after = account.cashOperator(scope);
    // The role is compared as well as the owner. The same operator with a new role would otherwise
    // get rows checked against the role held before the request.
    if (after.owner != before.owner || after.role != before.role)
        throw Error::scopeChanged();
    // Uses the role and folio the request was made with, so the rows are checked against the
    // question actually asked.
    co_return ZeltoConnectedKioskRemoteReviewWire::read(reply, scope, *role, folio);
}

QCoro::Task<QByteArray> kioskCounterClaim(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedScope scope,
                                          ZeltoCancelToken cancel)
{
    // A claim needs the selling owner, not just the cash operator that the device requests ask
    // for.
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    const ZeltoConnectedKioskHandoff handoff = claimed(body);
    // The body names its own register, and that must be the owner's; otherwise an order could be
    // reserved for a register other than the one sending the claim.
    if (!ZeltoConnectedKioskWire::validDocumentID(handoff.documentId)
        || handoff.registerDocumentId != owner.destination.registerId)
        throw Error::invalidScope();
    const QUuid revision = account.scopeRevision();
    // The original bytes are posted, not a re-encoding of the hand-off, so what was checked is
    // exactly what leaves.
    Post post(QStringLiteral("/api/mobile/pos/kiosk/claim"), body, owner, 30s);
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    // As with pairing, a changed seller is reported ahead of a failing status.
    requireSameSeller(account, revision, owner);
    requireSuccess(reply.status);
    co_return reply.body;
}

}  // namespace ZeltoConnectedKioskRequests
