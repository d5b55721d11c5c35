/*
 * Carries the requests around one connected sale, each tied to the owner who is selling. The
 * quote, the submission, the order read-back and the kiosk and table-service look-ups compare that
 * owner through sellingOwner before sending; the transfer settings and the shift hand it on to the
 * sale-scoped GET and the cash read. The quote, the read-back and the two look-ups also note the
 * scope revision and compare it after the reply, so an answer for a workspace left meanwhile is
 * not returned. The submission makes no such comparison.
 */
#include "connected/gateway/ZeltoConnectedSaleRequests.h"

#include "connected/gateway/ZeltoConnectedCashRequests.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace {

// The selling owner of `owner`'s scope is `owner`; a failing lookup passes on.
bool sellingOwner(const ZeltoConnectedAccount& account, const ZeltoConnectedOwner& owner)
{
    return account.saleOwner(owner.scope()) == owner;
}

}  // namespace

namespace ZeltoConnectedSaleRequests {

QCoro::Task<ZeltoConnectedResponse> saleQuote(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                              ZeltoCancelToken cancel)
{
    // Taken before the first suspension, because requireSameSeller has to compare with the
    // revision the request was sent under.
    const QUuid revision = account.scopeRevision();
    if (!sellingOwner(account, owner) || !account.hasAccessToken() || body.size() > kLargestBody)
        throw ZeltoConnectedSaleError::notSent();
    // A quote changes nothing in the service: it neither waits for nor
    // raises the write flag, and an expired token is renewed for it.
    auto sending =
        account.sendRenewing(writeFor(owner, QStringLiteral("/api/mobile/tax/quote"), "POST", 15s, body), cancel);
    const ZeltoConnectedResponse reply = co_await sending;
    // A quote for an owner who has stopped selling is dropped here, whatever its status.
    requireSameSeller(account, revision, owner);
    co_return reply;
}

QCoro::Task<ZeltoConnectedResponse> saleSubmit(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                               ZeltoCancelToken cancel)
{
    // A lookup that throws counts as a refusal and ends in notSent; saleQuote lets the same error
    // pass on.
    const bool mayAct = [&] {
        try {
            return sellingOwner(account, owner);
        } catch (...) {
            return false;
        }
    }();
    // accountMayWrite tells only the state of this moment, so no co_await may come between this
    // test and the call that starts the send; another write could begin in the gap.
    if (!mayAct || body.isEmpty() || body.size() > kLargestBody || !accountMayWrite(account, cancel))
        throw ZeltoConnectedSaleError::notSent();
    auto sending = sendOrNotSent(account, writeFor(owner, QStringLiteral("/api/mobile/pos/orders"), "POST", 15s, body),
                                 saleNotSent, cancel);
    // The reply is not held against the current seller: the service may have created the order by
    // now, and a scopeChanged here would hide that from the caller.
    co_return co_await sending;
}

QCoro::Task<QByteArray> saleOrder(ZeltoConnectedAccount& account, QString documentID, ZeltoConnectedOwner owner,
                                  ZeltoCancelToken cancel)
{
    // The id becomes the last segment of the path below, so it has to pass validID before it is
    // appended.
    if (!sellingOwner(account, owner) || !ZeltoConnectedCheckoutCustomerWire::validID(documentID))
        throw Error::invalidScope();
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/orders/") + documentID,
                                                  {{QStringLiteral("branch"), owner.destination.branchId}},
                                                  owner.destination.tenantId, owner.destination.branchId, revision,
                                                  std::nullopt, std::nullopt, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    // Judged before the seller, so a refused status is reported as such even when the workspace
    // changed too.
    requireSuccess(reply.status);
    requireSameSeller(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> saleKioskOrder(ZeltoConnectedAccount& account, QString documentID,
                                                                    ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const QUuid revision = account.scopeRevision();
    if (!sellingOwner(account, owner))
        throw Error::scopeChanged();
    const ZeltoConnectedScope scope = owner.scope();
    // The selection that forms this input has to be the one the reply is read with at the end,
    // since the reply is matched against the order asked for.
    const QByteArray body =
        ZeltoConnectedKioskWire::readInput(ZeltoConnectedKioskWire::Selection::documentID(documentID), scope);
    auto reading = ZeltoConnectedKioskRequests::kioskCounterRead(account, QStringLiteral("/api/mobile/pos/kiosk/read"),
                                                                 body, scope, cancel);
    const QByteArray reply = co_await reading;
    // kioskCounterRead is given the scope but not the owner, so whether the seller is still the
    // same is settled here.
    requireSameSeller(account, revision, owner);
    co_return ZeltoConnectedKioskWire::read(reply, ZeltoConnectedKioskWire::Selection::documentID(documentID), scope);
}

QCoro::Task<QByteArray> saleServeLookup(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedOwner owner,
                                        ZeltoCancelToken cancel)
{
    // Parsed only to check the hand-off; what is posted below is the stored body itself, not a new
    // encoding of the intent.
    const ZeltoConnectedSaleCreateRequest intent = ZeltoConnectedSaleWire::intent(body, false);
    // The hand-off must be known to exist before its register id is read, so the order of these
    // conditions matters. A body of 1,048,576 bytes still passes, one of 1,048,577 does not.
    if (body.size() > kLargestBody || !intent.serveHandoff
        || intent.serveHandoff->registerDocumentId != owner.destination.registerId || !sellingOwner(account, owner))
        throw Error::invalidScope();
    const QUuid revision = account.scopeRevision();
    // Carries a body but goes out as a read, so accountMayWrite is not asked and a write in
    // progress is no reason for a refusal here.
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/serve/checkout-lookup"), {},
                                                  owner.destination.tenantId, owner.destination.branchId, revision,
                                                  std::nullopt, body, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameSeller(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> saleTransferSettings(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel)
{
    // The owner goes to saleScopedGet whole; this function makes no seller comparison of its own.
    auto reading = account.saleScopedGet(QStringLiteral("/api/mobile/pos/transfer/settings"), {}, std::move(owner),
                                         std::nullopt, std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<QByteArray> saleCurrentShift(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // Goes by way of the cash requests, so their rules for the owner apply instead of
    // sellingOwner.
    auto reading = ZeltoConnectedCashRequests::cashRead(account, ZeltoConnectedCashRead::currentSession(),
                                                        std::move(owner), std::move(cancel));
    co_return co_await reading;
}

}  // namespace ZeltoConnectedSaleRequests
