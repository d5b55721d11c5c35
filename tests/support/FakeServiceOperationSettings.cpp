/*
 * Answers reads and writes of a register's configuration sections, setup steps, terminal
 * assignments and card providers from values held in memory. The constructor fills the starting
 * records and registers handlers with FakeServiceOperations, which calls them back for matching
 * requests. A write passes through before(), which counts it and takes up the pending fault, then
 * changes the stored state, builds its reply and hands that to after(). The reply has to be built
 * while m_current still holds the fault, because the reply builders read it to decide which branch
 * to name.
 */
#include "support/FakeServiceOperationSettings.h"

#include <cctype>

#include "support/FakeServiceOperations.h"

namespace {

using Reply = FakeService::Reply;
using Request = FakeService::Request;

// The one branch the assignment and provider queries may name, and the one replies carry unless
// the fault anotherBranch is in force.
const char* kBranch = "branch-1";

// The register's fields of each section, as the service describes them.
JsonValue fieldsOf(const QString& section)
{
    // Kept as text and parsed again on each call, so a caller gets a value of its own. One piece
    // of "preferences" needs the json delimiter: in "Español (México)" the closing parenthesis is
    // followed by a quote, which would end a plain raw string there.
    static const std::map<QString, const char*> fields{
        {"card-provider",
         R"([{"key":"activeCardProvider","title":"Terminal preferida","kind":"select","options":[{"value":"clip","label":"Clip"},{"value":"mercado_pago_point","label":"Mercado Pago Point"}]}])"},
        {"transfers",
         R"([{"key":"enabled","title":"Aceptar transferencias","kind":"toggle"},{"key":"bank_name","title":"Banco","kind":"text"},)"
         R"({"key":"account_holder","title":"Titular","kind":"text"},{"key":"clabe","title":"CLABE","kind":"text"},)"
         R"({"key":"reference_prefix","title":"Prefijo de referencia","kind":"text","hint":"De 1 a 6 letras o números"},)"
         R"({"key":"instructions","title":"Instrucciones","kind":"multiline"}])"},
        {"cash",
         R"([{"key":"warningDifferenceCents","title":"Advertencia por diferencia","kind":"money"},)"
         R"({"key":"noteRequiredDifferenceCents","title":"Diferencia que pide motivo","kind":"money"},)"
         R"({"key":"approvalRequiredDifferenceCents","title":"Diferencia que pide autorización","kind":"money"},)"
         R"({"key":"extraordinaryWithdrawCents","title":"Retiro extraordinario","kind":"money","maximum":50000}])"},
        {"discounts",
         R"([{"key":"enabled","title":"Permitir descuentos","kind":"toggle"},{"key":"requireReason","title":"Pedir motivo","kind":"toggle"},)"
         R"({"key":"maxDiscountBasisPoints","title":"Descuento máximo","kind":"percentage","maximum":100},)"
         R"({"key":"requestExpiresMinutes","title":"Vigencia de solicitudes","kind":"integer","minimum":1,"maximum":1440},)"
         R"({"key":"roleAutoApprovalBasisPoints.administrador","title":"Autoaprobación de administración","kind":"percentage","maximum":100},)"
         R"({"key":"roleAutoApprovalBasisPoints.supervisor","title":"Autoaprobación de supervisión","kind":"percentage","maximum":100},)"
         R"({"key":"roleAutoApprovalBasisPoints.ventas","title":"Autoaprobación de ventas","kind":"percentage","maximum":100},)"
         R"({"key":"roleAutoApprovalBasisPoints.contador","title":"Autoaprobación de contabilidad","kind":"percentage","maximum":100},)"
         R"({"key":"roleAutoApprovalBasisPoints.staff","title":"Autoaprobación del personal","kind":"percentage","maximum":100}])"},
        {"quotes", R"([{"key":"default_validity_days","title":"Vigencia de cotizaciones","kind":"integer","minimum":1,"maximum":365}])"},
        {"preferences",
         R"([{"key":"currency","title":"Moneda","kind":"select","options":[{"value":"MXN","label":"Peso mexicano"}]},)"
         R"json({"key":"locale","title":"Idioma","kind":"select","options":[{"value":"es-MX","label":"Español (México)"}]},)json"
         R"({"key":"timezone","title":"Zona horaria","kind":"select","options":[{"value":"America/Mexico_City","label":"Ciudad de México"}]}])"},
    };
    // A null value marks a section that does not exist; configuration() turns it into a 404.
    const auto found = fields.find(section);
    return found == fields.end() ? JsonValue() : parseJson(found->second);
}

// What a section holds until its first write. Some members have no entry in fieldsOf(), such as
// "auditRetentionDays", "lastChangedBy" and the role "gerente". A PUT replaces the whole section,
// so a client that sends back only the described fields loses them, and the loss shows in the
// stored values.
JsonValue initialValues(const QString& section)
{
    if (section == QLatin1String("cash"))
        return parseJson(R"({"warningDifferenceCents":5000,"noteRequiredDifferenceCents":10000,)"
                         R"("approvalRequiredDifferenceCents":"50000","extraordinaryWithdrawCents":200000,"auditRetentionDays":90})");
    if (section == QLatin1String("discounts"))
        return parseJson(R"({"enabled":true,"requireReason":true,"maxDiscountBasisPoints":2000,"requestExpiresMinutes":30,)"
                         R"("roleAutoApprovalBasisPoints":{"administrador":2000,"supervisor":1000,"ventas":500,"contador":0,"staff":0,"gerente":700}})");
    if (section == QLatin1String("transfers"))
        return parseJson(R"({"enabled":false,"bank_name":"","account_holder":"","clabe":"","reference_prefix":"ZT","instructions":""})");
    if (section == QLatin1String("quotes"))
        return parseJson(R"({"default_validity_days":15})");
    if (section == QLatin1String("preferences"))
        return parseJson(R"({"currency":"MXN","locale":"es-MX","timezone":"America/Mexico_City"})");
    // Reached by "card-provider" and by any unknown name. The route has checked the name against
    // fieldsOf() before, but a test that calls values() with a mistyped section gets these values
    // too.
    return parseJson(R"({"activeCardProvider":"clip","lastChangedBy":"user-9"})");
}

// Sections with a single copy for the whole company. configuration() keeps them at the level
// "tenant" when the request has no branch query.
bool tenantSection(const QString& section)
{
    return section == QLatin1String("transfers") || section == QLatin1String("quotes")
           || section == QLatin1String("preferences");
}

}  // namespace

