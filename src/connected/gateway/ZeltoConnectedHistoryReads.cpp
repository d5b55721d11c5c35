/*
 * Sends read-only requests built around the user's search text and returns the reply body
 * undecoded. Each function fixes who is acting, builds the query, takes the scope revision and
 * awaits the reply. It then judges the status and confirms that the session is still the one it
 * started with, so a late reply is not handed to another operator or context.
 */
#include "connected/gateway/ZeltoConnectedHistoryReads.h"

#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedRegisterWrites;

namespace ZeltoConnectedHistoryReads {

QCoro::Task<QByteArray> saleHistory(ZeltoConnectedAccount& account, QString query, int64_t page,
                                    std::optional<ZeltoConnectedSaleSummary::Status> status, ZeltoConnectedScope scope,
                                    ZeltoCancelToken cancel)
{
    // Looked up before anything is sent, so a failing lookup sends nothing, and kept for the
    // comparison after the reply.
    const ZeltoConnectedOwner owner = account.cashOperator(scope).owner;
    const QString search = query.trimmed();
    // The limit counts UTF-8 bytes, not characters: 120 times "é" is 240 bytes and passes, 121
    // times is 242 and does not.
    if (search.toUtf8().size() > 240 || page < 1 || status == ZeltoConnectedSaleSummary::Status::unknown)
        throw Error::invalidScope();
    ZeltoConnectedQuery items{{QStringLiteral("branch"), scope.branchID},
                              {QStringLiteral("q"), search},
                              {QStringLiteral("page"), QString::number(page)},
                              {QStringLiteral("pageSize"), QStringLiteral("30")}};
    if (status)
        items.append({QStringLiteral("status"), rawValue(*status)});
    // Must be taken before the await. Read afterwards, it would already be the revision of a
    // changed session and the comparison would prove nothing.
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(QStringLiteral("/api/mobile/pos/orders"), items, scope.tenantID,
                                                  scope.branchID, revision, std::nullopt, std::nullopt, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameOperator(account, revision, owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> support(ZeltoConnectedAccount& account, ZeltoConnectedSupportRoute route, QString query,
                                ZeltoCancelToken cancel)
{
    const auto& loaded = account.state().context;
    if (!loaded)
        throw Error::invalidScope();
    // A copy, not a reference: the account's state can change while this coroutine waits, and the
    // check at the end needs the context the request was made for.
    const ZeltoConnectedContext context = *loaded;
    const QString search = query.trimmed();
    QString path = QStringLiteral("/api/support/contact");
    ZeltoConnectedQuery items;
    if (route == ZeltoConnectedSupportRoute::help) {
        // This limit counts UTF-16 units, unlike the byte limit in saleHistory, so 120 times "é"
        // passes and an emoji outside the basic plane counts as two. Only the help route sends or
        // measures the search.
        if (search.size() > 120)
            throw ZeltoError::invalid(QStringLiteral("Reduce el texto de búsqueda a 120 caracteres."));
        path = QStringLiteral("/api/support/help-center");
        items.append({QStringLiteral("q"), search});
    }
    const QUuid revision = account.scopeRevision();
    auto reading = account.authorizedReadResponse(path, items, context.tenant.tenantId, context.branch.documentId,
                                                  revision, std::nullopt, std::nullopt, cancel);
    const ZeltoConnectedResponse reply = co_await reading;
    requireSuccess(reply.status);
    requireSameContext(account, revision, context);
    co_return reply.body;
}

}  // namespace ZeltoConnectedHistoryReads
