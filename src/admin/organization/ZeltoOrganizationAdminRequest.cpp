/*
 * Builds the HTTP requests of the organization pane as plain values; nothing is sent here. Drafts
 * are validated and ids checked before they enter a path, query or body, so a bad input throws
 * instead of yielding a request. Operator invitations and permission changes share one payload
 * builder, while a suspension change has a smaller body of its own.
 */
#include "admin/organization/ZeltoOrganizationAdminRequest.h"

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"

namespace {

using Request = ZeltoOrganizationAdminRequest;
using Case = ZeltoOrganizationAdminError::Case;

// The empty braces are the query, third in the aggregate's field order; a builder that needs one
// fills it in afterwards.
Request make(QString path, QString method, std::optional<QByteArray> body = std::nullopt)
{
    return {std::move(path), std::move(method), {}, std::move(body)};
}

// Must run before an id is joined to a path, because the builders concatenate it without escaping.
void requireIdentifier(const QString& id)
{
    if (!ZeltoOrganizationAdminValue::identifier(id))
        throw ZeltoOrganizationAdminError::make(Case::scope);
}

}  // namespace

Request ZeltoOrganizationAdminRequest::branches()
{
    return make(QStringLiteral("/api/branches"), QStringLiteral("GET"));
}

Request ZeltoOrganizationAdminRequest::team()
{
    return make(QStringLiteral("/api/mobile/team"), QStringLiteral("GET"));
}

Request ZeltoOrganizationAdminRequest::registers(const QString& branchID)
{
    requireIdentifier(branchID);
    Request request = make(QStringLiteral("/api/mobile/pos/registers"), QStringLiteral("GET"));
    request.query = {{QStringLiteral("branch"), branchID}, {QStringLiteral("administration"), QStringLiteral("1")}};
    return request;
}

// No id means a creation by POST; an id means a PUT on that branch, so id "b1" gives
// "/api/branches/b1". The draft is validated first, so its refusal wins when both draft and id are
// bad.
Request ZeltoOrganizationAdminRequest::branchChange(const ZeltoOrganizationBranchDraft& draft,
                                                    const std::optional<QString>& id)
{
    const QByteArray body = writeJsonBytes(ZeltoOrganizationWire::toJson(draft.validated()));
    if (!id)
        return make(QStringLiteral("/api/branches"), QStringLiteral("POST"), body);
    requireIdentifier(*id);
    return make(QStringLiteral("/api/branches/") + *id, QStringLiteral("PUT"), body);
}

Request ZeltoOrganizationAdminRequest::registerCreate(const ZeltoOrganizationRegisterDraft& draft)
{
    return make(QStringLiteral("/api/mobile/pos/registers"), QStringLiteral("POST"),
                writeJsonBytes(ZeltoOrganizationWire::toJson(draft.validated())));
}

Request ZeltoOrganizationAdminRequest::invite(const QString& email, const ZeltoOrganizationOperatorDraft& draft)
{
    return make(QStringLiteral("/api/mobile/team/invite"), QStringLiteral("POST"), operatorPayload(draft, email));
}

// A suspension change and a permission change produce different bodies for the same PATCH path.
// With `suspensionOnly` the draft's role and branches are neither validated nor sent.
Request ZeltoOrganizationAdminRequest::memberChange(const QString& id, const ZeltoOrganizationOperatorDraft& draft,
                                                    bool suspensionOnly)
{
    requireIdentifier(id);
    const QString path = QStringLiteral("/api/mobile/team/members/") + id;
    if (!suspensionOnly)
        return make(path, QStringLiteral("PATCH"), operatorPayload(draft, std::nullopt));
    // The flag is optional in the draft, so it must be set before it is dereferenced for the body.
    if (!draft.suspended)
        throw ZeltoOrganizationAdminError::make(Case::invalidFields);
    JsonValue body = JsonValue::emptyObject();
    body.append("posOperatorsOnly", JsonValue(true));
    body.append("suspended", JsonValue(*draft.suspended));
    return make(path, QStringLiteral("PATCH"), writeJsonBytes(body));
}

QByteArray ZeltoOrganizationAdminRequest::operatorPayload(const ZeltoOrganizationOperatorDraft& draft,
                                                          const std::optional<QString>& email)
{
    const ZeltoOrganizationOperatorDraft valid = draft.validated();
    JsonValue body = JsonValue::emptyObject();
    body.append("role", JsonValue(ZeltoOrganizationOperatorRoles::rawValue(valid.role)));
    body.append("posOperatorsOnly", JsonValue(true));
    // A supervisor sends a list under "branchDocumentIds", even for one branch; other roles send
    // one id under "branchDocumentId". With branches b1 and b2, a supervisor sends both, and
    // another role would send b1 alone. front() needs a non-empty list, so this relies on
    // validated() to refuse a draft without branches.
    if (valid.role == ZeltoOrganizationOperatorRole::supervisor) {
        JsonValue ids = JsonValue::emptyArray();
        for (const QString& id : valid.branchIDs)
            ids.push(JsonValue(id));
        body.append("branchDocumentIds", std::move(ids));
    } else {
        body.append("branchDocumentId", JsonValue(valid.branchIDs.front()));
    }
    // Present for an invitation only; memberChange() passes no address, so the member's email
    // stays out of the PATCH.
    if (email)
        body.append("email", JsonValue(ZeltoOrganizationOperatorDraft::validatedEmail(*email)));
    return writeJsonBytes(body);
}
