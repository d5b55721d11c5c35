/*
 * Turns one organization change into the two forms it travels in: the request sent to the service,
 * and the JSON that the journal keeps inside its pending entry. Both directions out visit the
 * variant and pick a branch by the type held. Reading goes the other way, finding the single case
 * key first and then building the matching alternative from the object under it. The JSON
 * functions must stay mirror images, because the journal reads each stored entry back and compares
 * it with what it meant to write.
 */
#include "admin/organization/ZeltoOrganizationAdminCommand.h"

#include "admin/organization/ZeltoOrganizationAdminRequest.h"
#include "connected/session/ZeltoConnectedJson.h"

ZeltoOrganizationAdminRequest ZeltoOrganizationAdminCommand::request() const
{
    using Request = ZeltoOrganizationAdminRequest;
    // The closing else takes whatever alternative is left, today UpdateMember. A new alternative
    // needs its own branch before it. The member's userID is not handed to the request; it is kept
    // in the command and its JSON only.
    return std::visit(
        [](const auto& change) -> Request {
            using T = std::decay_t<decltype(change)>;
            // Creating and updating a branch share one builder: no id means a new branch, an id
            // means a change to that one.
            if constexpr (std::is_same_v<T, CreateBranch>)
                return Request::branchChange(change.draft, std::nullopt);
            else if constexpr (std::is_same_v<T, UpdateBranch>)
                return Request::branchChange(change.draft, change.id);
            else if constexpr (std::is_same_v<T, CreateRegister>)
                return Request::registerCreate(change.draft);
            else if constexpr (std::is_same_v<T, Invite>)
                return Request::invite(change.email, change.draft);
            else
                return Request::memberChange(change.id, change.draft, change.suspensionOnly);
        },
        change);
}

namespace ZeltoOrganizationWire {

namespace {

// Puts the fields under their case name, so the outer object has exactly the one key that
// commandFromJson looks for.
JsonValue wrapped(const char* name, JsonValue inner)
{
    JsonValue json = JsonValue::emptyObject();
    json.append(name, std::move(inner));
    return json;
}

}  // namespace

JsonValue toJson(const ZeltoOrganizationAdminCommand& command)
{
    using Command = ZeltoOrganizationAdminCommand;
    // These key names are a stored format: entries already on disk are read by the same names, so
    // renaming one makes them unreadable.
    return std::visit(
        [](const auto& change) -> JsonValue {
            using T = std::decay_t<decltype(change)>;
            JsonValue inner = JsonValue::emptyObject();
            if constexpr (std::is_same_v<T, Command::CreateBranch>) {
                inner.append("_0", toJson(change.draft));
                return wrapped("createBranch", std::move(inner));
            } else if constexpr (std::is_same_v<T, Command::UpdateBranch>) {
                inner.append("id", JsonValue(change.id));
                inner.append("draft", toJson(change.draft));
                return wrapped("updateBranch", std::move(inner));
            } else if constexpr (std::is_same_v<T, Command::CreateRegister>) {
                inner.append("_0", toJson(change.draft));
                return wrapped("createRegister", std::move(inner));
            } else if constexpr (std::is_same_v<T, Command::Invite>) {
                inner.append("email", JsonValue(change.email));
                inner.append("draft", toJson(change.draft));
                return wrapped("invite", std::move(inner));
            } else {
                inner.append("id", JsonValue(change.id));
                inner.append("userID", JsonValue(change.userID));
                inner.append("draft", toJson(change.draft));
                inner.append("suspensionOnly", JsonValue(change.suspensionOnly));
                return wrapped("updateMember", std::move(inner));
            }
        },
        command.change);
}

ZeltoOrganizationAdminCommand commandFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    using Command = ZeltoOrganizationAdminCommand;
    object(json, "command");
    static constexpr const char* kCases[] = {"createBranch", "updateBranch", "createRegister", "invite",
                                             "updateMember"};
    // Points into the caller's json, which outlives this function, so nothing is copied while the
    // keys are counted.
    const JsonValue* found = nullptr;
    std::string name;
    for (const char* key : kCases) {
        if (const JsonValue* value = json.find(key)) {
            // Looks through all five names instead of stopping at the first hit, so an ambiguous
            // object is refused. With "invite" and "createBranch" both present, createBranch is
            // found first and the later invite throws; "invite" beside an unknown key reads as
            // Invite.
            if (found)
                throw JsonError("Invalid number of keys found, expected one.");
            found = value;
            name = key;
        }
    }
    if (!found)
        throw JsonError("Invalid number of keys found, expected one.");
    const JsonValue& inner = object(*found, "command case");
    if (name == "createBranch")
        return {Command::CreateBranch{branchDraftFromJson(required(inner, "_0"))}};
    if (name == "updateBranch")
        return {Command::UpdateBranch{requiredString(inner, "id"), branchDraftFromJson(required(inner, "draft"))}};
    if (name == "createRegister")
        return {Command::CreateRegister{registerDraftFromJson(required(inner, "_0"))}};
    if (name == "invite")
        return {Command::Invite{requiredString(inner, "email"), operatorDraftFromJson(required(inner, "draft"))}};
    // The other four names are ruled out by now, so this is updateMember. suspensionOnly must be
    // present: the struct's default of false does not stand in for a missing key.
    return {Command::UpdateMember{requiredString(inner, "id"), requiredString(inner, "userID"),
                                  operatorDraftFromJson(required(inner, "draft")),
                                  requiredBool(inner, "suspensionOnly")}};
}

}  // namespace ZeltoOrganizationWire
