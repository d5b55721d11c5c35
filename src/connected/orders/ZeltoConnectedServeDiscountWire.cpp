/*
 * Decodes the three kinds of reply about discount approvals, each from raw bytes to typed values.
 * Each function parses the body, requires an object at the top and then reads its fields, so a
 * missing required field ends the whole read with an exception instead of giving a partial result.
 */
#include "connected/orders/ZeltoConnectedServeDiscountWire.h"

#include "connected/session/ZeltoConnectedJson.h"

using Approval = ZeltoConnectedServeDiscountApproval;
using Client = ZeltoConnectedServeDiscountClient;
using List = ZeltoConnectedServeDiscountList;
using namespace ZeltoConnectedJson;

namespace ZeltoConnectedServeDiscountWire {

Client::Inbox inbox(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    object(reply, "inbox");
    Client::Inbox inbox;
    // One row that does not decode fails the whole inbox; rows are not skipped.
    for (const JsonValue& item : requiredArray(reply, "data"))
        inbox.data.push_back(fromJson<Approval>(item));
    const JsonValue& meta = object(required(reply, "meta"), "meta");
    const QString scope = requiredString(meta, "scope");
    // Compared through rawValue(), so the names read here stay the same as the ones that function
    // writes.
    if (scope == rawValue(List::mine))
        inbox.meta.scope = List::mine;
    else if (scope == rawValue(List::pending))
        inbox.meta.scope = List::pending;
    else
        throw JsonError("scope: unknown value");
    inbox.meta.branchDocumentId = requiredString(meta, "branchDocumentId");
    inbox.meta.canApprove = requiredBool(meta, "canApprove");
    // Without a policy, meta.policy stays unset, which a caller can tell apart from a policy with
    // enabled false.
    if (const JsonValue* policy = optional(meta, "policy")) {
        object(*policy, "policy");
        Client::Inbox::Policy read;
        read.enabled = requiredBool(*policy, "enabled");
        read.maxDiscountBasisPoints = requiredInteger(*policy, "maxDiscountBasisPoints");
        const JsonValue& roles = object(required(*policy, "roleAutoApprovalBasisPoints"), "roleAutoApprovalBasisPoints");
        // Role names are kept as the service wrote them, with no list of known roles, so a new
        // role does not break the read.
        for (const auto& [role, value] : roles.object())
            read.roleAutoApprovalBasisPoints[QString::fromStdString(role)] = integer(value, role);
        inbox.meta.policy = std::move(read);
    }
    inbox.meta.userRole = optionalString(meta, "userRole");
    return inbox;
}

std::optional<Approval> created(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    object(reply, "created");
    if (const JsonValue* approval = optional(reply, "approval"))
        return fromJson<Approval>(*approval);
    return std::nullopt;
}

Approval updated(const QByteArray& body)
{
    const JsonValue reply = parseJson(body);
    object(reply, "updated");
    // Unlike the approval in created(), the one here is required: a reply without "data" throws.
    return fromJson<Approval>(required(reply, "data"));
}

}  // namespace ZeltoConnectedServeDiscountWire
