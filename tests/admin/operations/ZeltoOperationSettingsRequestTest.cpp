/*
 * Checks how requests to the configuration, onboarding and terminal routes are translated and who
 * may send them. parameters() takes the current scope and gives the method, path, query and body;
 * validate() then tests that result against a role. A company-wide request for a section that has
 * none, or a refused draft, already throws in parameters(), so there is nothing left to validate
 * or send.
 */
#include <gtest/gtest.h>

#include "OperationSettingsSamples.h"
#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoOperationSettingsRequest.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Request = ZeltoOperationSettingsRequest;
using Section = ZeltoOperationSettingsSection;
using Provider = ZeltoConnectedTerminalProvider;
using Value = ZeltoOperationSettingsValue;
using OwnQuery = ZeltoConnectedQuery;

// Every request, its settings request, and whether the allow-list lets an
// administrator and an owner send it.
TEST(ZeltoOperationSettingsRequestTest, EveryRequestMapsToItsSettingsRequestAndPassesTheAllowList)
{
    ZeltoTerminalAdminAssignmentsDraft assignments;
    assignments.sharedTerminalKeys = {"clip:A1"};
    ZeltoTerminalAdminProviderDraft point;
    // The blanks are there to be trimmed: the expected body carries the token as tok.
    point.accessToken = " tok ";
    // The tenant routes name the branch in the query, with the id from the scope. The
    // configuration routes have a query just for company-wide requests, where the branch is given
    // as all.
    const OwnQuery branch{{"branch", QString("branch-1")}};
    const OwnQuery all{{"branch", QString("all")}};
    struct Case {
        const char* name;
        Request request;
        const char* method;
        const char* path;
        OwnQuery query;
        // Unset for a request without a body, which is not the same as an empty body.
        std::optional<QByteArray> body;
        bool administrators;  // only the administrators, owners among them, may send it
    };
    // The configuration body is written with sorted keys and without trailing zeros: b is listed
    // after enabled with 1.50 and comes out first as 1.5. The terminal bodies keep a fixed member
    // order instead, with the revision first in one and the access token last in the other. The
    // onboarding rows, the review included, are open to a supervisor.
    const Case cases[] = {
        {"branch read of cash", {Request::Configuration{Section::cash, false}}, "GET", "/api/mobile/pos/configuration/cash", {}, {}, true},
        {"global read of cash", {Request::Configuration{Section::cash, true}}, "GET", "/api/mobile/pos/configuration/cash", all, {}, true},
        {"card read", {Request::Configuration{Section::card, false}}, "GET", "/api/mobile/pos/configuration/card-provider", {}, {}, true},
        {"global save of discounts",
         {Request::SaveConfiguration{Section::discounts, true, {{"enabled", Value::boolean(true)}, {"b", Value::number(*ZeltoDecimal::parse("1.50"))}}}},
         "PUT", "/api/mobile/pos/configuration/discounts", all, QByteArray(R"({"b":1.5,"enabled":true})"), true},
        {"review of payments", {Request::ReviewOnboarding{ZeltoOperationOnboardingStep::payments}}, "PATCH",
         "/api/mobile/pos/onboarding", {}, QByteArray(R"({"action":"review_step","step":"payments"})"), false},
        {"onboarding", {Request::Onboarding{}}, "GET", "/api/mobile/pos/onboarding", {}, {}, false},
        {"assignments", {Request::Assignments{}}, "GET", "/api/tenant/terminal-assignments", branch, {}, true},
        {"assignment save", {Request::SaveAssignments{"r7", assignments}}, "PUT", "/api/tenant/terminal-assignments", branch,
         QByteArray(R"({"revision":"r7","sharedTerminalKeys":["clip:A1"],"userAssignments":{},"pointTerminals":[]})"), true},
        {"Clip read", {Request::Provider{Provider::clip}}, "GET", "/api/tenant/clip-settings", branch, {}, true},
        {"Point read", {Request::Provider{Provider::mercadoPago}}, "GET", "/api/tenant/mercado-pago-point-settings", branch, {}, true},
        {"Point save", {Request::SaveProvider{Provider::mercadoPago, point}}, "PUT", "/api/tenant/mercado-pago-point-settings", branch,
         QByteArray(R"({"enabled":false,"userId":"","storeId":"","posId":"","terminalId":"","terminalLabel":"","printOnTerminal":"no_ticket","accessToken":"tok"})"),
         true},
    };
    const auto scope = OperationSettingsSamples::scope();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoSettingsRequest made = c.request.parameters(scope);
        EXPECT_EQ(made.method, c.method);
        EXPECT_EQ(made.path, c.path);
        EXPECT_EQ(made.query, c.query);
        EXPECT_EQ(made.body, c.body);
        // Blanks and letter case in the role do not matter, and the Spanish and English names of
        // the owner are both accepted.
        EXPECT_NO_THROW(made.validate(scope, QStringLiteral(" Administrador\n")));
        EXPECT_NO_THROW(made.validate(scope, QStringLiteral("propietario")));
        EXPECT_NO_THROW(made.validate(scope, QStringLiteral("Owner")));
        if (c.administrators) {
            try {
                made.validate(scope, QStringLiteral("supervisor"));
                ADD_FAILURE() << "a supervisor sent an administrator's request";
            } catch (const ZeltoConnectedError& e) {
                // The local check answers with 403, the HTTP status for a forbidden request, so
                // the caller can treat both alike.
                EXPECT_EQ(e, ZeltoConnectedError::status(403));
            }
        } else {
            EXPECT_NO_THROW(made.validate(scope, QStringLiteral("supervisor")));
        }
    }
}

TEST(ZeltoOperationSettingsRequestTest, CompanyWideRequestsExistOnlyForCashAndDiscountsAndRefusedDraftsBuildNothing)
{
    const auto scope = OperationSettingsSamples::scope();
    for (const Section section : {Section::card, Section::transfers, Section::quotes, Section::preferences}) {
        SCOPED_TRACE(ZeltoOperationSettingsSections::rawValue(section).toStdString());
        // Reading and saving are both tried, because company-wide use is barred for both. The
        // throw is expected from parameters(), before a role comes into play.
        for (const Request& request : {Request{Request::Configuration{section, true}}, Request{Request::SaveConfiguration{section, true, {}}}}) {
            try {
                request.parameters(scope);
                ADD_FAILURE();
            } catch (const ZeltoOperationSettingsError& e) {
                EXPECT_EQ(e, ZeltoOperationSettingsError::invalidResponse());
            }
        }
    }
    ZeltoTerminalAdminAssignmentsDraft broken;
    // The key clip:A1 passed above; visa:1 has the same form with another prefix and is refused.
    broken.sharedTerminalKeys = {"visa:1"};
    try {
        Request{Request::SaveAssignments{"r1", broken}}.parameters(scope);
        ADD_FAILURE();
    } catch (const ZeltoOperationSettingsError& e) {
        EXPECT_EQ(e.description(), "Revisa las asignaciones de terminales.");
    }
}

}  // namespace
