/*
 * Checks a request for the web service against a fixed list of what may be sent. fromTarget() only
 * cuts a target string into path and query; validate() does the judging. It checks scope, query
 * and body shape first, then has classify() find the row for path and method, validQuery() test
 * each query item against the path and the scope, and allowed() compare the row's roles with the
 * operator's. Team, claim and archive requests pass one more test of their body or query names. A
 * new route needs a row in classify() and, if it takes query items, a condition in validQuery().
 */
#include "admin/ZeltoSettingsRequest.h"

#include <stdexcept>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "platform/JsonValue.h"

namespace {

using Error = ZeltoConnectedError;

// Who may send a request of one row of the list (ZeltoConnectedRole's
// families: owners are administrators).
enum class Roles { any, administrator, managers, registerStaff };

// Travels in an optional: an empty one means the request is not on the list at all, while
// Roles::any means it is listed and open to every role.
struct Rule {
    Roles roles;
};

const QSet<QString> kConfiguration{"card-provider", "transfers", "cash", "discounts", "quotes", "preferences"};
const QSet<QString> kTaxResources{"categories", "zones", "rates", "rules"};
const QString kImported = QStringLiteral("/api/mobile/zelto/imported-records");
const QString kCategories = QStringLiteral("/api/mobile/pos/categories");
const QString kSubcategories = QStringLiteral("/api/mobile/pos/subcategories");
const QString kProducts = QStringLiteral("/api/mobile/pos/products");
const QString kCustomers = QStringLiteral("/api/crm/customers");
const QString kRegisters = QStringLiteral("/api/mobile/pos/registers");
const QString kMovements = QStringLiteral("/api/mobile/pos/stock/movements");

// Managers are those canAuthorize() accepts; registerStaff widens that by the roles that sell. A
// value outside the enumerators falls through to false, so it is denied.
bool allowed(Roles roles, const QString& role)
{
    switch (roles) {
    case Roles::any:
        return true;
    case Roles::administrator:
        return ZeltoConnectedRole::isAdministrator(role);
    case Roles::managers:
        return ZeltoConnectedRole::canAuthorize(role);
    case Roles::registerStaff:
        return ZeltoConnectedRole::canAuthorize(role) || ZeltoConnectedRole::sells(role);
    }
    return false;
}

// The row of the allow-list a request belongs to, by path and method.
std::optional<Rule> classify(const QString& path, const QString& method)
{
    // The leading slash gives an empty first piece: "/api/branches" splits into "", "api" and
    // "branches". A path without that slash is refused here.
    const QStringList pieces = path.split(QLatin1Char('/'));
    if (pieces.size() < 2 || !pieces.first().isEmpty())
        return std::nullopt;
    // Every piece after the first must pass as an ID, fixed words included, so the rules below can
    // match an ID's position by segment count alone.
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (!ZeltoConnectedServiceID::validID(pieces.at(i)))
            return std::nullopt;
    const auto is = [&method](std::initializer_list<const char*> methods) {
        return std::any_of(methods.begin(), methods.end(), [&](const char* m) { return method == QLatin1String(m); });
    };

    struct Exact {
        const char* path;
        std::initializer_list<const char*> methods;
        Roles roles;
        // A matching path with another method ends the search.
        bool closed = false;
    };
    // Whole paths, tried before the rules by segment. One path may have several rows when its
    // methods differ in roles: a POST to "/api/crm/customers" fails the GET row, goes on and
    // matches the next one.
    static const Exact exact[] = {
        {"/api/mobile/pos/onboarding", {"GET", "PATCH"}, Roles::any},
        {"/api/branches", {"GET", "POST"}, Roles::administrator},
        {"/api/mobile/pos/registers", {"GET", "POST"}, Roles::administrator},
        {"/api/mobile/team", {"GET"}, Roles::administrator},
        {"/api/mobile/team/invite", {"POST"}, Roles::administrator},
        {"/api/mobile/tax/management", {"GET"}, Roles::administrator},
        {"/api/mobile/zelto/imported-records", {"GET"}, Roles::any},
        {"/api/tenant/terminal-assignments", {"GET", "PUT"}, Roles::administrator},
        {"/api/tenant/clip-settings", {"GET", "PUT"}, Roles::administrator, true},
        {"/api/tenant/mercado-pago-point-settings", {"GET", "PUT"}, Roles::administrator, true},
        {"/api/tenant/branding/logo", {"GET", "PUT"}, Roles::administrator},
        {"/api/tenant/branding/preview", {"GET"}, Roles::administrator},
        {"/api/mobile/pos/products", {"POST"}, Roles::managers},
        {"/api/mobile/pos/products/tax-treatment-batch", {"POST"}, Roles::administrator, true},
        {"/api/mobile/tax/categories", {"GET"}, Roles::managers},
        {"/api/mobile/pos/stock/movements", {"GET", "POST"}, Roles::managers},
        {"/api/crm/customers", {"GET"}, Roles::any},
        {"/api/crm/customers", {"POST"}, Roles::registerStaff},
    };
    for (const auto& row : exact) {
        if (path != QLatin1String(row.path))
            continue;
        if (std::any_of(row.methods.begin(), row.methods.end(), [&](const char* m) { return method == QLatin1String(m); }))
            return Rule{row.roles};
        // Without this, GET on "/api/mobile/pos/products/tax-treatment-batch" would go on to the
        // five-segment product rule, which would take "tax-treatment-batch" for a product's ID and
        // let managers through.
        if (row.closed)
            return std::nullopt;
    }

    // Leaves out the empty first piece, so "/api/branches/7" has 3 segments and at(2) is "7".
    const qsizetype segments = pieces.size() - 1;
    const auto at = [&pieces](qsizetype segment) { return pieces.at(segment + 1); };
    // Compares only the leading segments and does no bounds check of its own. Test segments first,
    // as each rule below does, or at() may read past the end of the list.
    const auto prefix = [&](std::initializer_list<const char*> words) {
        qsizetype i = 0;
        for (const char* word : words)
            if (at(i++) != QLatin1String(word))
                return false;
        return true;
    };
    if (segments == 3 && prefix({"api", "branches"}) && is({"PUT"}))
        return Rule{Roles::administrator};
    // A method that matches neither case is not refused here; it runs on through the remaining
    // rules and ends at the final nullopt.
    if (segments == 4 && prefix({"api", "crm", "customers"})) {
        if (is({"GET"}))
            return Rule{Roles::any};
        if (is({"PUT"}))
            return Rule{Roles::registerStaff};
    }
    if (segments == 5) {
        if (prefix({"api", "mobile", "team", "members"}) && is({"PATCH"}))
            return Rule{Roles::administrator};
        if (prefix({"api", "mobile", "pos", "configuration"}) && kConfiguration.contains(at(4)) && is({"GET", "PUT"}))
            return Rule{Roles::administrator};
        // Managers may read and change a product, but deleting one takes an administrator, so the
        // two cases must stay apart.
        if (prefix({"api", "mobile", "pos", "products"})) {
            if (is({"GET", "PUT"}))
                return Rule{Roles::managers};
            if (is({"DELETE"}))
                return Rule{Roles::administrator};
        }
        if (prefix({"api", "crm", "customers"}) && at(4) == QLatin1String("quotes") && is({"GET"}))
            return Rule{Roles::any};
        // POST here addresses a whole collection, as in ".../management/rates". "settings" and
        // "treatments" are accepted only in this form; the six-segment rule with PUT and DELETE
        // covers just kTaxResources.
        if (prefix({"api", "mobile", "tax", "management"})
            && (kTaxResources.contains(at(4)) || at(4) == QLatin1String("settings") || at(4) == QLatin1String("treatments"))
            && is({"POST"}))
            return Rule{Roles::administrator};
    }
    if (segments == 6) {
        // Segment 4 is the record's ID and segment 5 the action. Any role may claim, since
        // validate() also ties the claim's body to the scope's branch and register.
        if (prefix({"api", "mobile", "zelto", "imported-records"})) {
            if (at(5) == QLatin1String("claim") && is({"POST"}))
                return Rule{Roles::any};
            if (at(5) == QLatin1String("archive") && is({"GET"}))
                return Rule{Roles::administrator};
        }
        if (prefix({"api", "mobile", "tax", "management"}) && kTaxResources.contains(at(4)) && is({"PUT", "DELETE"}))
            return Rule{Roles::administrator};
    }
    if ((path == kCategories || path == kSubcategories) && is({"GET", "POST"}))
        return Rule{Roles::administrator};
    // Single categories and subcategories, such as "/api/mobile/pos/categories/12"; the
    // collections are matched just above.
    if (segments == 5 && prefix({"api", "mobile", "pos"})
        && (at(3) == QLatin1String("categories") || at(3) == QLatin1String("subcategories")) && is({"GET", "PUT", "DELETE"}))
        return Rule{Roles::administrator};
    return std::nullopt;
}

// Both bounds are inclusive. A sign and leading zeros are accepted, so "+5" and "005" both count
// as 5.
bool integerWithin(const QString& text, qint64 lowest, qint64 highest)
{
    // The pattern covers the whole text because toLongLong() alone would tolerate surrounding
    // white space. Digits too many for 64 bits pass the pattern but leave ok false, so they are
    // refused too.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= lowest && value <= highest;
}

// Expects a path classify() has already accepted: the prefix tests here are looser than the list.
// An empty query passes, and one bad item refuses the whole request.
bool validQuery(const ZeltoSettingsRequest& request, const ZeltoConnectedScope& scope)
{
    const QString& path = request.path;
    const bool get = request.method == QLatin1String("GET");
    const bool categoryPath = path.startsWith(kCategories) || path.startsWith(kSubcategories);
    // A claim path is left out on purpose of the result: it matches neither form, so no query item
    // is accepted on it.
    const bool importedPath = path == kImported
        || (path.startsWith(kImported + QLatin1Char('/')) && path.endsWith(QLatin1String("/archive")));
    const bool productPath = path == kProducts || path.startsWith(kProducts + QLatin1Char('/'));
    const bool customerPath = path == kCustomers || path.startsWith(kCustomers + QLatin1Char('/'));
    const bool branchScoped = categoryPath || importedPath || productPath || customerPath || path == kMovements
        || path == kRegisters || path.startsWith(QLatin1String("/api/mobile/pos/configuration/"))
        || path == QLatin1String("/api/tenant/terminal-assignments") || path == QLatin1String("/api/tenant/clip-settings")
        || path == QLatin1String("/api/tenant/mercado-pago-point-settings");
    // Worked out before the loop because the branch item depends on it and may come first in the
    // query.
    const bool administration = std::any_of(request.query.begin(), request.query.end(), [](const auto& item) {
        return item.first == QLatin1String("administration") && item.second == QLatin1String("1");
    });

    for (const auto& [name, optionalValue] : request.query) {
        // An item without an equals sign has no value and is refused; "q=" has an empty one and
        // goes on to its own test.
        if (!optionalValue)
            return false;
        const QString& value = *optionalValue;
        bool passes = false;
        if (name == QLatin1String("branch")) {
            // "all" is good for reading categories, and for both reading and writing the cash and
            // discounts configuration. Elsewhere the branch must be the scope's own.
            const bool all = value == QLatin1String("all")
                && (path == QLatin1String("/api/mobile/pos/configuration/cash")
                    || path == QLatin1String("/api/mobile/pos/configuration/discounts") || (categoryPath && get));
            // Only the register list read with administration=1 may name a branch other than the
            // scope's. "all" is shut out explicitly, as it could otherwise pass for an ID.
            const bool anyBranch = get && path == kRegisters && administration && value != QLatin1String("all")
                && ZeltoConnectedServiceID::validID(value);
            passes = branchScoped && (value == scope.branchID || all || anyBranch);
        } else if (name == QLatin1String("administration")) {
            passes = path == kRegisters && get && value == QLatin1String("1");
        } else if (name == QLatin1String("page")) {
            passes = (categoryPath || importedPath || customerPath) && get && integerWithin(value, 1, 1000);
        } else if (name == QLatin1String("pageSize")) {
            passes = (categoryPath || importedPath || customerPath) && get && integerWithin(value, 1, 200);
        } else if (name == QLatin1String("ordersPage")) {
            passes = customerPath && get && integerWithin(value, 1, 1000);
        } else if (name == QLatin1String("ordersPageSize")) {
            passes = customerPath && get && integerWithin(value, 1, 50);
        } else if (name == QLatin1String("q")) {
            passes = path == kCustomers && get && value.size() <= 150;
        } else if (name == QLatin1String("requestId")) {
            // QUuid also reads the 38-character form in braces, so the size keeps it to the plain
            // one. The nil UUID is refused, being null.
            passes = path == kMovements && get && value.size() == 36 && !QUuid::fromString(value).isNull();
        } else if (name == QLatin1String("register")) {
            passes = importedPath && scope.registerID && value == *scope.registerID;
        } else if (name == QLatin1String("type")) {
            static const QSet<QString> types{"held_order",   "current_order", "configuration",
                                             "audit",        "cash_control",  "inventory_adjustments"};
            passes = importedPath && types.contains(value);
        } else if (name == QLatin1String("includeProducts")) {
            passes = path == kCategories && get && value == QLatin1String("0");
        } else if (name == QLatin1String("categoryDocumentId")) {
            passes = path == kSubcategories && get && ZeltoConnectedServiceID::validID(value);
        }
        // An unknown name matches no case above, leaves passes false and ends here.
        if (!passes)
            return false;
    }
    return true;
}

// A missing body, malformed JSON and JSON that is not an object all give nullopt, so callers need
// a single test.
std::optional<JsonValue> jsonObject(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    try {
        JsonValue json = parseJson(*body);
        if (json.isObject())
            return json;
    } catch (const JsonError&) {
    }
    return std::nullopt;
}

}  // namespace

