#include "support/FakeServiceApprovals.h"

#include <algorithm>

#include "support/FakeServiceOperations.h"

namespace {

const QString kPath = QStringLiteral("/api/mobile/pos/discount-approvals");

FakeService::Reply data(const JsonValue& approval)
{
    return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", approval}}));
}

}  // namespace

FakeServiceApprovals::FakeServiceApprovals(FakeServiceOperations& operations, int64_t user, QString branch)
    : m_operations(operations), m_user(user), m_branch(std::move(branch))
{
    m_operations.answer("GET", kPath, [this](const FakeService::Request& request) { return list(request); });
}

void FakeServiceApprovals::put(const JsonValue& approval)
{
    const QString id = approval.find("documentId")->toQString();
    if (!m_approvals.contains(id)) {
        m_order.push_back(id);
        m_operations.answer("POST", kPath + "/" + id + "/decision", [this, id](const FakeService::Request& request) {
            const JsonValue body = request.json();
            return write(id, body.find("decision")->toQString(), body.find("comment")->toQString());
        });
        m_operations.answer("POST", kPath + "/" + id + "/cancel",
                            [this, id](const FakeService::Request&) { return write(id, "cancelled", std::nullopt); });
    }
    m_approvals[id] = approval;
}

JsonValue FakeServiceApprovals::approval(const QString& id) const
{
    const auto found = m_approvals.find(id);
    return found == m_approvals.end() ? JsonValue() : found->second;
}

int FakeServiceApprovals::writesTo(const QString& id) const
{
    return int(std::count_if(m_applied.begin(), m_applied.end(),
                             [&](const QString& entry) { return entry.section(' ', 1) == id; }));
}

FakeService::Reply FakeServiceApprovals::list(const FakeService::Request& request)
{
    ++m_reads;
    if (m_readFault) {
        FakeService::Reply reply = std::move(*m_readFault);
        m_readFault.reset();
        return reply;
    }
    const QString scope = request.queryValue("scope").value_or(QString());
    JsonValue rows = JsonValue::emptyArray();
    for (const QString& id : m_order) {
        const JsonValue& approval = m_approvals.at(id);
        const bool mine = approval.find("requester")->find("id")->exactInteger() == m_user;
        const bool pending = approval.find("status")->toQString() == QLatin1String("pending");
        if (scope == QLatin1String("mine") ? mine : (m_canApprove && pending))
            rows.push(approval);
    }
    JsonValue meta(JsonValue::Object{{"scope", scope}, {"branchDocumentId", m_branch}, {"canApprove", m_canApprove}});
    return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(rows)}, {"meta", std::move(meta)}}));
}

FakeService::Reply FakeServiceApprovals::write(const QString& id, const QString& status, const std::optional<QString>& comment)
{
    const Fault fault = m_fault;
    m_fault = Fault::none;
    if (std::optional<FakeService::Reply> refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    JsonValue& approval = m_approvals.at(id);
    // The service decides or cancels only what is still pending.
    if (approval.find("status")->toQString() != QLatin1String("pending"))
        return FakeService::Reply::empty(409);
    approval.set("status", status);
    if (comment)
        approval.set("decisionComment", *comment);
    m_applied << status + " " + id;
    return FakeServiceWriteFaults::after(fault, data(approval));
}
