#include "connected/gateway/ZeltoConnectedQuoteValidity.h"

#include "connected/session/ZeltoConnectedError.h"

namespace ZeltoConnectedQuoteValidity {

QCoro::Task<int64_t> quoteDefaultValidityDays(ZeltoConnectedAccount& account, ZeltoConnectedScope scope,
                                              ZeltoCancelToken cancel)
{
    const ZeltoConnectedOwner owner = account.saleOwner(scope);
    auto reading = account.saleScopedGet(QStringLiteral("/api/tenant/quote-settings"), {}, owner, std::nullopt, cancel);
    const QByteArray reply = co_await reading;
    using namespace ZeltoConnectedJson;
    const int64_t days = decodedReply([&] {
        const JsonValue json = parseJson(reply);
        const JsonValue& settings = object(required(object(json, "reply"), "settings"), "settings");
        return requiredInteger(settings, "default_validity_days");
    });
    if (days < 1 || days > 365)
        throw ZeltoConnectedError::invalidResponse();
    co_return days;
}

}  // namespace ZeltoConnectedQuoteValidity