void ZeltoSettingsRequest::validate(const ZeltoConnectedScope& scope, const QString& role) const
{
    // The claim check below and the "register" item compare with the scope's register, so a scope
    // without one is refused first.
    if (!scope.registerID)
        throw Error::invalidScope();
    QSet<QString> names;
    for (const auto& item : query)
        names.insert(item.first);
    // A repeated name makes the set smaller than the list: "branch=a&branch=b" gives 1 name for 2
    // items and is refused.
    if (query.size() > 5 || names.size() != query.size())
        throw Error::invalidScope();
    if (body && (body->isEmpty() || body->size() > 8'400'000))
        throw Error::invalidScope();
    const bool bodiless = method == QLatin1String("GET") || method == QLatin1String("DELETE");
    // Equality means a mismatch: a GET or DELETE with a body gives true on both sides, any other
    // method without one gives false on both.
    if (bodiless == body.has_value())
        throw Error::invalidScope();
    // classify() runs first so that validQuery() sees listed paths only. The role is judged last:
    // an unlisted request gets the same error whatever the role, and 403 is kept for listed ones.
    const auto rule = classify(path, method);
    if (!rule || !validQuery(*this, scope))
        throw Error::invalidScope();
    if (!allowed(rule->roles, role))
        throw Error::status(403);
    // Covers the invitation and the change of a member. The flag must be the JSON value true;
    // false, 1 or "true" is refused like a missing flag.
    if (path.startsWith(QLatin1String("/api/mobile/team/")) && method != QLatin1String("GET")) {
        const auto json = jsonObject(body);
        const JsonValue* flag = json ? json->find("posOperatorsOnly") : nullptr;
        if (!flag || !flag->isBool() || !flag->toBool())
            throw Error::invalidScope();
    }
    if (path.startsWith(kImported + QLatin1Char('/')) && path.endsWith(QLatin1String("/claim"))) {
        const auto json = jsonObject(body);
        // Two members in all, and both names required below, leave no room for a further key in
        // the body.
        if (method != QLatin1String("POST") || !json || !query.isEmpty() || json->object().size() != 2)
            throw Error::invalidScope();
        const JsonValue* branch = json->find("branchDocumentId");
        const JsonValue* reg = json->find("registerDocumentId");
        if (!branch || !reg || !branch->isString() || !reg->isString() || branch->toQString() != scope.branchID
            || reg->toQString() != *scope.registerID)
            throw Error::invalidScope();
    }
    if (path.startsWith(kImported + QLatin1Char('/')) && path.endsWith(QLatin1String("/archive"))) {
        // validQuery() has already tied both values to the scope but accepts a query that omits
        // them. This makes both mandatory and rules out extras such as "page".
        if (method != QLatin1String("GET") || names != QSet<QString>{"branch", "register"})
            throw Error::invalidScope();
    }
}

