/*
 * Checks which settings requests pass for a given role and scope, and how a target string is split
 * into a request. The first test runs a table of requests through `verdict`, which turns the
 * exception `validate` throws into its message, so passing and refusal are compared as plain
 * strings. The second test calls `fromTarget` alone and never validates what it returns. The tests
 * share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "admin/ZeltoSettingsRequest.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

// The branch and register that the rows are measured against. A claim whose body names reg-1
// passes and one naming reg-2 is refused. A query for branch-7 is refused on the registers, unless
// it also carries administration=1. The word "all" in place of a branch passes for reading the
// cash settings and the categories, but not for the quote settings or for creating a category.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

// "" when the request passes, else the message of its refusal.
QString verdict(const ZeltoSettingsRequest& request, const QString& role, const ZeltoConnectedScope& scope = kScope)
{
    // Only this error type counts as a refusal. An exception of another type leaves the helper and
    // fails the test instead of being taken for a verdict.
    try {
        request.validate(scope, role);
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    }
    // Qt compares a null string equal to an empty one, so this matches the rows that expect "".
    return {};
}

// A path is allowed per method, not as a whole: the product list takes a POST but refuses a GET,
// even from an admin, while a single product can be read by a supervisor. A new route needs rows
// for the methods it takes and for those it must refuse.
TEST(ZeltoSettingsRequest, AllowList)
{
    // The answer when the request itself is not acceptable, as opposed to the next one, for a role
    // without access. When both apply, the missing access is reported: the invitation with
    // posOperatorsOnly false is refused to an admin with this message, but to a supervisor with
    // the other.
    const QString refused = "Quembino no confirmó la empresa y la sucursal seleccionadas.";
    const QString forbidden = "Tu cuenta no tiene acceso a esta operación.";
    const QByteArray body = "{}";
    const ZeltoConnectedQuery none;
    struct Case {
        const char* name;
        // Path, method, query and body, in that order. No body and an empty body are different
        // things: the GET of the branches passes with std::nullopt and is refused with an empty
        // QByteArray.
        ZeltoSettingsRequest request;
        // Handed over as written, with its spaces, capitals and accents: " Propietário " must
        // count as an owner and " Admin " as an admin.
        const char* role;
        // The whole message is compared, so a row also fails when its request is refused for the
        // wrong one of the two reasons.
        QString expected;
    };
    // Limits are tested on both sides where a row can pass: a search of 150 characters passes and
    // 151 is refused, page 1000 of size 200 passes, and pages 0 and 1001 and size 201 are refused.
    // The path segment of 201 bytes, the body of 8,400,001 and the orders page size of 51 have
    // only the refused side. Move both rows of a pair when a limit changes.
    const Case cases[] = {
        {"branches", {"/api/branches", "GET", none, std::nullopt}, "admin", ""},
        {"branches with a trailing slash", {"/api/branches/", "GET", none, std::nullopt}, "admin", refused},
        {"an empty segment", {"/api//branches", "GET", none, std::nullopt}, "admin", refused},
        {"no leading slash", {"api/branches", "GET", none, std::nullopt}, "admin", refused},
        {"a dot segment", {"/api/branches/..", "PUT", none, body}, "admin", refused},
        {"a segment of 201 bytes", {"/api/branches/" + QString(201, 'a'), "PUT", none, body}, "admin", refused},
        {"six query items", {"/api/crm/customers", "GET", {{"branch", "branch-1"}, {"q", "a"}, {"page", "1"}, {"pageSize", "2"}, {"branch", "x"}, {"q", "b"}}, std::nullopt}, "admin", refused},
        {"a name twice", {"/api/crm/customers", "GET", {{"q", "a"}, {"q", "b"}}, std::nullopt}, "admin", refused},
        {"GET with an empty body", {"/api/branches", "GET", none, QByteArray()}, "admin", refused},
        {"POST without body", {"/api/mobile/pos/products", "POST", {{"branch", "branch-1"}}, std::nullopt}, "admin", refused},
        {"POST of 8,400,001 bytes", {"/api/mobile/pos/products", "POST", none, QByteArray(8'400'001, ' ')}, "admin", refused},
        {"GET of the products", {"/api/mobile/pos/products", "GET", none, std::nullopt}, "admin", refused},
        {"GET of the tax batch", {"/api/mobile/pos/products/tax-treatment-batch", "GET", none, std::nullopt}, "admin", refused},
        {"one product", {"/api/mobile/pos/products/prod-1", "GET", {{"branch", "branch-1"}}, std::nullopt}, "supervisor", ""},
        {"an owner's terminal assignments", {"/api/tenant/terminal-assignments", "PUT", none, body}, "owner", ""},
        {"an owner's Clip settings", {"/api/tenant/clip-settings", "GET", none, std::nullopt}, "owner", ""},
        {"an owner's branches", {"/api/branches", "GET", none, std::nullopt}, "propietario", ""},
        {"an owner's logo", {"/api/tenant/branding/logo", "GET", none, std::nullopt}, " Propietário ", ""},
        {"a supervisor's Clip settings", {"/api/tenant/clip-settings", "GET", none, std::nullopt}, "supervisor", forbidden},
        {"a supervisor's branches", {"/api/branches", "GET", none, std::nullopt}, "gerente", forbidden},
        {"a cashier's logo", {"/api/tenant/branding/logo", "GET", none, std::nullopt}, "cajero", forbidden},
        {"a capitalised admin", {"/api/tenant/branding/logo", "GET", none, std::nullopt}, " Admin ", ""},
        {"a cashier creates a customer", {"/api/crm/customers", "POST", none, body}, "cajero", ""},
        {"a cashier edits a customer", {"/api/crm/customers/cus-1", "PUT", none, body}, "cajera", ""},
        {"a cashier creates an article", {"/api/mobile/pos/products", "POST", none, body}, "cajero", forbidden},
        {"a supervisor edits an article", {"/api/mobile/pos/products/prod-1", "PUT", none, body}, "supervisor", ""},
        {"a supervisor deletes an article", {"/api/mobile/pos/products/prod-1", "DELETE", none, std::nullopt}, "supervisor", forbidden},
        {"anyone lists imported records", {"/api/mobile/zelto/imported-records", "GET", {{"branch", "branch-1"}, {"type", "held_order"}}, std::nullopt}, "", ""},
        {"anyone claims one", {"/api/mobile/zelto/imported-records/rec-1/claim", "POST", none, R"({"branchDocumentId":"branch-1","registerDocumentId":"reg-1"})"}, "", ""},
        {"a claim with another register", {"/api/mobile/zelto/imported-records/rec-1/claim", "POST", none, R"({"branchDocumentId":"branch-1","registerDocumentId":"reg-2"})"}, "", refused},
        {"a claim with an extra key", {"/api/mobile/zelto/imported-records/rec-1/claim", "POST", none, R"({"branchDocumentId":"branch-1","registerDocumentId":"reg-1","x":"y"})"}, "", refused},
        {"a claim with a query", {"/api/mobile/zelto/imported-records/rec-1/claim", "POST", {{"branch", "branch-1"}}, R"({"branchDocumentId":"branch-1","registerDocumentId":"reg-1"})"}, "", refused},
        {"a cashier's archive", {"/api/mobile/zelto/imported-records/rec-1/archive", "GET", {{"branch", "branch-1"}, {"register", "reg-1"}}, std::nullopt}, "cajero", forbidden},
        {"an owner's archive", {"/api/mobile/zelto/imported-records/rec-1/archive", "GET", {{"branch", "branch-1"}, {"register", "reg-1"}}, std::nullopt}, "owner", ""},
        {"an archive with a type", {"/api/mobile/zelto/imported-records/rec-1/archive", "GET", {{"branch", "branch-1"}, {"register", "reg-1"}, {"type", "audit"}}, std::nullopt}, "owner", refused},
        {"all branches of the cash settings", {"/api/mobile/pos/configuration/cash", "GET", {{"branch", "all"}}, std::nullopt}, "owner", ""},
        {"all branches of the quote settings", {"/api/mobile/pos/configuration/quotes", "GET", {{"branch", "all"}}, std::nullopt}, "owner", refused},
        {"all branches of the categories", {"/api/mobile/pos/categories", "GET", {{"branch", "all"}}, std::nullopt}, "owner", ""},
        {"all branches in a new category", {"/api/mobile/pos/categories", "POST", {{"branch", "all"}}, body}, "owner", refused},
        {"registers of another branch to administer", {"/api/mobile/pos/registers", "GET", {{"branch", "branch-7"}, {"administration", "1"}}, std::nullopt}, "admin", ""},
        {"registers of all branches to administer", {"/api/mobile/pos/registers", "GET", {{"branch", "all"}, {"administration", "1"}}, std::nullopt}, "admin", refused},
        {"registers of another branch", {"/api/mobile/pos/registers", "GET", {{"branch", "branch-7"}}, std::nullopt}, "admin", refused},
        {"page 1000 of 200", {"/api/crm/customers", "GET", {{"page", "1000"}, {"pageSize", "200"}}, std::nullopt}, "", ""},
        {"page 0", {"/api/crm/customers", "GET", {{"page", "0"}}, std::nullopt}, "", refused},
        {"page 1001", {"/api/crm/customers", "GET", {{"page", "1001"}}, std::nullopt}, "", refused},
        {"page size 201", {"/api/crm/customers", "GET", {{"pageSize", "201"}}, std::nullopt}, "", refused},
        {"orders page size 51", {"/api/crm/customers/cus-1", "GET", {{"ordersPageSize", "51"}}, std::nullopt}, "", refused},
        {"a page that is no number", {"/api/crm/customers", "GET", {{"page", "uno"}}, std::nullopt}, "", refused},
        {"a search of 150", {"/api/crm/customers", "GET", {{"q", QString(150, 'a')}}, std::nullopt}, "", ""},
        {"a search of 151", {"/api/crm/customers", "GET", {{"q", QString(151, 'a')}}, std::nullopt}, "", refused},
        {"a search on one customer", {"/api/crm/customers/cus-1", "GET", {{"q", "a"}}, std::nullopt}, "", refused},
        {"a request id that is no UUID", {"/api/mobile/pos/stock/movements", "GET", {{"requestId", "abc"}}, std::nullopt}, "owner", refused},
        {"a request id on a movement", {"/api/mobile/pos/stock/movements", "POST", {{"requestId", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}}, body}, "owner", refused},
        {"an invitation for more than operators", {"/api/mobile/team/invite", "POST", none, R"({"posOperatorsOnly":false})"}, "admin", refused},
        {"an invitation by a supervisor", {"/api/mobile/team/invite", "POST", none, R"({"posOperatorsOnly":false})"}, "supervisor", forbidden},
        {"an invitation of operators", {"/api/mobile/team/invite", "POST", none, R"({"posOperatorsOnly":true})"}, "admin", ""},
        {"a lower-case method", {"/api/branches", "get", none, std::nullopt}, "admin", refused},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; without it, every failure would point at the same
        // line of the loop.
        SCOPED_TRACE(c.name);
        // Read as UTF-8 because one role has an accented letter, which takes two bytes there.
        // EXPECT lets the loop go on, so one run shows every failing row.
        EXPECT_EQ(verdict(c.request, QString::fromUtf8(c.role)), c.expected);
    }
    // The same request and role as the first row of the table, which passes: only the absent
    // register can cause this refusal.
    EXPECT_EQ(verdict({"/api/branches", "GET", none, std::nullopt}, "admin", {"tenant-1", "tdoc-1", "branch-1", std::nullopt}), refused)
        << "a scope without register refuses everything";
}

}  // namespace

TEST(ZeltoSettingsRequestTargetTest, OnlyPlainRelativeTargetsBecomeRequests)
{
    const ZeltoSettingsRequest rates =
        ZeltoSettingsRequest::fromTarget(QStringLiteral("/api/mobile/tax/management/rates/rate-1"), QStringLiteral("PUT"),
                                         QByteArray("{}"));
    EXPECT_EQ(rates.path, "/api/mobile/tax/management/rates/rate-1");
    EXPECT_EQ(rates.method, "PUT");
    EXPECT_EQ(rates.body, QByteArray("{}"));
    // Called without a body, which a GET leaves out. The target is cut at the question mark, and
    // the query at each ampersand.
    const ZeltoSettingsRequest queried =
        ZeltoSettingsRequest::fromTarget(QStringLiteral("/api/x?scope=pending&all"), QStringLiteral("GET"));
    EXPECT_EQ(queried.path, "/api/x");
    // A name without an equals sign is kept with no value at all, which is not the same as an
    // empty one.
    EXPECT_EQ(queried.query, (ZeltoConnectedQuery{{"scope", QString("pending")}, {"all", std::nullopt}}));
    // Each target breaks one rule: a scheme with a host, a host after two slashes, a fragment, an
    // encoded slash that would decode into a further path segment, a missing leading slash, and a
    // backslash (a single one, once the literal is read).
    for (const char* target : {"https://evil.example/api/mobile/tax/management", "//evil.example/api",
                               "/api/mobile/tax/management#x", "/api/mobile/tax/management/rates/a%2Fb",
                               "api/mobile/tax/management", "/api\\mobile"}) {
        SCOPED_TRACE(target);
        // A malformed target throws a standard exception rather than returning a request for
        // `validate` to refuse, so callers have to handle it at this step.
        EXPECT_THROW(ZeltoSettingsRequest::fromTarget(QString::fromLatin1(target), QStringLiteral("GET")),
                     std::invalid_argument);
    }
}
