/*
 * Reads the quote settings through the sale-scoped GET as the selling owner of the given scope,
 * and leaves the reading of the number to quoteValidityDays.
 */
#include "connected/gateway/ZeltoConnectedQuoteValidity.h"

#include "connected/gateway/ZeltoConnectedGatewayWire.h"

namespace ZeltoConnectedQuoteValidity {

QCoro::Task<int64_t> quoteDefaultValidityDays(ZeltoConnectedAccount& account, ZeltoConnectedScope scope,
                                              ZeltoCancelToken cancel)
{
    // A failed owner lookup passes on from here, before anything is requested.
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    auto reading = account.saleScopedGet(QStringLiteral("/api/tenant/quote-settings"), {}, owner, std::nullopt, cancel);
    const QByteArray reply = co_await reading;
    co_return ZeltoConnectedGatewayWire::quoteValidityDays(reply);
}

}  // namespace ZeltoConnectedQuoteValidity
