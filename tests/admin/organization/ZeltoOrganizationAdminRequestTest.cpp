/*
 * Pins the two forms an organization command takes: its own JSON, which must survive a round trip,
 * and the HTTP request built from it. The JSON keeps text as it was typed, while the request trims
 * and normalises it. Requests are then wrapped as settings requests and checked against the
 * allow-list by role. The last test covers input that must be refused before a request exists and
 * command JSON that must not decode.
 */
#include <gtest/gtest.h>

#include "admin/ZeltoSettingsRequest.h"
#include "admin/organization/ZeltoOrganizationAdminCommand.h"
#include "admin/organization/ZeltoOrganizationAdminError.h"
#include "admin/organization/ZeltoOrganizationAdminRequest.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Command = ZeltoOrganizationAdminCommand;
using Request = ZeltoOrganizationAdminRequest;
using Role = ZeltoOrganizationOperatorRole;
using Case = ZeltoOrganizationAdminError::Case;

// Deliberately untidy: in the request " Sucursal / Norte " loses its outer spaces and "mx" becomes
// "MX", while the colour keeps its mixed case. The slash is fine in a name, because a name travels
// in the body and not in the path.
ZeltoOrganizationBranchDraft branchDraft()
{
    ZeltoOrganizationBranchDraft draft;
    draft.name = " Sucursal / Norte ";
    draft.phone = "55 1234";
    draft.color = "#aa00FF";
    // The parts left unset are missing from the command's JSON but sent as empty strings in the
    // request body.
    draft.address = ZeltoOrganizationAddress();
    draft.address.city = " Puebla ";
    draft.address.country = "mx";
    return draft;
}

// Gives a missing body a text of its own, so it cannot be mistaken for an empty one and a mismatch
// prints clearly.
std::string bytes(const std::optional<QByteArray>& body)
{
    return body ? body->toStdString() : std::string("<none>");
}

