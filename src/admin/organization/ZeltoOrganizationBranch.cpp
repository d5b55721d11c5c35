/*
 * Turns the service's JSON for branches and addresses into records, and addresses back into JSON.
 * branchFromJson() hands a present address to addressFromJson() and otherwise leaves the optional
 * empty, so an absent value and an empty one stay apart in the records.
 */
#include "admin/organization/ZeltoOrganizationBranch.h"

#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedJson;

ZeltoOrganizationAddress ZeltoOrganizationAddress::blank()
{
    // An optional holding an empty string is not equal to an empty optional, so under == this
    // differs from a default-constructed address.
    return {QString(), QString(), QString(), QString(), QString()};
}

namespace ZeltoOrganizationWire {

JsonValue toJson(const ZeltoOrganizationAddress& address)
{
    JsonValue json = JsonValue::emptyObject();
    const auto put = [&json](const char* key, const std::optional<QString>& value) {
        if (value)
            json.append(key, JsonValue(*value));
    };
    put("street", address.street);
    put("city", address.city);
    put("state", address.state);
    put("postal_code", address.postal_code);
    put("country", address.country);
    return json;
}

ZeltoOrganizationAddress addressFromJson(const JsonValue& json)
{
    object(json, "address");
    // Filled by position: the order must follow the struct's declaration, or two strings swap
    // without a compile error.
    return {optionalString(json, "street"), optionalString(json, "city"), optionalString(json, "state"),
            optionalString(json, "postal_code"), optionalString(json, "country")};
}

ZeltoOrganizationBranchReference branchReferenceFromJson(const JsonValue& json)
{
    object(json, "branch");
    return {requiredString(json, "documentId"), requiredString(json, "name")};
}

ZeltoOrganizationBranch branchFromJson(const JsonValue& json)
{
    object(json, "branch");
    ZeltoOrganizationBranch branch;
    branch.documentId = requiredString(json, "documentId");
    branch.name = requiredString(json, "name");
    branch.phone = optionalString(json, "phone");
    branch.color = optionalString(json, "color");
    if (const JsonValue* address = ZeltoConnectedJson::optional(json, "address"))
        branch.address = addressFromJson(*address);
    return branch;
}

}  // namespace ZeltoOrganizationWire
