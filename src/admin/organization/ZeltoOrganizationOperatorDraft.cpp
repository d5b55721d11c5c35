/*
 * Turns the operator editor's role, branches and suspension into a checked draft, and converts
 * drafts to and from JSON. The role texts in rawValue() serve both directions: toJson() writes
 * them and operatorDraftFromJson() reads them back through fromRaw(). Checking is separate from
 * conversion, so neither JSON function calls validated(). Every rejected field ends in the same
 * invalidFields error.
 */
#include "admin/organization/ZeltoOrganizationOperatorDraft.h"

#include <algorithm>
#include <set>

#include <QRegularExpression>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedRole.h"

namespace {

[[noreturn]] void invalidFields()
{
    throw ZeltoOrganizationAdminError::make(ZeltoOrganizationAdminError::Case::invalidFields);
}

}  // namespace

namespace ZeltoOrganizationOperatorRoles {

QString rawValue(ZeltoOrganizationOperatorRole role)
{
    return role == ZeltoOrganizationOperatorRole::sales ? QStringLiteral("Ventas") : QStringLiteral("Supervisor");
}

std::optional<ZeltoOrganizationOperatorRole> fromRaw(const QString& raw)
{
    // An exact match: "Ventas" gives sales, while "ventas" gives nothing and needs named().
    for (const auto role : allCases)
        if (rawValue(role) == raw)
            return role;
    return std::nullopt;
}

std::optional<ZeltoOrganizationOperatorRole> named(const QString& serviceRole)
{
    const QString key = ZeltoConnectedRole::key(serviceRole);
    // Both sides go through the same key, so the service's "ventas" and our "Ventas" compare
    // equal.
    for (const auto role : allCases)
        if (ZeltoConnectedRole::key(rawValue(role)) == key)
            return role;
    return std::nullopt;
}

}  // namespace ZeltoOrganizationOperatorRoles

ZeltoOrganizationOperatorDraft ZeltoOrganizationOperatorDraft::validated() const
{
    if (branchIDs.isEmpty() || branchIDs.size() > 100)
        invalidFields();
    const std::set<QString> distinct(branchIDs.begin(), branchIDs.end());
    // The set drops repeats, so ids A, B, A leave two entries against three and the draft is
    // refused.
    if (distinct.size() != size_t(branchIDs.size()))
        invalidFields();
    if (!std::all_of(branchIDs.begin(), branchIDs.end(), ZeltoOrganizationAdminValue::identifier))
        invalidFields();
    // An empty list was refused above, so this turns away a sales operator with two or more
    // branches.
    if (role == ZeltoOrganizationOperatorRole::sales && branchIDs.size() != 1)
        invalidFields();
    ZeltoOrganizationOperatorDraft sorted = *this;
    // Identifiers are ASCII, so UTF-16 order is byte order.
    std::sort(sorted.branchIDs.begin(), sorted.branchIDs.end());
    return sorted;
}

QString ZeltoOrganizationOperatorDraft::validatedEmail(const QString& email)
{
    const QString address = ZeltoOrganizationAdminValue::normalized(email);
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+(?:\\.[^@\\s.]+)+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (address.size() > 254 || !pattern.match(address).hasMatch())
        invalidFields();
    return address;
}

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationOperatorDraft& draft)
{
    JsonValue json = JsonValue::emptyObject();
    json.append("role", JsonValue(ZeltoOrganizationOperatorRoles::rawValue(draft.role)));
    JsonValue ids = JsonValue::emptyArray();
    for (const QString& id : draft.branchIDs)
        ids.push(JsonValue(id));
    json.append("branchIDs", std::move(ids));
    // An unset suspension leaves the key out, which keeps "not stated" distinct from an explicit
    // false.
    if (draft.suspended)
        json.append("suspended", JsonValue(*draft.suspended));
    return json;
}

ZeltoOrganizationOperatorDraft operatorDraftFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "operator draft");
    const auto role = ZeltoOrganizationOperatorRoles::fromRaw(requiredString(json, "role"));
    if (!role)
        throw JsonError("unknown operator role");
    return {*role, requiredStrings(json, "branchIDs"), optionalBool(json, "suspended")};
}

}  // namespace ZeltoOrganizationWire