TEST(OrganizationCommands, GoldenBytesOfEveryCommandAndItsRequest)
{
    // json is the command's own form; method, path and body describe the request it turns into.
    struct Row {
        const char* name;
        Command command;
        const char* json;
        const char* method;
        const char* path;
        const char* body;
    };
    const std::vector<Row> rows = {
        {"create branch", {Command::CreateBranch{branchDraft()}},
         R"({"createBranch":{"_0":{"name":" Sucursal / Norte ","phone":"55 1234","color":"#aa00FF","address":{"city":" Puebla ","country":"mx"}}}})",
         "POST", "/api/branches",
         R"({"name":"Sucursal / Norte","phone":"55 1234","color":"#aa00FF","address":{"street":"","city":"Puebla","state":"","postal_code":"","country":"MX"}})"},
        {"update branch", {Command::UpdateBranch{"branch-2", branchDraft()}},
         R"({"updateBranch":{"id":"branch-2","draft":{"name":" Sucursal / Norte ","phone":"55 1234","color":"#aa00FF","address":{"city":" Puebla ","country":"mx"}}}})",
         "PUT", "/api/branches/branch-2",
         R"({"name":"Sucursal / Norte","phone":"55 1234","color":"#aa00FF","address":{"street":"","city":"Puebla","state":"","postal_code":"","country":"MX"}})"},
        {"create register", {Command::CreateRegister{{" Caja 3 ", " C-3 ", "branch-1"}}},
         R"({"createRegister":{"_0":{"name":" Caja 3 ","code":" C-3 ","branchDocumentId":"branch-1"}}})", "POST",
         "/api/mobile/pos/registers", R"({"name":"Caja 3","code":"C-3","branchDocumentId":"branch-1"})"},
        {"invite sales", {Command::Invite{" Ana@Ejemplo.MX ", {Role::sales, {"branch-1"}, std::nullopt}}},
         R"({"invite":{"email":" Ana@Ejemplo.MX ","draft":{"role":"Ventas","branchIDs":["branch-1"]}}})", "POST",
         "/api/mobile/team/invite",
         R"({"role":"Ventas","posOperatorsOnly":true,"branchDocumentId":"branch-1","email":"ana@ejemplo.mx"})"},
        {"invite supervisor of one", {Command::Invite{"ana@ejemplo.mx", {Role::supervisor, {"branch-1"}, std::nullopt}}},
         R"({"invite":{"email":"ana@ejemplo.mx","draft":{"role":"Supervisor","branchIDs":["branch-1"]}}})", "POST",
         "/api/mobile/team/invite",
         R"({"role":"Supervisor","posOperatorsOnly":true,"branchDocumentIds":["branch-1"],"email":"ana@ejemplo.mx"})"},
        {"member permissions",
         {Command::UpdateMember{"m-1", "user-7", {Role::supervisor, {"b-2", "b-1"}, false}, false}},
         R"({"updateMember":{"id":"m-1","userID":"user-7","draft":{"role":"Supervisor","branchIDs":["b-2","b-1"],"suspended":false},"suspensionOnly":false}})",
         "PATCH", "/api/mobile/team/members/m-1",
         R"({"role":"Supervisor","posOperatorsOnly":true,"branchDocumentIds":["b-1","b-2"]})"},
        {"member suspension only", {Command::UpdateMember{"m-1", "user-7", {Role::sales, {}, true}, true}},
         R"({"updateMember":{"id":"m-1","userID":"user-7","draft":{"role":"Ventas","branchIDs":[],"suspended":true},"suspensionOnly":true}})",
         "PATCH", "/api/mobile/team/members/m-1", R"({"posOperatorsOnly":true,"suspended":true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compared as text, so the order of the keys counts as well as their values.
        EXPECT_EQ(writeJson(ZeltoOrganizationWire::toJson(row.command)), row.json);
        // The way back must give an equal command, spaces and letter case included.
        EXPECT_EQ(ZeltoOrganizationWire::commandFromJson(parseJson(row.json)), row.command);
        const Request request = row.command.request();
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.path, row.path);
        EXPECT_TRUE(request.query.isEmpty());
        EXPECT_EQ(bytes(request.body), row.body);

        // The settings allow-list lets every one through for an
        // administrator, an owner among them, and refuses it for a
        // supervisor.
        const ZeltoConnectedScope scope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
        const ZeltoSettingsRequest settings{request.path, request.method, request.query, request.body};
        EXPECT_NO_THROW(settings.validate(scope, "admin"));
        EXPECT_NO_THROW(settings.validate(scope, "owner"));
        // Reaching the line after validate means nothing was thrown, which is the failure here; a
        // refusal must carry code 403.
        try {
            settings.validate(scope, "supervisor");
            ADD_FAILURE() << "a supervisor may not";
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(error.code(), 403);
        }
    }
}

TEST(OrganizationCommands, ReadsAndTheirAllowList)
{
    const ZeltoConnectedScope scope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
    // The reads take the same route through the allow-list, this time with the Spanish spelling of
    // the role, which must be accepted too.
    for (const Request& read : {Request::branches(), Request::team(), Request::registers("branch-1")}) {
        EXPECT_EQ(read.method, "GET");
        EXPECT_FALSE(read.body);
        const ZeltoSettingsRequest settings{read.path, read.method, read.query, read.body};
        EXPECT_NO_THROW(settings.validate(scope, "administrador")) << read.path.toStdString();
    }
    const Request registers = Request::registers("branch-1");
    EXPECT_EQ(registers.path, "/api/mobile/pos/registers");
    // The registers are asked for by branch, with a flag that marks the request as an
    // administrative one.
    EXPECT_EQ(registers.query, (ZeltoConnectedQuery{{"branch", QStringLiteral("branch-1")},
                                                    {"administration", QStringLiteral("1")}}));
    EXPECT_EQ(Request::team().path, "/api/mobile/team");
    EXPECT_EQ(Request::branches().path, "/api/branches");
}

TEST(OrganizationCommands, RefusalsAndDecodingFaults)
{
    // Nullopt means the request was built; another type of exception would escape and fail the
    // test.
    const auto refusal = [](const std::function<void()>& build) -> std::optional<Case> {
        try {
            build();
            return std::nullopt;
        } catch (const ZeltoOrganizationAdminError& error) {
            return error.kind();
        }
    };
    // Both the draft and the ID are bad in the first check, and the fields are reported first.
    // With a good draft the same ID is refused as scope, which fixes the order of the two checks.
    ZeltoOrganizationBranchDraft bad;
    bad.name = "A";
    EXPECT_EQ(refusal([&] { Request::branchChange(bad, QStringLiteral("a/b")); }), Case::invalidFields);
    EXPECT_EQ(refusal([&] { Request::branchChange(branchDraft(), QStringLiteral("a/b")); }), Case::scope);
    // IDs with a space or a slash are refused. The member ID becomes part of the path, where "m/1"
    // would read as two segments.
    EXPECT_EQ(refusal([] { Request::registers("branch 1"); }), Case::scope);
    EXPECT_EQ(refusal([] { Request::memberChange("m/1", {Role::sales, {}, std::nullopt}, false); }), Case::scope);
    // A change of suspension alone needs a value for suspended; without one there is nothing to
    // send.
    EXPECT_EQ(refusal([] { Request::memberChange("m-1", {Role::sales, {}, std::nullopt}, true); }),
              Case::invalidFields);
    // The domain has no dot; the same address ending in .mx is accepted in the table above.
    EXPECT_EQ(refusal([] { Request::invite("ana@ejemplo", {Role::sales, {"b-1"}, std::nullopt}); }),
              Case::invalidFields);

    // No command at all, and two known commands at once: both break the rule of exactly one and
    // give the same message.
    for (const char* json : {R"({})", R"({"createRegister":{"_0":{"name":"a","code":"","branchDocumentId":"b"}},"invite":{}})"}) {
        try {
            ZeltoOrganizationWire::commandFromJson(parseJson(json));
            ADD_FAILURE() << json;
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // An unknown key beside a known one is ignored, so the rule counts just the command names it
    // recognises.
    const auto extra = ZeltoOrganizationWire::commandFromJson(
        parseJson(R"({"createRegister":{"_0":{"name":"a","code":"","branchDocumentId":"b"}},"other":1})"));
    EXPECT_TRUE(std::holds_alternative<Command::CreateRegister>(extra.change));
    // Role names are matched exactly: "Ventas" decodes in the table above, "ventas" does not.
    EXPECT_THROW(ZeltoOrganizationWire::commandFromJson(
                     parseJson(R"({"invite":{"email":"a","draft":{"role":"ventas","branchIDs":[]}}})")),
                 JsonError);
}

}  // namespace
