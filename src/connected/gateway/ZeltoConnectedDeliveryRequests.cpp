/*
 * Lists the register's delivery orders and posts an action on one of them, both for the operator
 * that the account holds for the given scope. Each takes owner and revision before the request and
 * compares them after the reply, but the two differ in which failure wins: the list judges the
 * status first, the action judges the workspace first.
 */
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedDeliveryRequests {

QCoro::Task<QByteArray> deliveryOrders(ZeltoConnectedAccount& account, ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/delivery/orders"),
                                                  {{QStringLiteral("registerId"), owner.destination.registerId}},
                                                  scope.tenantID, scope.branchID, revision, std::nullopt, std::nullopt,
                                                  cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameOperator(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> actOnDeliveryOrder(ZeltoConnectedAccount& account, QString id, ZeltoConnectedDeliveryAction action,
                                           ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    // The id goes into the path unescaped, so it has to be checked before the path is built.
    if (!ZeltoConnectedDeliveryOrder::validID(id))
        throw ZeltoConnectedError::invalidScope();
    // Asked before the body is built, so a refusal here means that no request exists yet.
    if (!accountMayWrite(account, cancel))
        throw ZeltoConnectedSaleError::notSent();
    const QByteArray body = writeJsonBytes(JsonValue(
        JsonValue::Object{{"registerId", owner.destination.registerId}, {"action", rawValue(action)}}));
    const QUuid revision = account.scopeRevision();
    ZeltoConnectedWrite write = writeFor(owner, QStringLiteral("/api/mobile/pos/delivery/orders/") + id + QStringLiteral("/action"),
                                         "POST", 24s, body);
    auto sending = sendOrNotSent(account, std::move(write), saleNotSent, cancel);
    const ZeltoConnectedResponse reply = co_await sending;
    // With a 409 reply and an operator who changed meanwhile, the caller sees the changed scope
    // and not the 409. The request has been answered by then, so this failure does not mean that
    // nothing was sent.
    requireSameOperator(account, revision, owner);
    requireSuccess(reply.status);
    co_return reply.body;
}

}  // namespace ZeltoConnectedDeliveryRequests
