/*
 * Sends the card terminal calls of a sale through the account and hands the replies back as they
 * came. The two writes put their body, path, owner and time limit in a Post, mark it as requiring
 * the sale currency and go through registerScopedPost. The two reads go through the account's
 * saleScopedGet and return bytes. Nothing is kept here between calls.
 */
#include "connected/gateway/ZeltoConnectedTerminalRequests.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"

using namespace ZeltoConnectedRegisterWrites;
using namespace std::chrono_literals;

namespace ZeltoConnectedTerminalRequests {

QCoro::Task<ZeltoConnectedResponse> terminalCharge(ZeltoConnectedAccount& account, ZeltoConnectedTerminalProvider provider,
                                                   QByteArray body, ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    // The body and the owner are moved into the post and must not be read after this line; the
    // currency flag has to be set before the post itself is moved away.
    Post post(chargePath(provider), std::move(body), std::move(owner), 65s);
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), std::move(cancel));
    co_return co_await posting;
}

QCoro::Task<ZeltoConnectedResponse> terminalRecovery(ZeltoConnectedAccount& account, QByteArray body,
                                                     ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    Post post(QStringLiteral("/api/mobile/pos/terminal-recovery"), std::move(body), std::move(owner), 45s);
    post.requiresSaleCurrency = true;
    auto posting = registerScopedPost(account, std::move(post), std::move(cancel));
    co_return co_await posting;
}

QCoro::Task<QByteArray> terminalReceipts(ZeltoConnectedAccount& account, QString orderID, ZeltoConnectedOwner owner,
                                         ZeltoCancelToken cancel)
{
    const QString path = ZeltoConnectedTerminalWire::receiptsPath(orderID);
    // The branch is copied out before the owner is moved. As arguments of one call their order
    // would be open, and the branch could be read from an owner already emptied.
    const QString branch = owner.destination.branchId;
    auto reading = account.saleScopedGet(path, {{QStringLiteral("branch"), branch}}, std::move(owner), std::nullopt,
                                         std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<QByteArray> terminalAvailability(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel)
{
    auto reading = account.saleScopedGet(QStringLiteral("/api/mobile/pos/card/availability"), {}, std::move(owner),
                                         std::nullopt, std::move(cancel));
    co_return co_await reading;
}

}  // namespace ZeltoConnectedTerminalRequests