// Applies no allow-list, so the result still has to go through validate().
// "/api/crm/customers?q=ana&page=2" becomes the path "/api/crm/customers" with the items q=ana and
// page=2.
ZeltoSettingsRequest ZeltoSettingsRequest::fromTarget(const QString& target, const QString& method,
                                                      std::optional<QByteArray> body)
{
    // Only a path of the service's own, written plainly: nothing that could
    // name another origin or mean something else once decoded.
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QStringLiteral("//")) ||
        target.contains(QLatin1Char('#')) || target.contains(QLatin1Char('%')) || target.contains(QLatin1Char('\\')))
        throw std::invalid_argument("administration target is not a plain relative path");
    // Only the first question mark separates; a later one stays in the query text.
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    ZeltoSettingsRequest request;
    request.path = mark < 0 ? target : target.left(mark);
    request.method = method;
    request.body = std::move(body);
    if (mark >= 0)
        for (const QString& item : target.mid(mark + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Cuts at the first equals sign, so "q=a=b" gives the value "a=b". Empty parts, as in
            // "a=1&&b=2", are dropped by the split.
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            request.query.append({equals < 0 ? item : item.left(equals),
                                  equals < 0 ? std::nullopt : std::optional(item.mid(equals + 1))});
        }
    return request;
}
