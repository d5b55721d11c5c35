#include "admin/organization/ZeltoOrganizationMember.h"

#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedJson;

namespace {

bool operatorRole(const QString& role)
{
    return role == QLatin1String("Ventas") || role == QLatin1String("Supervisor");
}

}  // namespace

bool ZeltoOrganizationMember::isEditable(const QString& userID) const
{
    if (isCurrentUser || user.id == userID || hasAdminMembership || !operatorRole(role) || accessMemberships.empty())
        return false;
    for (const Access& access : accessMemberships)
        if (!operatorRole(access.role))
            return false;
    return true;
}

namespace ZeltoOrganizationWire {

ZeltoOrganizationMember memberFromJson(const JsonValue& json)
{
    object(json, "member");
    ZeltoOrganizationMember member;
    member.documentId = requiredString(json, "documentId");
    member.role = requiredString(json, "role");
    if (const JsonValue* branch = ZeltoConnectedJson::optional(json, "branch"))
        member.branch = branchReferenceFromJson(*branch);
    member.scopeBranchDocumentIds = requiredStrings(json, "scopeBranchDocumentIds");
    member.suspended = requiredBool(json, "suspended");
    member.isCurrentUser = requiredBool(json, "isCurrentUser");
    member.hasAdminMembership = requiredBool(json, "hasAdminMembership");
    for (const JsonValue& item : requiredArray(json, "accessMemberships")) {
        object(item, "access");
        member.accessMemberships.push_back({requiredString(item, "documentId"), requiredString(item, "role"),
                                            requiredString(item, "branchDocumentId"), requiredBool(item, "suspended")});
    }
    const JsonValue& user = object(required(json, "user"), "user");
    member.user = {requiredString(user, "id"), optionalString(user, "email"), requiredString(user, "displayName")};
    return member;
}

}  // namespace ZeltoOrganizationWire