// The handlers capture this object, so it must live as long as they can be called.
// FakeServiceOperations::reset() drops them along with the other answers, and only this
// constructor registers them.
FakeServiceOperationSettings::FakeServiceOperationSettings(FakeServiceOperations& operations) : m_operations(operations)
{
    terminals = parseJson(
        R"([{"key":"clip:C-1","provider":"clip","reference":"C-1","label":"Mostrador","enabled":true,"configured":true},)"
        R"({"key":"mercado_pago_point:P-1","provider":"mercado_pago_point","reference":"P-1","label":"Caja","enabled":true,"configured":true}])");
    members = parseJson(R"([{"userId":"user-1","name":"Ana","role":"admin","eligible":true},)"
                        R"({"userId":"user-2","name":"Beto","role":"ventas","eligible":false}])");
    // The keys "clip" and "point" must match the names the handlers below pass to provider():
    // providerSummary() looks them up with at(), which throws for a missing key.
    providers["clip"] = parseJson(R"({"enabled":false,"configured":false,"hasWebhookSecret":false,"hasApiKey":false,)"
                                  R"("hasApiSecret":false,"apiUrl":"","terminals":[]})");
    providers["point"] = parseJson(R"({"enabled":true,"configured":true,"hasWebhookSecret":true,"hasAccessToken":true,)"
                                   R"("userId":"u-1","storeId":"s-1","posId":"p-1","terminalId":"P-1","terminalLabel":"Caja",)"
                                   R"("printOnTerminal":"no_ticket","webhookUrl":"https://quembino.example/hooks/point"})");
    // Registered by prefix because the section is the last part of the path; the routes below have
    // one fixed path each.
    for (const char* method : {"GET", "PUT"})
        m_operations.answerUnder(method, QStringLiteral("/api/mobile/pos/configuration/"),
                                 [this](const Request& request) { return configuration(request); });
    for (const char* method : {"GET", "PATCH"})
        m_operations.answer(method, QStringLiteral("/api/mobile/pos/onboarding"),
                            [this](const Request& request) { return onboarding(request); });
    for (const char* method : {"GET", "PUT"}) {
        m_operations.answer(method, QStringLiteral("/api/tenant/terminal-assignments"),
                            [this](const Request& request) { return terminalAssignments(request); });
        m_operations.answer(method, QStringLiteral("/api/tenant/clip-settings"),
                            [this](const Request& request) { return provider(request, QStringLiteral("clip")); });
        m_operations.answer(method, QStringLiteral("/api/tenant/mercado-pago-point-settings"),
                            [this](const Request& request) { return provider(request, QStringLiteral("point")); });
    }
}

// Stores the initial values on first use and returns a reference into the map, which stays valid
// when other sections are added. A test may edit through it; such an edit does not count as an
// applied change.
JsonValue& FakeServiceOperationSettings::values(const QString& section, const QString& level)
{
    auto found = m_values.find({section, level});
    if (found == m_values.end())
        found = m_values.emplace(std::make_pair(section, level), initialValues(section)).first;
    return found->second;
}

JsonValue FakeServiceOperationSettings::snapshot(const QString& section, const QString& level) const
{
    JsonValue json(JsonValue::Object{{"title", "Sección"},
                                     {"description", level == QLatin1String("branch") ? "Reglas de la sucursal"
                                                                                     : "Reglas de toda la empresa"},
                                     {"scope", JsonValue(level)},
                                     {"fields", fieldsOf(section)}});
    // A section nobody has touched shows its initial values without being stored, so a read leaves
    // m_values as it was.
    const auto found = m_values.find({section, level});
    json.set("values", found == m_values.end() ? initialValues(section) : found->second);
    // Only the branch level names a branch, so the fault anotherBranch alters nothing in a
    // "tenant" or "global" reply.
    if (level == QLatin1String("branch"))
        json.set("branchDocumentId", m_current == Fault::anotherBranch ? "branch-2" : kBranch);
    return json;
}

// Starts a write: counts it whatever follows, and moves the pending fault to m_current so that it
// is met once. A returned reply ends the request before anything is stored; nothing returned means
// the caller goes on and finishes with after().
std::optional<Reply> FakeServiceOperationSettings::before()
{
    ++m_writeRequests;
    m_current = std::exchange(m_fault, Fault::none);
    switch (m_current) {
    case Fault::dropBefore:
        return FakeServiceWriteFaults::before(FakeServiceWriteFault::dropBefore);
    case Fault::conflict:
        return FakeServiceWriteFaults::before(FakeServiceWriteFault::conflict);
    case Fault::serverError:
        return FakeServiceWriteFaults::before(FakeServiceWriteFault::serverError);
    // The faults dropAfter, malformed, hold and anotherBranch pass through here, since the write
    // has to apply before they show.
    default:
        return std::nullopt;
    }
}

// Ends an applied write and clears the fault, so that later reads name the right branch again. The
// argument is evaluated before the body runs, which is why the reply passed in could still see
// m_current.
Reply FakeServiceOperationSettings::after(const JsonValue& reply)
{
    const Fault fault = std::exchange(m_current, Fault::none);
    switch (fault) {
    case Fault::dropAfter:
        return FakeServiceWriteFaults::after(FakeServiceWriteFault::dropAfter, Reply());
    case Fault::malformed:
        return FakeServiceWriteFaults::after(FakeServiceWriteFault::malformed, Reply());
    case Fault::hold:
        return FakeServiceWriteFaults::after(FakeServiceWriteFault::hold, Reply());
    // Also the way of anotherBranch: the reply was already built with "branch-2", so it goes out
    // as an ordinary 200.
    default:
        return Reply::json(200, reply);
    }
}

Reply FakeServiceOperationSettings::configuration(const Request& request)
{
    // Splitting "/api/mobile/pos/configuration/cash" at "/" gives an empty part 0 and "cash" as
    // part 5. The section runs to the end of the path, so "cash/x" stays whole, is no known
    // section and gets a 404.
    const QString section = request.path.section(QLatin1Char('/'), 5);
    if (fieldsOf(section).isNull())
        return Reply::empty(404);
    const auto branch = request.queryValue(QStringLiteral("branch"));
    const bool global = branch == QStringLiteral("all");
    // The only branch value taken is "all", which asks for the company-wide copy. The request's
    // own branch is not named in the query, so "branch=branch-1" is refused as well.
    if ((branch && !global) || request.query.size() > 1) {
        refusals << QStringLiteral("a configuration request with another query");
        return Reply::empty(400);
    }
    // Cash and discounts are the sections with a separate company-wide copy beside the branch's
    // one.
    if (global && section != QLatin1String("cash") && section != QLatin1String("discounts")) {
        refusals << QStringLiteral("a company-wide request of ") + section;
        return Reply::empty(400);
    }
    // "cash" with "branch=all" is kept as "global" and without a query as "branch", two
    // independent entries in m_values; "quotes" without a query is "tenant".
    const QString level = global ? QStringLiteral("global") : tenantSection(section) ? QStringLiteral("tenant") : QStringLiteral("branch");
    if (request.method == "GET")
        return Reply::json(200, snapshot(section, level));
    // Comes after the checks of path and query, so a request refused by those neither counts as a
    // write nor uses up the fault.
    if (auto refused = before())
        return std::move(*refused);
    // A body that does not parse leaves this null, and the check for an object below then refuses
    // it like any other wrong type.
    JsonValue body;
    try {
        body = request.json();
    } catch (const JsonError&) {
    }
    if (!body.isObject()) {
        refusals << QStringLiteral("a configuration body that is not an object");
        return Reply::empty(400);
    }
    // Through values() a first write is compared with the initial values. "quotes" starts at 15
    // days: a PUT of 30 counts one change, and the same PUT sent again counts none, though both
    // count as write requests.
    JsonValue& stored = values(section, level);
    if (!(stored == body))
        ++m_applied;
    stored = body;
    return after(snapshot(section, level));
}

JsonValue FakeServiceOperationSettings::onboardingRecord() const
{
    // The guide is complete once no step is other than "reviewed". With the three starting steps,
    // two reviewed and one pending still give false.
    bool completed = true;
    for (const auto& [step, status] : steps.object())
        completed = completed && status.string() == "reviewed";
    return JsonValue(JsonValue::Object{{"version", 1},
                                       {"tenantDocumentId", "tdoc-1"},
                                       {"branchDocumentId", m_current == Fault::anotherBranch ? "branch-2" : kBranch},
                                       {"canManage", onboardingManager},
                                       {"completed", completed},
                                       {"steps", steps}});
}

Reply FakeServiceOperationSettings::onboarding(const Request& request)
{
    if (request.method == "GET")
        return Reply::json(200, onboardingRecord());
    if (auto refused = before())
        return std::move(*refused);
    const JsonValue body = request.json();
    const JsonValue* step = body.find("step");
    // The body must hold exactly "action" and "step", the action must be "review_step" and the
    // step one that already exists, so a review cannot add a step.
    if (body.object().size() != 2 || !body.find("action") || body.find("action")->string() != "review_step" || !step
        || !steps.find(step->string())) {
        refusals << QStringLiteral("not a review of a step");
        return Reply::empty(400);
    }
    // Reviewing a step twice is accepted but counted once, so a resent review leaves
    // appliedChanges() unchanged.
    if (steps.find(step->string())->string() != "reviewed") {
        steps.set(step->string(), "reviewed");
        ++m_applied;
    }
    return after(onboardingRecord());
}

// The revision goes out as text, "rev-1" at the start; terminalAssignments() compares the text a
// save sends back with the same form.
JsonValue FakeServiceOperationSettings::document() const
{
    return JsonValue(JsonValue::Object{{"branchDocumentId", m_current == Fault::anotherBranch ? "branch-2" : kBranch},
                                       {"branchName", "Centro"},
                                       {"revision", JsonValue(QStringLiteral("rev-%1").arg(revision))},
                                       {"migratedFromBranchDefaults", false},
                                       {"terminals", terminals},
                                       {"members", members},
                                       {"settings", assignments}});
}

Reply FakeServiceOperationSettings::terminalAssignments(const Request& request)
{
    if (request.queryValue(QStringLiteral("branch")) != QString::fromLatin1(kBranch) || request.query.size() != 1) {
        refusals << QStringLiteral("assignments without the branch alone");
        return Reply::empty(400);
    }
    if (request.method == "GET")
        return Reply::json(200, document());
    if (auto refused = before())
        return std::move(*refused);
    JsonValue body = request.json();
    // A save must carry the revision it was based on. After a save with "rev-1" the record stands
    // at "rev-2", so the same body sent again gets a 409 and stores nothing.
    if (body.find("revision")->string() != QStringLiteral("rev-%1").arg(revision).toStdString()) {
        // This path does not reach after(), so the fault is dropped here; left set, anotherBranch
        // would still rename the branch in the next read.
        m_current = Fault::none;
        return Reply::empty(409);
    }
    // Only these three members are kept. The revision in the body is left out, so it does not
    // enter the comparison that counts changes.
    JsonValue settings(JsonValue::Object{{"sharedTerminalKeys", *body.find("sharedTerminalKeys")},
                                         {"userAssignments", *body.find("userAssignments")},
                                         {"pointTerminals", *body.find("pointTerminals")}});
    if (!(settings == assignments))
        ++m_applied;
    assignments = settings;
    // Moves even when the settings are equal to the stored ones, so a save without a change still
    // outdates the revision other clients hold.
    ++revision;
    return after(document());
}

JsonValue FakeServiceOperationSettings::providerSummary(const QString& which) const
{
    // A copy, so that the branch put in for the reply does not end up in the stored settings and
    // upset the comparison in provider().
    JsonValue settings = providers.at(which);
    settings.set("branchDocumentId", m_current == Fault::anotherBranch ? "branch-2" : kBranch);
    return JsonValue(JsonValue::Object{{"settings", settings}});
}

Reply FakeServiceOperationSettings::provider(const Request& request, const QString& which)
{
    if (request.queryValue(QStringLiteral("branch")) != QString::fromLatin1(kBranch) || request.query.size() != 1) {
        refusals << QStringLiteral("provider settings without the branch alone");
        return Reply::empty(400);
    }
    if (request.method == "GET")
        return Reply::json(200, providerSummary(which));
    // Recorded before the fault is looked at, so a write that is dropped or refused by a fault can
    // still be inspected.
    m_providerBodies << request.body;
    if (auto refused = before())
        return std::move(*refused);
    const JsonValue body = request.json();
    JsonValue& stored = providers[which];
    // Copied before the merge below, which changes the stored settings in place; members the body
    // leaves out keep their value.
    const JsonValue previous = stored;
    // Only whether a credential is held comes back.
    for (const auto& [key, value] : body.object()) {
        if (key == "apiKey" || key == "apiSecret" || key == "accessToken" || key == "webhookSecret") {
            // For "apiKey" this makes "hasapiKey" and then raises the letter at index 3, giving
            // "hasApiKey". Only the flag is stored, so replacing a credential whose flag is
            // already true does not count as a change by itself.
            std::string flag = "has" + key;
            flag[3] = char(std::toupper(flag[3]));
            stored.set(flag, true);
        } else {
            stored.set(key, value);
        }
    }
    // "clip" starts unconfigured, so its first save counts as a change even when its members equal
    // the stored ones.
    stored.set("configured", true);
    if (!(stored == previous))
        ++m_applied;
    return after(providerSummary(which));
}
