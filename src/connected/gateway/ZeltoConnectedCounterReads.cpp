#include "connected/gateway/ZeltoConnectedCounterReads.h"

#include <set>
#include <string>

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/session/ZeltoConnectedError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;

namespace {

// The JSON object of a read body, or invalidScope. A key named twice is
// refused: the service might read the other copy than the one checked here.
JsonValue bodyObject(const QByteArray& body, qsizetype largest)
{
    if (body.isEmpty() || body.size() > largest)
        throw Error::invalidScope();
    try {
        JsonValue json = parseJson(body);
        if (json.isObject() && !json.hasDuplicateKeys())
            return json;
    } catch (const JsonError&) {
    }
    throw Error::invalidScope();
}

// The hand-off of a counter quote, once the body has the request's shape.
ZeltoConnectedServeHandoff quotedHandoff(const JsonValue& json)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : json.object())
        keys.insert(key);
    const bool withCustomer = keys.count("customer") > 0;
    if (keys != std::set<std::string>{"lines", "serveHandoff"}
        && keys != std::set<std::string>{"lines", "serveHandoff", "customer"})
        throw Error::invalidScope();
    try {
        using namespace ZeltoConnectedJson;
        const JsonValue::Array& lines = requiredArray(json, "lines");
        for (const JsonValue& line : lines)
            fromJson<ZeltoConnectedSaleItem>(line);
        auto handoff = fromJson<ZeltoConnectedServeHandoff>(required(json, "serveHandoff"));
        if (withCustomer) {
            const JsonValue& customer = *json.find("customer");
            if (!customer.isObject() || customer.object().size() != 1
                || !ZeltoConnectedOrderWire::validID(requiredString(customer, "documentId")))
                throw Error::invalidScope();
        }
        if (lines.empty() || lines.size() > 200)
            throw Error::invalidScope();
        return handoff;
    } catch (const JsonError&) {
        throw Error::invalidScope();
    }
}

}  // namespace

namespace ZeltoConnectedCounterReads {

QCoro::Task<QByteArray> registerCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                            ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    const JsonValue json = bodyObject(body, kLargestBody);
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
    const ZeltoConnectedServeHandoff handoff = quotedHandoff(bodyObject(body, kLargestQuoteBody));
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
