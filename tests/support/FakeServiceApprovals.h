#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The branch's discount approvals as the service keeps them, behind the
// routes of FakeServiceOperations: the two lists, a decision and a
// cancellation, each write applied only to a pending approval (else 409).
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
    // What the next write meets, once.
    void failNextWrite(Fault fault) { m_fault = fault; }
    // The next read of a list answers `reply` instead.
    void failNextRead(FakeService::Reply reply) { m_readFault = std::move(reply); }

    // The approval as it stands now.
    JsonValue approval(const QString& id) const;
    // Every write applied, oldest first: "approved apr-1", "rejected apr-1",
    // "cancelled apr-1".
    const QStringList& applied() const { return m_applied; }
    // Writes applied to one approval.
    int writesTo(const QString& id) const;
    int reads() const { return m_reads; }

private:
    FakeService::Reply list(const FakeService::Request& request);
    FakeService::Reply write(const QString& id, const QString& status, const std::optional<QString>& comment);

    FakeServiceOperations& m_operations;
    int64_t m_user;
    QString m_branch;
    bool m_canApprove = true;
    Fault m_fault = Fault::none;
    std::optional<FakeService::Reply> m_readFault;
    std::vector<QString> m_order;
    std::map<QString, JsonValue> m_approvals;
    QStringList m_applied;
    int m_reads = 0;
};
