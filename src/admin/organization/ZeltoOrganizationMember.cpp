/*
 * Reads a member from JSON and decides whether their access may be changed here. lockedBecause()
 * holds the rules and isEditable() only asks whether it found a reason, so the two cannot
 * disagree; a new rule belongs in lockedBecause().
 */
#include "admin/organization/ZeltoOrganizationMember.h"

#include "admin/organization/ZeltoOrganizationOperatorDraft.h"
#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedJson;

namespace {

bool operatorRole(const QString& role)
{
    return ZeltoOrganizationOperatorRoles::named(role).has_value();
}

}  // namespace

std::optional<QString> ZeltoOrganizationMember::lockedBecause(const QString& userID) const
{
    // The order picks the sentence: the first rule that applies wins, so administrators looking at
    // their own entry read about their account. Either the service's flag or a matching id is
    // enough.
    if (isCurrentUser || user.id == userID)
        return QStringLiteral("Es tu cuenta: otro administrador cambia tu acceso.");
    if (hasAdminMembership)
        return QStringLiteral("Administra la empresa: su acceso no se cambia desde aquí.");
    if (!operatorRole(role))
        return QStringLiteral("Su rol no es Ventas ni Supervisor: su acceso no se cambia desde aquí.");
    if (accessMemberships.empty())
        return QStringLiteral("No tiene acceso a ninguna sucursal que se pueda cambiar desde aquí.");
    // One other role locks the whole member, even when the main role and those at the remaining
    // branches are operator roles.
    for (const Access& access : accessMemberships)
        if (!operatorRole(access.role))
            return QStringLiteral("Tiene otro rol en alguna sucursal: su acceso no se cambia desde aquí.");
    // Suspension is not looked at, so being suspended does not lock a member.
    return std::nullopt;
}

bool ZeltoOrganizationMember::isEditable(const QString& userID) const
{
    return !lockedBecause(userID);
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
        // Values go in by position, so their order is tied to the declaration of Access.
        member.accessMemberships.push_back({requiredString(item, "documentId"), requiredString(item, "role"),
                                            requiredString(item, "branchDocumentId"), requiredBool(item, "suspended")});
    }
    const JsonValue& user = object(required(json, "user"), "user");
    member.user = {requiredString(user, "id"), optionalString(user, "email"), requiredString(user, "displayName")};
    return member;
}

}  // namespace ZeltoOrganizationWire
