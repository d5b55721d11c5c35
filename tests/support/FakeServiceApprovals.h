#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The branch's discount approvals as the service keeps them, behind the
// routes of FakeServiceOperations: the two lists, a decision (by a manager
// only, else 403) and a cancellation, each write applied only to a pending
// approval (else 409).
// What it applied is counted by approval and by what was decided, so a
// second decision of one approval shows however it was sent.
class FakeServiceApprovals {
public:
    using Fault = FakeServiceWriteFault;

    // `user`: the requester id of the signed-in operator's own requests.
    FakeServiceApprovals(FakeServiceOperations& operations, int64_t user, QString branch = QStringLiteral("branch-1"));

    // An approval as the service lists it (its JSON form), kept by its
    // "documentId"; a later one of the same id replaces it.
    void put(const JsonValue& approval);
    void setCanApprove(bool canApprove) { m_canApprove = canApprove; }
    // The signed-in operator, whose own requests these are from now on.
    void setUser(int64_t user) { m_user = user; }
    // What the next write meets, once.
    void failNextWrite(Fault fault) { m_fault = fault; }
    // The next read of a list (of `scope` when given) answers `reply` instead.
    void failNextRead(FakeService::Reply reply, QString scope = QString())
    {
        m_readFault = std::move(reply);
        m_readFaultScope = std::move(scope);
    }

    // The approval as it stands now.
    JsonValue approval(const QString& id) const;
    // Every approval as it stands now, in the order they were put.
    std::vector<JsonValue> all() const;

    // The branch's discount policy, sent with the lists as "meta.policy"
    // when set: {"enabled", "maxDiscountBasisPoints",
    // "roleAutoApprovalBasisPoints": {role: basis points}}; with it a
    // request is decided by the policy (see request()), without it the
    // service answers every request {"approval": null}.
    std::function<JsonValue()> policy;
    // The operator's role, sent as "meta.userRole" when not empty.
    QString userRole;
    // The requester's name on the approvals a request makes.
    QString requesterName = QStringLiteral("Ana");
    // How long a pending request waits for its decision, in minutes, asked
    // as each request is made.
    std::function<int64_t()> expiresMinutes = [] { return int64_t(30); };
    // Dates requests and their expiry; the system's clock when unset.
    const ZeltoClock* clock = nullptr;
    // A sale that used an approved grant: the grant is consumed.
    void consume(const QString& id);
    // Requests made, as the service made them, oldest first: "requested
    // apr-3 1000 of 10000 (1000 bp) «reason»".
    const QStringList& requested() const { return m_requested; }
    // Every write applied, oldest first: "approved apr-1", "rejected apr-1",
    // "cancelled apr-1".
    const QStringList& applied() const { return m_applied; }
    // Writes applied to one approval.
    int writesTo(const QString& id) const;
    int reads() const { return m_reads; }

private:
    FakeService::Reply list(const FakeService::Request& request);
    FakeService::Reply write(const QString& id, const QString& status, const std::optional<QString>& comment);
    // A request of a discount over its lines: none needed when the role's
    // own allowance covers it (null), refused past the policy's maximum
    // (422), else a pending approval for a manager to decide.
    FakeService::Reply request(const FakeService::Request& request);

    FakeServiceOperations& m_operations;
    int64_t m_user;
    QString m_branch;
    bool m_canApprove = true;
    Fault m_fault = Fault::none;
    std::optional<FakeService::Reply> m_readFault;
    QString m_readFaultScope;
    std::vector<QString> m_order;
    std::map<QString, JsonValue> m_approvals;
    QStringList m_applied;
    QStringList m_requested;
    int m_reads = 0;
};
