/*
 * Carries a branch through the editor: from() fills the draft, validated() returns a cleaned copy
 * or throws, and matches() compares a draft with a branch as the service lists it. The JSON pair
 * writes a draft and reads it back without applying the rules of validated().
 */
#include "admin/organization/ZeltoOrganizationBranchDraft.h"

#include <QRegularExpression>

#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminValue.h"
#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoOrganizationAdminValue;

ZeltoOrganizationBranchDraft ZeltoOrganizationBranchDraft::from(const std::optional<ZeltoOrganizationBranch>& branch)
{
    ZeltoOrganizationBranchDraft draft;
    if (!branch)
        return draft;
    draft.name = branch->name;
    draft.phone = branch->phone.value_or(QString());
    draft.color = branch->color.value_or(QString());
    // Only a wholly absent address becomes blank; members absent inside a present address stay
    // absent until validated() fills them.
    draft.address = branch->address.value_or(ZeltoOrganizationAddress::blank());
    return draft;
}

ZeltoOrganizationBranchDraft ZeltoOrganizationBranchDraft::validated() const
{
    ZeltoOrganizationBranchDraft cleaned;
    cleaned.name = clean(name);
    cleaned.phone = clean(phone);
    cleaned.color = clean(color);
    // clean() returns a string even for an absent member, so all five optionals hold a value and
    // can be dereferenced in the checks below.
    cleaned.address.street = clean(address.street);
    cleaned.address.city = clean(address.city);
    cleaned.address.state = clean(address.state);
    cleaned.address.postal_code = clean(address.postal_code);
    // Capitals come before the pattern, so "mx" is kept as "MX" and passes.
    cleaned.address.country = clean(address.country).toUpper();

    // Empty passes, and so does "#1A2b3C"; "#FFF" does not.
    static const QRegularExpression colorPattern(QStringLiteral("^(#[0-9A-Fa-f]{6})?$"));
    static const QRegularExpression countryPattern(QStringLiteral("^([A-Z]{2,3})?$"));
    // Qualified because the member `name` hides the namespace's function here. It asks for at
    // least two units, so an empty name fails while the other fields may be empty.
    const bool valid = ZeltoOrganizationAdminValue::name(cleaned.name) && cleaned.phone.size() <= 40 &&
                       colorPattern.match(cleaned.color).hasMatch() && cleaned.address.street->size() <= 250 &&
                       cleaned.address.city->size() <= 100 && cleaned.address.state->size() <= 100 &&
                       cleaned.address.postal_code->size() <= 20 &&
                       countryPattern.match(*cleaned.address.country).hasMatch();
    if (!valid)
        throw ZeltoOrganizationAdminError::make(ZeltoOrganizationAdminError::Case::invalidFields);
    return cleaned;
}

bool ZeltoOrganizationBranchDraft::matches(const ZeltoOrganizationBranch& branch, bool includeAllFields,
                                           bool caseSensitive) const
{
    const auto key = [caseSensitive](const std::optional<QString>& value) {
        // Both forms turn absent into "", so an absent phone equals an empty one. "Centro "
        // matches "centro" only when `caseSensitive` is false.
        return caseSensitive ? clean(value) : normalized(value);
    };
    if (key(name) != key(branch.name) || key(phone) != key(branch.phone))
        return false;
    if (!includeAllFields)
        return true;
    const ZeltoOrganizationAddress theirs = branch.address.value_or(ZeltoOrganizationAddress());
    return key(color) == key(branch.color) && key(address.street) == key(theirs.street) &&
           key(address.city) == key(theirs.city) && key(address.state) == key(theirs.state) &&
           key(address.postal_code) == key(theirs.postal_code) && key(address.country) == key(theirs.country);
}

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationBranchDraft& draft)
{
    JsonValue json = JsonValue::emptyObject();
    json.append("name", JsonValue(draft.name));
    json.append("phone", JsonValue(draft.phone));
    json.append("color", JsonValue(draft.color));
    json.append("address", toJson(draft.address));
    return json;
}

ZeltoOrganizationBranchDraft branchDraftFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "branch draft");
    // The address key must be there, though its members may be absent.
    return {requiredString(json, "name"), requiredString(json, "phone"), requiredString(json, "color"),
            addressFromJson(required(json, "address"))};
}

}  // namespace ZeltoOrganizationWire
