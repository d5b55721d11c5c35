/*
 * Turns an offline fiscal read into its path and query, sends it as the owner's scoped GET and
 * hands the reply bytes back unchanged.
 */
#include "connected/gateway/ZeltoConnectedOfflineFiscalReads.h"

namespace ZeltoConnectedOfflineFiscalReads {

QCoro::Task<QByteArray> offlineFiscal(ZeltoConnectedAccount& account, ZeltoOfflineFiscalRead read,
                                      ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const auto [path, query] = read.destination();
    auto reading = account.saleScopedGet(path, query, std::move(owner), std::nullopt, std::move(cancel));
    co_return co_await reading;
}

}  // namespace ZeltoConnectedOfflineFiscalReads
