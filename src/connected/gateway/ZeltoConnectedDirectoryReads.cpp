/*
 * Serves the lookups around an order in progress and the upload of its attachment. The staff and
 * customer reads go through saleScopedGet, which takes the owner; saleStock posts its ids through
 * authorizedReadResponse and so makes its own checks of owner, status and revision. Staff, stock
 * and the asset id are decoded here, while the customer reads return the reply bytes for the
 * caller to decode.
 */
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedDirectoryReads {

QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedAccount& account,
                                                                      ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    auto reading = account.saleScopedGet(QStringLiteral("/api/crm/chat/users"), {}, owner, std::nullopt, cancel);
    const QByteArray reply = co_await reading;
    // Parsing sits inside the lambda with the conversion, so malformed JSON and a wrong shape are
    // both handled by decodedReply.
    const auto options = ZeltoConnectedJson::decodedReply(
        [&] { return ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(parseJson(reply)); });
    co_return options.available(owner.destination.userId);
}

QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> saleStock(ZeltoConnectedAccount& account,
                                                                          QStringList ids, ZeltoConnectedOwner owner,
                                                                          ZeltoCancelToken cancel)
{
    const QUuid revision = account.scopeRevision();
    // Throws before the request is built, so an outdated owner costs no traffic; requireSameSeller
    // covers a change during the wait.
    if (account.saleOwner(owner.scope()) != owner)
        throw Error::invalidScope();
    const QByteArray body = ZeltoConnectedStockAvailability::request(ids);
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/stock/availability"), {},
                                                  owner.destination.tenantId, owner.destination.branchId, revision,
                                                  std::nullopt, body, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameSeller(account, revision, owner);
    // The requested ids are needed again to read the reply, so the list must stay unchanged from
    // the request to this point.
    co_return ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedStockAvailability::response(reply.body, ids); });
}

QCoro::Task<QByteArray> saleCustomers(ZeltoConnectedAccount& account, QString query, ZeltoConnectedOwner owner,
                                      ZeltoCancelToken cancel)
{
    const QString search = query.trimmed();
    // Counted after trimming and in UTF-16 units: 150 pass, 151 throw. An empty search is let
    // through and asks with an empty q.
    if (search.size() > 150)
        throw ZeltoError::invalid(QStringLiteral("Reduce el texto de búsqueda."));
    // Carries the outcome out of the try block, because co_await is not allowed inside a catch
    // handler and the second request has to be awaited. It stays empty only when the directory
    // answered 403.
    std::optional<QByteArray> found;
    try {
        auto reading = account.saleScopedGet(QStringLiteral("/api/crm/customers"),
                                             {{QStringLiteral("q"), search},
                                              {QStringLiteral("pageSize"), QStringLiteral("50")},
                                              {QStringLiteral("branch"), owner.destination.branchId}},
                                             owner, std::nullopt, cancel);
        found = co_await reading;
    } catch (const ZeltoConnectedError& error) {
        // The directory refuses operators without customer rights; the
        // register's own list still answers them.
        if (error != Error::status(403))
            throw;
    }
    // Tests whether a reply came, not whether it holds bytes, so an empty reply is still returned
    // and does not start the second request.
    if (found)
        co_return *found;
    // Sends neither branch nor pageSize. A failure here, another 403 included, goes to the caller.
    auto fallback = account.saleScopedGet(QStringLiteral("/api/mobile/pos/customers"), {{QStringLiteral("q"), search}},
                                          owner, std::nullopt, cancel);
    co_return co_await fallback;
}

QCoro::Task<QByteArray> saleCustomer(ZeltoConnectedAccount& account, QString id, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel)
{
    // The id becomes part of the path unescaped, so it is checked before the request is made.
    if (!ZeltoConnectedCheckoutCustomerWire::validID(id))
        throw Error::invalidResponse();
    auto reading = account.saleScopedGet(QStringLiteral("/api/crm/customers/") + id,
                                         {{QStringLiteral("branch"), owner.destination.branchId},
                                          {QStringLiteral("ordersPage"), QStringLiteral("1")},
                                          {QStringLiteral("ordersPageSize"), QStringLiteral("10")}},
                                         owner, std::nullopt, cancel);
    co_return co_await reading;
}

QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedAccount& account, ZeltoConnectedTransferAttachment attachment,
                                          ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    Post post(QStringLiteral("/api/mobile/pos/upload"), attachment.body, std::move(owner), 60s);
    post.contentType = attachment.contentType;
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), cancel);
    const ZeltoConnectedResponse reply = co_await posting;
    // registerScopedPost hands back other statuses as ordinary replies, so they have to become
    // errors here, before the body is read for an asset id.
    requireSuccess(reply.status);
    co_return ZeltoConnectedGatewayWire::assetID(reply.body);
}

}  // namespace ZeltoConnectedDirectoryReads
