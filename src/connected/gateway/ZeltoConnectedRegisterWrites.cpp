/*
 * Guards and sends the writes of a register, and gives other operations the checks they make once
 * a reply is in. registerScopedPost compares the acting owner with the post's, tests the payload
 * and the account's state, frames the write with writeFor and passes it to sendOrNotSent, which
 * swaps a failure that proves nothing left for the caller's own error. The require functions stand
 * apart from that path: a caller notes the scope revision before sending and hands it back to them
 * afterwards.
 */
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"

#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/session/ZeltoConnectedError.h"

namespace ZeltoConnectedRegisterWrites {

namespace {

// The acting owner a post is compared with; nothing when there is none.
std::optional<ZeltoConnectedOwner> actingOwner(const ZeltoConnectedAccount& account, const Post& post)
{
    // A lookup error is swallowed so that registerScopedPost can treat a missing owner and a
    // different one alike, as notSent.
    try {
        const ZeltoConnectedScope scope = post.owner.scope();
        return post.requiresSaleCurrency ? account.saleOwner(scope) : account.cashOperator(scope).owner;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

bool accountMayWrite(const ZeltoConnectedAccount& account, const ZeltoCancelToken& cancel)
{
    return !cancel.isCancelled() && !account.isBusy() && account.hasSavedSession() && account.savedSessionStillStored()
        && account.hasAccessToken();
}

// Sets neither the query nor posBranch; a caller that needs them fills them in on the result, as
// registerScopedPost does.
ZeltoConnectedWrite writeFor(const ZeltoConnectedOwner& owner, QString path, QByteArray method,
                             std::chrono::milliseconds timeout, std::optional<QByteArray> body, QByteArray contentType)
{
    ZeltoConnectedWrite write;
    write.path = std::move(path);
    write.method = std::move(method);
    write.timeout = timeout;
    write.deviceID = owner.deviceID;
    write.tenant = owner.destination.tenantId;
    write.branch = owner.destination.branchId;
    write.contentType = std::move(contentType);
    write.body = std::move(body);
    return write;
}

QCoro::Task<ZeltoConnectedResponse> registerScopedPost(ZeltoConnectedAccount& account, Post post, ZeltoCancelToken cancel)
{
    // One step from the first check to the raised flag: nothing of the
    // account can run in between, so two writes never both pass.
    const auto acting = cancel.isCancelled() ? std::nullopt : actingOwner(account, post);
    // Absent and empty differ: no payload passes, while a present one of 0 bytes is refused, as is
    // one of 8,400,001.
    const bool payloadFits = !post.payload || (!post.payload->isEmpty() && post.payload->size() <= kLargestPayload);
    if (!acting || *acting != post.owner || !payloadFits || !accountMayWrite(account, cancel))
        throw ZeltoConnectedSaleError::notSent();
    ZeltoConnectedWrite write =
        writeFor(post.owner, post.path, post.method, post.timeout, post.payload, post.contentType);
    write.query = post.query;
    write.posBranch = post.posBranch;
    // A QCoro task starts running when it is called, so this call reaches account.sendWrite()
    // without a return to the event loop after the checks above.
    auto sending = sendOrNotSent(account, std::move(write), saleNotSent, cancel);
    co_return co_await sending;
}

QCoro::Task<ZeltoConnectedResponse> sendOrNotSent(ZeltoConnectedAccount& account, ZeltoConnectedWrite write,
                                                  NotSent notSent, ZeltoCancelToken cancel)
{
    // Stays empty unless the failure is one of the two connection cases below.
    QString because;
    try {
        auto sending = account.sendWrite(std::move(write), std::move(cancel));
        co_return co_await sending;
    } catch (const ZeltoConnectedError& error) {
        if (!error.nothingSent())
            throw;
        // A connection that never opened, or a service whose identity could
        // not be verified, is said as such; a refusal of our own before
        // sending keeps the operation's general sentence.
        if (error.kind() == ZeltoConnectedError::Case::unavailable
            || error.kind() == ZeltoConnectedError::Case::untrustedService)
            because = error.description();
    }
    // Reached only through the catch: a reply has returned from inside the try, and an error that
    // cannot rule out a sent request was rethrown.
    std::rethrow_exception(notSent(because));
}

std::exception_ptr saleNotSent(const QString& because)
{
    return std::make_exception_ptr(ZeltoConnectedSaleError::notSent(because));
}

std::exception_ptr cashNotSent(const QString& because)
{
    return std::make_exception_ptr(ZeltoConnectedCashError::notSent(because));
}

void requireSuccess(int64_t status)
{
    // So 204 passes, while 304 is thrown just as 500 is.
    if (status < 200 || status > 299)
        throw ZeltoConnectedError::status(status);
}

void requireSameOperator(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedOwner& owner)
{
    // Compared first, so that after a change the caller gets scopeChanged and not some other error
    // from the lookup below.
    if (account.scopeRevision() != revision)
        throw ZeltoConnectedError::scopeChanged();
    if (account.cashOperator(owner.scope()).owner != owner)
        throw ZeltoConnectedError::scopeChanged();
}

void requireSameSeller(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedOwner& owner)
{
    if (account.scopeRevision() != revision)
        throw ZeltoConnectedError::scopeChanged();
    // Same order as in requireSameOperator; only the lookup differs.
    if (account.saleOwner(owner.scope()) != owner)
        throw ZeltoConnectedError::scopeChanged();
}

void requireSameContext(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedContext& context)
{
    const auto& now = account.state().context;
    // The test of now must stand before the id comparisons, which read through it. Only the three
    // ids count, so a changed role of the same user passes as long as the revision is unchanged.
    if (account.scopeRevision() != revision || !now || now->user.id != context.user.id
        || now->tenant.documentId != context.tenant.documentId || now->branch.documentId != context.branch.documentId)
        throw ZeltoConnectedError::scopeChanged();
}

}  // namespace ZeltoConnectedRegisterWrites
