/*
 * Posts JSON bodies that act as reads, after checking that the body names the register the account
 * currently works for. serveCounterRead only narrows the path and then delegates to
 * registerCounterRead, which works under the cash operator; serveCounterQuote follows the same
 * course under the selling owner. The scope revision is taken before the await and tested,
 * together with the owner, once the reply is in.
 */
#include "connected/gateway/ZeltoConnectedCounterReads.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;

namespace ZeltoConnectedCounterReads {

QCoro::Task<QByteArray> registerCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                            ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    const JsonValue json = ZeltoConnectedGatewayWire::counterBody(body, kLargestBody);
    // A missing key, a value that is no string and another register's id all end the same way,
    // before anything is posted. The null test must come first because the later ones dereference
    // the result of find.
    const JsonValue* named = json.find("registerDocumentId");
    if (!named || !named->isString() || named->toQString() != owner.destination.registerId)
        throw Error::invalidScope();
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(path, {}, scope.tenantID, scope.branchID, revision, std::nullopt,
                                                  body, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameOperator(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> serveCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                         ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    // The match is exact and case-sensitive, so a trailing slash or an added query string is
    // refused.
    static const QStringList paths{"/api/mobile/pos/serve/accounts", "/api/mobile/pos/serve/prepare",
                                   "/api/mobile/pos/serve/amount-preview"};
    if (!paths.contains(path))
        throw Error::invalidScope();
    auto reading = registerCounterRead(account, std::move(path), std::move(body), std::move(scope), std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<QByteArray> serveCounterQuote(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedScope scope,
                                          ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    const ZeltoConnectedServeHandoff handoff = ZeltoConnectedGatewayWire::quotedHandoff(body);
    // The handoff is taken from the body only to be checked: it must be valid, name the owner's
    // register and have no terminalCardCents set. The body itself goes out as received.
    if (!handoff.isValid() || handoff.registerDocumentId != owner.destination.registerId || handoff.terminalCardCents)
        throw Error::invalidScope();
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/tax/quote"), {}, scope.tenantID,
                                                  scope.branchID, revision, std::nullopt, body, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameSeller(account, revision, owner);
    co_return reply.body;
}

}  // namespace ZeltoConnectedCounterReads
