#pragma once

#include <chrono>
#include <functional>
#include <concepts>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedAccount.h"

// The writes that belong to one register, and the checks every operation of
// the gateway makes before sending and after the reply.
namespace ZeltoConnectedRegisterWrites {

constexpr qsizetype kLargestPayload = 8'400'000;

// One register-scoped write as its operation gives it: a JSON POST unless
// the operation says otherwise.
struct Post {
    Post(QString path, std::optional<QByteArray> payload, ZeltoConnectedOwner owner, std::chrono::milliseconds timeout)
        : path(std::move(path)), payload(std::move(payload)), owner(std::move(owner)), timeout(timeout)
    {
    }

    QString path;
    // Absent: a write without body (and without "Content-Type").
    std::optional<QByteArray> payload;
    ZeltoConnectedOwner owner;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds timeout;
    QByteArray method = "POST";
    ZeltoConnectedQuery query;
    // "X-POS-Branch", only when given.
    std::optional<QString> posBranch;
    // The acting owner is the selling one (a company in pesos only).
    bool requiresSaleCurrency = false;
};

// Sends `post` once for its owner while that owner is still the acting one
// (the selling owner when the sale currency is required), the account is
// idle, the payload is 1 to 8,400,000 bytes (or absent), the stored session
// is still the saved one and a token is held; these checks and the raising
// of posWriting happen in one step. Any refusal throws
// ZeltoConnectedSaleError::notSent and sends nothing, and so does a failure
// that proves the request never left. Every status is returned unjudged; a
// 401 is not renewed.
QCoro::Task<ZeltoConnectedResponse> registerScopedPost(ZeltoConnectedAccount& account, Post post,
                                                       ZeltoCancelToken cancel = {});

// The caller's own "never left" error, made from the failure's sentence
// (the connection's, which tells the person more than a refusal would).
using NotSent = std::function<std::exception_ptr(const QString& because)>;

// Sends `write` through account.sendWrite() (posWriting raised before this
// returns). A failure that proves no byte of the request left
// (ZeltoConnectedError::nothingSent()) is thrown as `notSent` made from it,
// so that the write's journal entry can go back to unsent; every other
// outcome, uncertain failures and cancellation included, passes unchanged.
QCoro::Task<ZeltoConnectedResponse> sendOrNotSent(ZeltoConnectedAccount& account, ZeltoConnectedWrite write,
                                                  NotSent notSent, ZeltoCancelToken cancel = {});
// The sale's and the cash section's "never left".
std::exception_ptr saleNotSent(const QString& because);
std::exception_ptr cashNotSent(const QString& because);

// What every write of a register needs at the moment it is sent: not
// cancelled, the account idle, the saved session still the stored one, an
// access token.
bool accountMayWrite(const ZeltoConnectedAccount& account, const ZeltoCancelToken& cancel);

// The frame of a write for `owner`: its device id, company and branch.
ZeltoConnectedWrite writeFor(const ZeltoConnectedOwner& owner, QString path, QByteArray method,
                             std::chrono::milliseconds timeout, std::optional<QByteArray> body,
                             QByteArray contentType = "application/json");

// Throws status(code) for a status outside 200…299.
void requireSuccess(int64_t status);

// After a reply: the scope revision is still `revision` and the acting
// operator of the owner's scope is still `owner` (the selling one for
// `requireSameSeller`); scopeChanged otherwise. A failing lookup passes on.
void requireSameOperator(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedOwner& owner);
void requireSameSeller(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedOwner& owner);
// After a reply to a request of the context rather than a register: the
// revision unchanged and a context still loaded with the same user, company
// and branch; scopeChanged otherwise.
void requireSameContext(const ZeltoConnectedAccount& account, const QUuid& revision, const ZeltoConnectedContext& context);

}  // namespace ZeltoConnectedRegisterWrites
