/*
 * Answers the discount approval routes from JSON approvals held in memory, so a test can follow
 * one from pending to decided, cancelled or consumed. The constructor sets the list and request
 * routes, and put() adds the decision and cancel routes of an id the first time it sees it.
 * Requests made over the route and approvals a test supplies are both stored through put(), while
 * decisions and cancellations go through write(), which takes the one-shot fault and checks the
 * status. The routes hold `this`, so the object must outlive the requests sent to them.
 */
#include "support/FakeServiceApprovals.h"

#include <algorithm>

#include <QCryptographicHash>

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
    m_operations.answer("POST", kPath, [this](const FakeService::Request& request) {
        // The policy is looked at on each request, so a test may set it after construction.
        // Without one the body is not even parsed and requested() stays as it was.
        if (!policy)
            return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", JsonValue()}}));
        return this->request(request);
    });
}

// The order of the checks matters: the maximum comes before the role's allowance, so a generous
// allowance cannot let a discount past the maximum. Only a request that passes them all is stored
// and logged. The body must carry "lines" and "reason", whose values are read without a check.
FakeService::Reply FakeServiceApprovals::request(const FakeService::Request& request)
{
    const JsonValue rules = policy();
    const JsonValue body = request.json();
    // A member that is absent, not a number or not an exact integer counts as 0.
    const auto whole = [](const JsonValue& object, std::string_view key) {
        const JsonValue* value = object.find(key);
        return value && value->isNumber() ? value->exactInteger().value_or(0) : int64_t(0);
    };
    int64_t gross = 0;
    int64_t discount = 0;
    for (const JsonValue& line : body.find("lines")->array()) {
        gross += whole(line, "price") * whole(line, "qty");
        discount += whole(line, "discountCents");
    }
    if (gross <= 0 || discount <= 0)
        return FakeService::Reply::json(422, parseJson(R"({"error":"El descuento no es válido.","code":"INVALID_DISCOUNT"})"));
    // Adding half of the gross first rounds to the nearest basis point instead of down: a discount
    // of 2 on 3 gives (20000 + 1) / 3 = 6667. The check above keeps the divisor above zero.
    const int64_t basisPoints = (discount * 10'000 + gross / 2) / gross;
    const JsonValue* enabled = rules.find("enabled");
    if (!enabled || !enabled->toBool())
        return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", JsonValue()}}));
    // A discount exactly at the maximum passes. A policy without the member has a maximum of 0,
    // which refuses whatever rounds to 1 basis point or more.
    if (basisPoints > whole(rules, "maxDiscountBasisPoints"))
        return FakeService::Reply::json(
            422, parseJson(R"({"error":"El descuento supera el máximo permitido.","code":"DISCOUNT_ABOVE_MAXIMUM"})"));
    const JsonValue* roles = rules.find("roleAutoApprovalBasisPoints");
    const JsonValue* allowance = roles ? roles->find(userRole.toStdString()) : nullptr;
    // The allowance is inclusive: 1000 covers a discount of 1000 basis points, and 1001 needs an
    // approval. A role the policy does not list has no allowance.
    if (allowance && allowance->isNumber() && allowance->exactInteger().value_or(0) >= basisPoints)
        return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", JsonValue()}}));
    const QDateTime now = (clock ? *clock : ZeltoClock::system()).now().toUTC();
    // Approvals put by the test count too: after one put(), the first request made here is
    // "apr-2".
    const QString id = QStringLiteral("apr-%1").arg(m_order.size() + 1);
    const QString reason = body.find("reason")->toQString();
    // What the cart is: the same lines give the same print.
    const QString print = QString::fromLatin1(
        QCryptographicHash::hash(writeJsonBytes(*body.find("lines")), QCryptographicHash::Sha256).toHex());
    // The amounts are the sums worked out above, not totals taken from the body. The expiry is
    // only data for the reader: nothing in this class compares it with the clock.
    JsonValue made(JsonValue::Object{{"documentId", id},
                                     {"status", "pending"},
                                     {"reason", reason},
                                     {"grossCents", gross},
                                     {"discountCents", discount},
                                     {"discountBasisPoints", basisPoints},
                                     {"cartFingerprint", print},
                                     {"expiresAt", now.addSecs(expiresMinutes() * 60).toString(Qt::ISODateWithMs)},
                                     {"requester", JsonValue(JsonValue::Object{{"id", m_user}, {"name", requesterName}})},
                                     {"branch", JsonValue(JsonValue::Object{{"documentId", m_branch}})}});
    put(made);
    m_requested << QStringLiteral("requested %1 %2 of %3 (%4 bp) «%5»")
                       .arg(id, QString::number(discount), QString::number(gross), QString::number(basisPoints), reason);
    return FakeService::Reply::json(201, JsonValue(JsonValue::Object{{"approval", made}}));
}

// Only an approved grant can be consumed; an unknown id or another status is left alone without a
// word. This does not pass through write(), so it takes no pending fault, but it does count in
// writesTo(): an approval decided and then consumed has two.
void FakeServiceApprovals::consume(const QString& id)
{
    const auto found = m_approvals.find(id);
    if (found == m_approvals.end() || found->second.find("status")->toQString() != QLatin1String("approved"))
        return;
    found->second.set("status", "consumed");
    found->second.set("consumedAt", (clock ? *clock : ZeltoClock::system()).now().toUTC().toString(Qt::ISODateWithMs));
    m_applied << QStringLiteral("consumed ") + id;
}

void FakeServiceApprovals::put(const JsonValue& approval)
{
    const QString id = approval.find("documentId")->toQString();
    // The routes are set once per id and capture the id, not the approval, so they see a later
    // replacement. Its place in the order stays that of the first put().
    if (!m_approvals.contains(id)) {
        m_order.push_back(id);
        m_operations.answer("POST", kPath + "/" + id + "/decision", [this, id](const FakeService::Request& request) {
            // Only a manager decides.
            if (!m_canApprove)
                return FakeService::Reply::json(403, parseJson(R"({"error":"No puedes autorizar descuentos."})"));
            // The refusal above returns before write(), so a fault set with failNextWrite() stays
            // in wait for a later write.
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

std::vector<JsonValue> FakeServiceApprovals::all() const
{
    std::vector<JsonValue> listed;
    // at() finds each id because put() keeps the order and the map in step and nothing removes an
    // approval.
    for (const QString& id : m_order)
        listed.push_back(m_approvals.at(id));
    return listed;
}

int FakeServiceApprovals::writesTo(const QString& id) const
{
    // section() returns all that follows the first space, so "approved apr-1" gives "apr-1".
    // Comparing it whole keeps "apr-1" from matching "apr-10".
    return int(std::count_if(m_applied.begin(), m_applied.end(),
                             [&](const QString& entry) { return entry.section(' ', 1) == id; }));
}

FakeService::Reply FakeServiceApprovals::list(const FakeService::Request& request)
{
    ++m_reads;
    const QString scope = request.queryValue("scope").value_or(QString());
    // A fault set for one scope waits through reads of the other scopes; one without a scope meets
    // whichever read comes first.
    if (m_readFault && (m_readFaultScope.isEmpty() || m_readFaultScope == scope)) {
        FakeService::Reply reply = std::move(*m_readFault);
        // Moving the reply out leaves the optional still holding a value, so without this reset
        // the next read would fail too.
        m_readFault.reset();
        return reply;
    }
    JsonValue rows = JsonValue::emptyArray();
    for (const QString& id : m_order) {
        const JsonValue& approval = m_approvals.at(id);
        const bool mine = approval.find("requester")->find("id")->exactInteger() == m_user;
        const bool pending = approval.find("status")->toQString() == QLatin1String("pending");
        // "mine" lists the operator's own requests in whatever status. Any other scope lists what
        // is pending, and comes back empty, not refused, for someone who cannot approve.
        if (scope == QLatin1String("mine") ? mine : (m_canApprove && pending))
            rows.push(approval);
    }
    JsonValue meta(JsonValue::Object{{"scope", scope}, {"branchDocumentId", m_branch}, {"canApprove", m_canApprove}});
    if (policy)
        meta.set("policy", policy());
    if (!userRole.isEmpty())
        meta.set("userRole", userRole);
    return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(rows)}, {"meta", std::move(meta)}}));
}

FakeService::Reply FakeServiceApprovals::write(const QString& id, const QString& status, const std::optional<QString>& comment)
{
    // The fault is taken and cleared before the checks, so a write that ends in 409 uses it up as
    // well. A reply from before() ends the write with nothing changed, while after() gets the
    // reply of a write already applied.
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
