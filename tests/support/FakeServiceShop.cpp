/*
 * Puts the separate fake areas (sales, cash, tables, kiosk, quotes, credit, taxes, settings,
 * migrations) together as one shop behind a single local service. The constructor wires the areas
 * to each other, seeds the scenario, then starts a ledger of writes. Each arriving request is
 * first matched to its operator, whose identity and role are copied into the areas; after the
 * answer, observe() brings derived state up to date, notes requests that missed and tells new
 * writes. Most links are callbacks that compute from another area's current state when asked, so
 * totals, stock and rules are kept in one place. Those callbacks capture the shop, so it must stay
 * at its address while the service runs.
 */
#include "support/FakeServiceShop.h"

#include <set>

#include <QUuid>

#include "platform/JsonStreamWriter.h"

#include "support/FakeServiceShopImport.h"
#include "support/FakeServiceShopLedger.h"
#include "support/FakeServiceShopScenario.h"

namespace {

using Reply = FakeService::Reply;
using Request = FakeService::Request;

constexpr auto text = &FakeServiceShop::text;
constexpr auto cents = &FakeServiceShop::cents;

// Puts the value under "data", the envelope the tax category and branding routes answer with;
// routes with another shape build their own reply.
Reply data(JsonValue value)
{
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", std::move(value)}}));
}

// Whole pesos and cents as a decimal number, as the directory sends totals.
JsonValue pesos(int64_t amount)
{
    // The sign is taken apart before dividing, since -50 / 100 is 0 and would lose it: -50 gives
    // "-0.50", and 123405 gives "1234.05" with the cents padded to two digits.
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const int64_t magnitude = amount < 0 ? -amount : amount;
    return JsonValue::number(QStringLiteral("%1%2.%3")
                                 .arg(sign, QString::number(magnitude / 100))
                                 .arg(magnitude % 100, 2, 10, QLatin1Char('0'))
                                 .toStdString());
}

const QString kCategories = QStringLiteral("/api/mobile/pos/categories");

}  // namespace

// Gives an empty string for a value that is no object, a missing key and a value that is no string
// alike. Callers can compare or chain without checks, but can't tell an absent field from an empty
// one.
QString FakeServiceShop::text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isString() ? value->toQString() : QString();
}

// Takes both forms money is sent in, integers and digit strings: 1250 and "1250" both give 1250.
// Null, another type, a string that is no whole number such as "12.5", or a number with no exact
// integer gives 0. Ids, quantities and minutes are read through it too, so 0 there can also mean
// that nothing was sent.
int64_t FakeServiceShop::cents(const JsonValue* value)
{
    if (!value)
        return 0;
    if (value->isString())
        return value->toQString().toLongLong();
    return value->isNumber() ? value->exactInteger().value_or(0) : 0;
}

// The order of the body matters: the areas are wired before the scenario fills them, customers get
// their credit accounts once the scenario has listed them, and the ledger comes last. Until the
// ledger exists tellWrites() does nothing, so nothing done while seeding is told as a write. The
// clock is kept as a pointer and must outlive the shop; the system clock stands in for a null one.
FakeServiceShop::FakeServiceShop(Options options)
    : m_options(std::move(options)), m_clock(m_options.clock ? m_options.clock : &ZeltoClock::system()),
      m_service(makeService(m_options))
{
    wire();
    // A shop's import goes by batches of a real service's size: a free
    // local business of a few thousand records is in after a few reads of
    // its progress, not hundreds.
    migrations.setImportStep(kImportBatch);
    FakeServiceShopScenario::seed(*this);
    // Runs after the seed so that the customers it listed have an account; one the seed already
    // opened is kept as it is.
    knowCustomers();
    if (m_options.scenario == Scenario::seeded) {
        // With no prefix given, the download address is built from the service's own origin, so
        // the offered update is fetched from this same service.
        const QString prefix = m_options.downloadPrefix.isEmpty()
                                   ? m_service->origin().toString() + QStringLiteral("/desktop/zelto/linux/")
                                   : m_options.downloadPrefix;
        updates.offer(prefix, QStringLiteral("9.9.0"), 9999);
    }
    // What the shop starts with is its state, not writes.
    m_ledger = std::make_unique<FakeServiceShopLedger>(*this);
    // Set after the ledger is made, because observe() leads to it through tellWrites(). The lambda
    // holds this shop, which is why the destructor clears it.
    m_service->answered = [this](const Request& request, const Reply& reply) { observe(request, reply); };
}

// Both hooks hold a pointer to this shop. They are cleared before the members are destroyed, so a
// request handled while the service shuts down doesn't call into areas that are already gone.
FakeServiceShop::~FakeServiceShop()
{
    m_service->answered = nullptr;
    m_service->arriving = nullptr;
}

// The port counts only together with an address; without one the service picks its own defaults
// and a port in the options is ignored.
std::unique_ptr<FakeService> FakeServiceShop::makeService(const Options& options)
{
    if (options.address)
        return std::make_unique<FakeService>(*options.address, options.port);
    return std::make_unique<FakeService>();
}

// Compares the role trimmed and in lower case, so " Gerente " manages and "ventas" does not.
// actAs() derives three rights from it: approving, seeing sensitive amounts and managing the
// onboarding. A role missing from the list is treated as one that does not manage.
bool FakeServiceShop::manages(const QString& role)
{
    static const QStringList managers{"admin", "administrador", "owner", "propietario", "supervisor", "encargado",
                                      "gerente", "manager", "jefe", "jefe_caja"};
    return managers.contains(role.trimmed().toLower());
}

// Empty while the shop is still being built, as the ledger is made at the end of the constructor.
QStringList FakeServiceShop::writes() const
{
    return m_ledger ? m_ledger->lines() : QStringList();
}

// Needs the ledger, so it can be called only on a fully built shop. The ledger fills in its part
// between the shop's identity and the list of missed requests, which are in the order observe()
// noted them.
JsonValue FakeServiceShop::dump() const
{
    JsonValue dumped(JsonValue::Object{
        {"scenario", m_options.scenario == Scenario::seeded ? "seeded" : "new"},
        {"role", m_options.role},
        {"origin", m_service->origin().toString()},
    });
    m_ledger->fill(dumped);
    JsonValue missedRequests = JsonValue::emptyArray();
    for (const QString& line : unanswered)
        missedRequests.push(JsonValue(line));
    dumped.set("unanswered", std::move(missedRequests));
    return dumped;
}

// Connects the areas before anything is seeded. wireRole() has to run before the closing actAs(),
// which takes the first of the operators it lists.
void FakeServiceShop::wire()
{
    account.userId = QString::fromLatin1(kUserID);
    // The browser sign-in is approved by the first poll, every two seconds.
    account.approval = QStringLiteral("approved");
    account.pollInterval = 2;
    account.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1"),
                                                   FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    // The page the program opens in the browser: approval needs nothing there.
    m_service->on("GET", QStringLiteral("/zelto/access"), [](const Request&) {
        return Reply::text(200,
                           QStringLiteral("<!doctype html><html lang=\"es-MX\"><meta charset=\"utf-8\"><title>Quembino</title>"
                                          "<p>Acceso autorizado. Puedes cerrar esta página y volver a Zelto.</p></html>")
                               .toUtf8(),
                           "text/html; charset=utf-8");
    });
    // No live events: the register works without them.
    operations.answer("GET", QStringLiteral("/api/mobile/realtime/pusher/config"), Reply::text(200, R"({"enabled":false})"));
    tables.attach(operations, &sales);
    importedRecords.serve();
    // What a completed migration brought is the shop's, its photos served.
    migrations.imported = [this](const FakeServiceMigrationJobs::Job& job, const QByteArray& archive) {
        takeMigration(job, archive);
    };
    m_service->onPrefix("GET", QStringLiteral("/uploads/"), [this](const Request& request) {
        // The id is the path's second segment: "/uploads/7/cafe.jpg" splits into "", "uploads",
        // "7" and "cafe.jpg", and section 2 is "7". What follows the id is not compared, and an id
        // no photo has ends in the 404 below.
        const int64_t id = request.path.section(QLatin1Char('/'), 2, 2).toLongLong();
        for (const Photo& photo : photos)
            if (photo.id == id)
                return Reply::text(200, photo.bytes, photo.mime.toLatin1());
        return Reply::empty(404);
    });
    wireRole();
    wireTax();
    wireCatalog();
    wireCash();
    wireCustomers();
    wireSales();
    wireQuotes();
    wireSettings();
    // Gives the areas an operator before the first request arrives. It has to follow wireSales(),
    // which replaces the whole card availability with one that names no user; actAs() then sets
    // the user on it.
    actAs(m_operators.front());
}

// Lists who can work here and ties each request to one of them. The first operator takes her role
// from the options and is also the one used when a request names nobody known, so the list must
// not become empty.
void FakeServiceShop::wireRole()
{
    m_operators = {
        {QString::fromLatin1(kUserID), QString::fromUtf8(kUserName), m_options.role, QStringLiteral("ana@cafecentro.example")},
        {QStringLiteral("1002"), QStringLiteral("Beto Salas"), QStringLiteral("ventas"), QStringLiteral("beto@cafecentro.example")},
        {QStringLiteral("1003"), QStringLiteral("Carmen Núñez"), QStringLiteral("supervisor"),
         QStringLiteral("carmen@cafecentro.example")},
    };
    for (const Operator& each : m_operators)
        cash.actorNames[each.userID] = each.name;
    // Each program's session is its operator's, whoever else works at once.
    account.userId = QString::fromLatin1(kUserID);
    account.keepSessions();
    // The choice made by signInNextAs() is used up by one sign-in: exchange() reads and clears it
    // together, and the sign-ins after that are the first operator's again.
    account.signInUser = [this] { return std::exchange(m_nextSignIn, std::nullopt).value_or(QString::fromLatin1(kUserID)); };
    // A role given in "Cajas y operadores" is the one the operator works
    // with from her next request on, in the service's names the other
    // areas judge by ("ventas", "supervisor").
    organization.roleChanged = [this](const QString& userID, const QString& role) {
        // The role is kept trimmed and in lower case, the form the role checks compare. Changing
        // the operator entry is enough for the other areas, because actAs() copies the role from
        // it when her next request arrives.
        const QString named = role.trimmed().toLower();
        for (Operator& each : m_operators)
            if (each.userID == userID)
                each.role = named;
        // The settings keep their own member rows, so the list is taken out, changed for this user
        // and put back; otherwise the two screens would show different roles for her.
        JsonValue::Array members = operationSettings.members.array();
        for (JsonValue& member : members)
            if (text(member, "userId") == userID)
                member.set("role", named);
        operationSettings.members = JsonValue(std::move(members));
    };
    // The areas hold one current operator, not one per session, so she is set before the request
    // is handled. Without this, a request from one program would be answered with the rights of
    // whoever asked last.
    m_service->arriving = [this](const Request& request) { actAs(operatorOf(request)); };
}

// Returns false for an id that is not among the operators and leaves an earlier choice standing. A
// second known id before the sign-in replaces the first.
bool FakeServiceShop::signInNextAs(const QString& userID)
{
    for (const Operator& each : m_operators)
        if (each.userID == userID) {
            m_nextSignIn = userID;
            return true;
        }
    return false;
}

// Falls back to the first operator when the request has no session or its user is not listed. The
// reference points into the operator list, so it holds only while that list is not resized.
const FakeServiceShop::Operator& FakeServiceShop::operatorOf(const Request& request) const
{
    const std::optional<QString> user = account.sessionUser(request);
    for (const Operator& each : m_operators)
        if (user && each.userID == *user)
            return each;
    return m_operators.front();
}

// Copies one operator into every area that judges by user or role. Each of them keeps its own
// field, so an area added later that depends on who is asking has to be set here as well, or it
// keeps the previous operator's rights.
void FakeServiceShop::actAs(const Operator& acting)
{
    const QString& role = acting.role;
    JsonValue context = FakeServiceAccount::makeContext(acting.userID, "tenant-1", "tdoc-1", "branch-1");
    // The user is copied out, changed and set back into the context, since find() is used here for
    // reading; the tenant below goes the same way. Both keys have to be in what makeContext()
    // returns, as the result is dereferenced unchecked.
    JsonValue user = *context.find("user");
    user.set("role", role);
    user.set("name", acting.name);
    user.set("email", acting.email);
    context.set("user", user);
    JsonValue tenant = *context.find("tenant");
    tenant.set("timezone", "America/Mexico_City");
    tenant.set("locale", "es-MX");
    context.set("tenant", tenant);
    account.context = context;
    account.userId = acting.userID;
    cash.role = role;
    organization.role = role;
    // Exactly the rows whose user id matches are marked current and the others are unmarked, so
    // the mark moves with each change of operator. Every member row needs a "user" object.
    for (JsonValue& member : organization.members)
        member.set("isCurrentUser", text(*member.find("user"), "id") == acting.userID);
    approvals.setCanApprove(manages(role));
    // Approvals know users by number: "1002" becomes 1002. An operator id that is not numeric
    // would turn into 0 there, so ids in the operator list should be digits.
    approvals.setUser(acting.userID.toLongLong());
    approvals.userRole = role;
    approvals.requesterName = acting.name;
    sales.canViewSensitiveData = manages(role);
    sales.availability.set("userId", acting.userID);
    operationSettings.onboardingManager = manages(role);
    directory.actor = acting.userID;
    kiosk.actor = acting.userID;
}

// The one place prices are worked out for sales, tables and quotes. Because they share it, the
// total a quote shows and the tax put on the order made from it follow the same configuration.
JsonValue FakeServiceShop::price(const JsonValue& quoteRequest) const
{
    return taxConfiguration.price(quoteRequest);
}

// Built from the tax configuration at each call, so a treatment changed in the tax administration
// shows in the next list. The configuration must hold "categories".
JsonValue::Array FakeServiceShop::treatments() const
{
    JsonValue::Array listed;
    for (const JsonValue& category : tax.configuration.find("categories")->array())
        listed.push_back(JsonValue(JsonValue::Object{{"documentId", text(category, "documentId")},
                                                     {"code", text(category, "code")},
                                                     {"name", text(category, "name")}}));
    return listed;
}

// Prices the body's lines alone; payments and the customer play no part in the tax. A body without
// a list of lines is untaxed. The pointer find() returns is into a temporary reply, so it is read
// within the same expression, before that reply is destroyed.
int64_t FakeServiceShop::taxOf(const JsonValue& createBody) const
{
    const JsonValue* lines = createBody.find("lines");
    if (!lines || !lines->isArray())
        return 0;
    return cents(price(JsonValue(JsonValue::Object{{"lines", *lines}})).find("taxTotal"));
}

void FakeServiceShop::wireTax()
{
    tax.configuration = FakeServiceShopScenario::taxConfiguration();
    // The configuration must be in place before it is followed. Pricing works from what follow()
    // took in, which is why observe() calls it again after each write to the tax administration.
    taxConfiguration.follow(tax.configuration);
    taxConfiguration.install();
    // One list of tax treatments for the articles, their batch, the
    // invoices and the offline preparation: the tax administration's.
    directory.treatmentsKept = [this] { return treatments(); };
    operations.answer("GET", QStringLiteral("/api/mobile/tax/categories"),
                      [this](const Request&) { return data(JsonValue(treatments())); });
    // One tax quote: the sale's, the table's (with its tip), the quote's.
    operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [this](const Request& request) {
        // A request without a body is priced as a sale with no lines rather than parsed, as an
        // empty body is not JSON.
        const JsonValue body = request.body.isEmpty() ? JsonValue(JsonValue::Object{{"lines", JsonValue::emptyArray()}})
                                                      : request.json();
        // The presence of "serveHandoff" marks a table's sale, which the tables price themselves
        // because of the tip; they come back to price() through the hook set below.
        if (body.contains("serveHandoff"))
            return Reply::json(200, tables.priced(body));
        return Reply::json(200, price(body));
    });
    tables.pricing = [this](const JsonValue& request) { return price(request); };
    quotes.pricing = [this](const JsonValue& request) { return price(request); };
    sales.taxOf = [this](const JsonValue& body) { return taxOf(body); };
    invoicing.lineTax = [this](const QString& category, int64_t amount) {
        // A CFDI's unit values leave the tax out: the category's rates are
        // added to the amount, rounded half up.
        JsonValue::Array lines{JsonValue(JsonValue::Object{{"id", int64_t(1)},
                                                           {"price", amount},
                                                           {"qty", int64_t(1)},
                                                           {"taxCategory", category.toLower()}})};
        // The mode is switched on a local copy, since the shop's own configuration prices the
        // sales and quotes. The mode decides the result: at a rate of 16 %, an amount of 10000 has
        // 1600 added to it, whereas a price that already included the tax would hold about 1379 of
        // it.
        FakeServiceTaxConfiguration exclusive = taxConfiguration;
        exclusive.settings.set("pricingMode", "taxExclusive");
        return cents(exclusive.price(JsonValue(JsonValue::Object{{"lines", JsonValue(std::move(lines))}})).find("taxTotal"));
    };
}

void FakeServiceShop::wireCatalog()
{
    catalog.tenant = QStringLiteral("tenant-1");
    // The catalog's own handler is taken before the route is replaced. Looked up afterwards, the
    // route would give the new handler, which would then call itself without end.
    const FakeService::Handler catalogRead = m_service->route("GET", kCategories);
    // One tree of categories: the administration's rows, which the
    // register's catalog reads with numeric ids and nested subcategories.
    m_service->on("GET", kCategories, [this, catalogRead](const Request& request) {
        if (request.queryValue(QStringLiteral("includeProducts")))
            return classifications.listReply(request);
        // Rebuilt from the administration's rows on each read, so a category added, renamed or
        // removed there shows at once, and nothing is left over from the read before.
        catalog.categories.clear();
        for (const JsonValue& row : classifications.categories) {
            const QString id = text(row, "documentId");
            JsonValue category = row;
            category.set("id", categoryNumber(id));
            JsonValue::Array nested;
            for (const JsonValue& sub : classifications.subcategories) {
                // A subcategory without a parent, or whose parent is not listed, ends up under no
                // category and so is not in the register's tree.
                const JsonValue* parent = sub.find("category");
                if (!parent || text(*parent, "documentId") != id)
                    continue;
                JsonValue subcategory = sub;
                // Categories and subcategories draw their numbers from the same map, so a category
                // and a subcategory with different document ids can't share a number.
                subcategory.set("id", categoryNumber(text(sub, "documentId")));
                nested.push_back(std::move(subcategory));
            }
            category.set("subcategories", JsonValue(std::move(nested)));
            catalog.categories.push_back(std::move(category));
        }
        return catalogRead(request);
    });
    // An article the inventory writes is filed under its subcategory's
    // category, by the numbers the register's catalog knows them by.
    directory.completeArticle = [this](JsonValue& article) {
        const QString subcategoryID = text(article, "subcategoryDocumentId");
        for (const JsonValue& sub : classifications.subcategories) {
            if (text(sub, "documentId") != subcategoryID)
                continue;
            article.set("subcategoryId", categoryNumber(subcategoryID));
            if (const JsonValue* parent = sub.find("category"))
                article.set("categoryId", categoryNumber(text(*parent, "documentId")));
        }
    };
    // What an article holds is what the catalog lists.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"), [this](const Request& request) {
        JsonValue::Array products;
        const JsonValue body = request.json();
        for (const JsonValue& id : body.find("productDocumentIds")->array()) {
            int64_t held = 0;
            for (const JsonValue& article : catalog.products)
                if (text(article, "documentId") == id.toQString())
                    held = cents(article.find("stock"));
            products.push_back(JsonValue(JsonValue::Object{{"productDocumentId", id},
                                                           {"physicalQuantity", held},
                                                           {"reservedQuantity", int64_t(0)},
                                                           {"availableQuantity", held}}));
        }
        return Reply::json(200, JsonValue(JsonValue::Object{{"products", JsonValue(std::move(products))}}));
    });
}

// observe() tells writes only after requests other than GET, and an import may finish outside of
// one, so what it brought is told here.
void FakeServiceShop::takeMigration(const FakeServiceMigrationJobs::Job& job, const QByteArray& archive)
{
    FakeServiceShopImport::take(*this, job, archive);
    tellWrites();
}

// Numbers are given in the order ids are first asked for, from 1: the first id gets 1, the next
// new one 2, and asking again returns the same. That relies on no entry being removed, as the next
// number is the size of the map plus one.
int64_t FakeServiceShop::categoryNumber(const QString& documentID)
{
    const auto found = m_categoryNumbers.find(documentID);
    if (found != m_categoryNumbers.end())
        return found->second;
    const int64_t number = int64_t(m_categoryNumbers.size()) + 1;
    m_categoryNumbers.emplace(documentID, number);
    return number;
}

void FakeServiceShop::wireCash()
{
    // The register's shift is the cash area's, for the catalog too.
    m_service->on("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const Request& request) {
        if (!account.authorised(request))
            return Reply::empty(401);
        return cash.currentReply(request);
    });
    // The figures are worked out from the sales at each call instead of being counted along, so a
    // later cancellation or payment changes what the shift shows.
    cash.salesOf = [this](const FakeServiceCash::Session& shift) { return figuresOf(shift); };
    // The thresholds are the branch's operation rules.
    const FakeService::Handler thresholds = operations.answerOf("GET", QStringLiteral("/api/mobile/pos/cash-control/settings"));
    operations.answer("GET", QStringLiteral("/api/mobile/pos/cash-control/settings"), [this, thresholds](const Request& request) {
        const JsonValue& rules = operationSettings.values(QStringLiteral("cash"), QStringLiteral("branch"));
        cash.warningCents = cents(rules.find("warningDifferenceCents"));
        cash.noteRequiredCents = cents(rules.find("noteRequiredDifferenceCents"));
        cash.approvalRequiredCents = cents(rules.find("approvalRequiredDifferenceCents"));
        cash.extraordinaryCents = cents(rules.find("extraordinaryWithdrawCents"));
        return thresholds(request);
    });
}

// Works out a shift's sales, tenders and amounts left owing in two steps: it gathers the payments
// on account taken during the shift, then goes through the shift's sales and lets those payments
// cover what each left owing. What remains of a sale is on account, and cash that paid none of
// these sales is reported apart.
FakeServiceCash::Figures FakeServiceShop::figuresOf(const FakeServiceCash::Session& shift) const
{
    const QDateTime from = shift.openedAt;
    // An open shift runs up to now. Both ends count, so a sale made at the very instant of opening
    // or closing is in.
    const QDateTime to = shift.closedAt.value_or(m_clock->now());
    const auto within = [&](const QDateTime& at) { return at >= from && at <= to; };
    FakeServiceCash::Figures figures;
    // Points to the row a method adds to; plain "card" goes with debit. Null means the method has
    // no row of its own here, as with store credit, which the caller adds separately.
    const auto tender = [&figures](const QString& method) -> int64_t* {
        if (method == QLatin1String("cash"))
            return &figures.cashCents;
        if (method == QLatin1String("debit_card") || method == QLatin1String("card"))
            return &figures.debitCents;
        if (method == QLatin1String("credit_card"))
            return &figures.creditCents;
        if (method == QLatin1String("transfer"))
            return &figures.transferCents;
        return nullptr;
    };
    // Payments on account taken during the shift, each as one amount of
    // one tender; those that pay what a sale of the shift left owing are
    // that sale's, the rest are taken on account.
    struct Taken {
        QString orderID;
        QString method;
        int64_t cents = 0;
    };
    // The amounts in this list are used up as sales claim them below, so one payment can't cover
    // two debts.
    std::vector<Taken> taken;
    for (const FakeServiceSales::OnAccount& payment : sales.paymentsOnAccount()) {
        const JsonValue& made = *payment.receipt.find("payment");
        if (within(QDateTime::fromString(text(made, "createdAt"), Qt::ISODateWithMs)))
            taken.push_back({payment.orderID, text(made, "method"), cents(made.find("amount"))});
    }
    // A customer's payment beyond what her orders owed stays on her account.
    int64_t cashTaken = 0;
    for (const FakeServiceSales::OnAccount& payment : sales.paymentsOnAccount()) {
        const JsonValue& made = *payment.receipt.find("payment");
        if (!payment.body.isEmpty() && text(made, "method") == QLatin1String("cash")
            && within(QDateTime::fromString(text(made, "createdAt"), Qt::ISODateWithMs)))
            cashTaken += cents(made.find("amount"));
    }
    for (const FakeServiceCredit::Applied& payment : credit.applied())
        if (text(payment.receipt, "method") == QLatin1String("cash")
            && within(QDateTime::fromString(text(payment.receipt, "createdAt"), Qt::ISODateWithMs)))
            cashTaken += payment.amountCents;
    int64_t cashToSales = 0;

    const auto imported = migratedShifts.find(shift.id);
    for (const FakeServiceSales::Order& order : sales.applied()) {
        // A migrated sale is its migrated shift's, whenever it was made.
        const bool ours = order.migrated ? imported != migratedShifts.end() && order.migrated->shiftSourceID == imported->second
                                         : imported == migratedShifts.end() && within(order.createdAt);
        // A canceled sale adds to no figure of its own. Cash paid on account on it was already
        // gathered above and stays in the cash taken.
        if (!ours || sales.canceled().contains(order.documentID))
            continue;
        const JsonValue body = parseJson(order.body);
        const JsonValue now = sales.readNow(order);
        const int64_t total = cents(now.find("total"));
        figures.salesCents += total;
        figures.taxCents += cents(now.find("tax"));
        figures.tipCents += cents(now.find("serve_tip_cents"));
        ++figures.orders;
        if (const JsonValue* lines = body.find("lines"))
            for (const JsonValue& line : lines->array())
                figures.discountCents += cents(line.find("discountCents"));
        // Holds each method once, so two cash payments are not a mixed sale, while cash with store
        // credit is.
        QStringList methods;
        int64_t settledAtSale = 0;
        for (const JsonValue& payment : now.find("payments")->array()) {
            // Payments on account are also in the order's payments; they are left to the loop over
            // the gathered ones, which would otherwise count them twice.
            if (text(payment, "purpose") != QLatin1String("checkout"))
                continue;
            const QString method = text(payment, "payment_method");
            const int64_t amount = cents(payment.find("amount"));
            if (!methods.contains(method))
                methods << method;
            settledAtSale += amount;
            if (int64_t* row = tender(method))
                *row += amount;
            else if (method == QLatin1String("store_credit"))
                figures.storeCreditCents += amount;
        }
        figures.mixedOrders += methods.size() > 1 ? 1 : 0;
        // What the sale left owing, less what was paid on it in the shift.
        int64_t owing = std::max<int64_t>(0, total - settledAtSale);
        for (Taken& payment : taken) {
            if (payment.orderID != order.documentID || owing == 0)
                continue;
            int64_t* row = tender(payment.method);
            if (!row)
                continue;
            // Pays no more than is owed and no more than the payment has left. A sale of 10000
            // with 4000 in cash at checkout owes 6000; 3000 in cash later in the shift gives a
            // share of 3000, so its cash row gets 7000 in all and 3000 stays on account.
            const int64_t share = std::min(owing, payment.cents);
            *row += share;
            if (payment.method == QLatin1String("cash"))
                cashToSales += share;
            payment.cents -= share;
            owing -= share;
        }
        figures.onAccountCents += owing;
    }
    // Cash that paid debts from before this shift or stayed on a customer's account. With 5000
    // taken on account in cash and 3000 of it used for this shift's sales, 2000 is left, so those
    // 3000 are not in two figures.
    figures.cashOnAccountCents = cashTaken - cashToSales;
    return figures;
}

void FakeServiceShop::wireCustomers()
{
    credit.clock = m_clock;
    credit.business = parseJson(R"({"name":"Café Centro","branchName":"Centro"})");
    // Gives all the customer's orders that are not canceled, paid ones included, with total and
    // paid amounts as they read now. A sale without a customer belongs to no statement.
    credit.ordersOf = [this](const QString& customerID) {
        std::vector<FakeServiceCredit::Order> owed;
        for (const FakeServiceSales::Order& order : sales.applied()) {
            const JsonValue body = parseJson(order.body);
            const JsonValue* customer = body.find("customer");
            if (!customer || text(*customer, "documentId") != customerID || sales.canceled().contains(order.documentID))
                continue;
            const JsonValue now = sales.readNow(order);
            owed.push_back({order.documentID, order.folio, cents(now.find("total")), cents(now.find("paid_cents")),
                            text(now, "createdAt")});
        }
        return owed;
    };
    // Applies part of a customer's payment to one order in the sales, so the order's balance and
    // the shift's figures follow. Without a reference in the body, the method's name is used as
    // the transaction id.
    credit.payOrder = [this](const QString& orderID, int64_t amount, const JsonValue& body) {
        const JsonValue* reference = body.find("reference");
        const QString method = text(body, "method");
        sales.payOnAccountElsewhere(orderID, amount, method,
                                    reference && reference->isString() ? reference->toQString() : method);
    };
    // A customer's record shows her balance and purchases as her statement
    // and the sales do.
    directory.present = [this](JsonValue& customer) {
        const QString id = text(customer, "documentId");
        if (credit.customers().contains(id))
            customer.set("credit_balance", credit.debt(id));
        JsonValue::Array orders;
        for (const FakeServiceSales::Order& order : sales.applied()) {
            const JsonValue body = parseJson(order.body);
            const JsonValue* buyer = body.find("customer");
            if (!buyer || text(*buyer, "documentId") != id)
                continue;
            const JsonValue now = sales.readNow(order);
            orders.push_back(JsonValue(JsonValue::Object{{"documentId", order.documentID},
                                                         {"order_number", order.folio},
                                                         {"order_status", text(now, "order_status")},
                                                         {"total", pesos(cents(now.find("total")))},
                                                         {"createdAt", text(now, "createdAt")}}));
        }
        customer.set("orders", JsonValue(std::move(orders)));
    };
    sales.customerOf = [this](const QString& customerID) { return customerNamed(customerID); };
    quotes.customerOf = [this](const QString& customerID) { return customerNamed(customerID); };
}

// Leaves out fields that are empty, and gives the id alone for a customer the directory doesn't
// have, so an order can still name her.
JsonValue FakeServiceShop::customerNamed(const QString& customerID) const
{
    JsonValue named(JsonValue::Object{{"documentId", customerID}});
    if (const JsonValue* found = directory.findCustomer(customerID))
        for (const char* key : {"firstName", "lastName", "email", "phone", "whatsapp"})
            if (!text(*found, key).isEmpty())
                named.set(key, text(*found, key));
    return named;
}

// Can be run again at will, as observe() does after each write to the customers: only ids without
// an account get one, so existing balances are not reset.
void FakeServiceShop::knowCustomers()
{
    for (const JsonValue& customer : directory.customers) {
        const QString id = text(customer, "documentId");
        if (!credit.customers().contains(id))
            credit.put(id, {text(customer, "name"), {}, 0, QStringLiteral("MXN")});
    }
}

void FakeServiceShop::wireSales()
{
    sales.clock = m_clock;
    quotes.clock = m_clock;
    approvals.clock = m_clock;
    sales.reportsOrders = true;
    sales.availability = parseJson(R"({"cardProvider":"clip","manualCardEnabled":true,"terminals":[)"
                                   R"({"key":"clip:T-1","provider":"clip","reference":"T-1","label":"Caja 1","enabled":true,)"
                                   R"("configured":true,"assignment":"branch"}],)"
                                   R"("tenantId":"tenant-1","branchDocumentId":"branch-1"})");
    // A sale made settles what it names: a table's portion (refused when
    // the table changed), a kiosk order, a discount grant; and it takes
    // its articles out of stock.
    kiosk.linkSalesOf(sales);
    const auto kioskOrders = sales.settleOrder;
    sales.settleOrder = [this, kioskOrders](const JsonValue& body, const QString& id,
                                            const QString& folio) -> std::optional<Reply> {
        // The tables come first because they can refuse. At that point no grant has been used and
        // no stock taken, so a refused sale leaves nothing to undo.
        if (const auto refused = tables.settle(body, id, folio))
            return Reply::json(refused->first, refused->second);
        kioskOrders(body, id, folio);
        if (const JsonValue* grant = body.find("discountApprovalId"); grant && grant->isString())
            approvals.consume(grant->toQString());
        for (const JsonValue& line : body.find("lines") ? body.find("lines")->array() : JsonValue::Array{}) {
            const int64_t number = cents(line.find("id"));
            for (JsonValue& article : catalog.products) {
                const JsonValue* tracked = article.find("trackStock");
                // Only articles whose "trackStock" is true are counted down: 5 held and 2 sold
                // leave 3. The count may go below zero, as sales beyond the stock are not stopped
                // here.
                if (cents(article.find("id")) == number && tracked && tracked->isBool() && tracked->toBool())
                    article.set("stock", cents(article.find("stock")) - cents(line.find("qty")));
            }
        }
        return std::nullopt;
    };
    // Makes the first sale a second time under a new key, so one purchase ends up as two orders,
    // which deduplication by key can't catch. The empty answer lets the program's own create be
    // answered as usual.
    if (m_options.resendFirstSale)
        sales.eachAfterCreate = [this, resent = false]() mutable -> std::optional<Reply> {
            if (resent || sales.applied().empty())
                return std::nullopt;
            // Set before the second order is made, so the hook does nothing should that order come
            // through it as well.
            resent = true;
            QByteArray body = sales.applied().back().body;
            const QString key = parseJson(body).find("idempotencyKey")->toQString();
            // Only the key's bytes are exchanged in the stored body. The rest stays as it was,
            // keys in order and slashes escaped, so the body is still in the one form the sales
            // accept.
            body.replace(key.toUtf8(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
            sales.makeElsewhere(body);
            return std::nullopt;
        };
}

void FakeServiceShop::wireQuotes()
{
    // A converted quote's order reads as it stands, paid or not.
    quotes.linkedOrderNow = [this](const QString& orderID) -> std::optional<JsonValue> {
        for (const FakeServiceSales::Order& order : sales.applied())
            if (order.documentID == orderID)
                return sales.readNow(order);
        return std::nullopt;
    };
    // A converted quote is an order of the sales, to be charged as any.
    quotes.makeOrder = [this](const FakeServiceQuotes::Quote& quote) {
        JsonValue::Array lines;
        // A stored quote line names its article by document id or SKU, while a sale's line needs
        // the catalog's number, so it is looked up here. The tax code is put in lower case, as in
        // the other requests to be priced.
        for (const JsonValue& stored : quote.lines.array()) {
            int64_t number = 0;
            for (const JsonValue& article : catalog.products)
                if (text(article, "documentId") == text(stored, "productDocumentId") || text(article, "sku") == text(stored, "sku"))
                    number = cents(article.find("id"));
            JsonValue line(JsonValue::Object{{"id", number},
                                             {"sku", text(stored, "sku")},
                                             {"name", text(stored, "name")},
                                             {"price", cents(stored.find("unit_price_cents"))},
                                             {"qty", cents(stored.find("qty"))},
                                             {"taxCategory", text(stored, "tax_category_code").toLower()}});
            if (const int64_t off = cents(stored.find("discount_cents")); off > 0)
                line.set("discountCents", off);
            lines.push_back(std::move(line));
        }
        // The order starts with no payments, so its whole total is owing. Its idempotency key
        // comes from the quote's id, so the sales make at most one order from a quote.
        JsonValue body(JsonValue::Object{{"lines", JsonValue(std::move(lines))},
                                         {"payments", JsonValue::emptyArray()},
                                         {"expectedTotalCents", quote.total},
                                         {"expectedQuoteHash", quote.hash},
                                         {"notes", QString(QStringLiteral("Cotización ") + quote.folio)},
                                         {"idempotencyKey", QString(QStringLiteral("quote-") + quote.id)},
                                         {"cod", false},
                                         {"allowOutOfStock", false}});
        if (quote.customer)
            body.set("customer", JsonValue(JsonValue::Object{{"documentId", *quote.customer}}));
        // The sales refuse a body whose keys are not sorted or whose slashes are not escaped, so
        // the writer is set to that form.
        JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
        writer.value(body);
        sales.makeElsewhere(writer.takeBytes());
        const FakeServiceSales::Order& made = sales.applied().back();
        return std::pair(made.documentID, made.folio);
    };
}

// The hooks and routes here read the operation settings when they are asked and keep no copy, so a
// saved rule applies from the next request. Discounts are read at the branch's level, transfers
// and quotes at the tenant's.
void FakeServiceShop::wireSettings()
{
    // The discount rules of the branch are the policy approvals follow.
    approvals.policy = [this] {
        const JsonValue& rules = operationSettings.values(QStringLiteral("discounts"), QStringLiteral("branch"));
        const JsonValue* enabled = rules.find("enabled");
        const JsonValue* roles = rules.find("roleAutoApprovalBasisPoints");
        // Only a true boolean enables discounts; a missing or differently typed value leaves them
        // off. Without role limits an empty object is sent, so the field is there in either case.
        return JsonValue(JsonValue::Object{{"enabled", enabled && enabled->isBool() && enabled->toBool()},
                                           {"maxDiscountBasisPoints", cents(rules.find("maxDiscountBasisPoints"))},
                                           {"roleAutoApprovalBasisPoints", roles ? *roles : JsonValue::emptyObject()}});
    };
    // A request waits as long as the branch's rules say.
    approvals.expiresMinutes = [this] {
        const JsonValue& rules = operationSettings.values(QStringLiteral("discounts"), QStringLiteral("branch"));
        const int64_t minutes = cents(rules.find("requestExpiresMinutes"));
        // A missing, zero or negative time falls back to 30 minutes, so a request doesn't expire
        // the moment it is made.
        return minutes > 0 ? minutes : int64_t(30);
    };
    operations.answer("GET", QStringLiteral("/api/mobile/pos/transfer/settings"), [this](const Request&) {
        const JsonValue& kept = operationSettings.values(QStringLiteral("transfers"), QStringLiteral("tenant"));
        const JsonValue* enabled = kept.find("enabled");
        return Reply::json(200, JsonValue(JsonValue::Object{
                                    {"settings", JsonValue(JsonValue::Object{
                                                     {"enabled", enabled && enabled->isBool() && enabled->toBool()},
                                                     {"bank_name", text(kept, "bank_name")},
                                                     {"account_holder", text(kept, "account_holder")},
                                                     {"clabe", text(kept, "clabe")},
                                                     {"instructions", text(kept, "instructions")}})}}));
    });
    operations.answer("GET", QStringLiteral("/api/tenant/quote-settings"), [this](const Request&) {
        // The days are read with cents(), used here just as a reader of whole numbers; nothing is
        // converted.
        const JsonValue& kept = operationSettings.values(QStringLiteral("quotes"), QStringLiteral("tenant"));
        return Reply::json(200, JsonValue(JsonValue::Object{
                                    {"settings", JsonValue(JsonValue::Object{
                                                     {"default_validity_days", cents(kept.find("default_validity_days"))}})}}));
    });
    // The receipt's names and logos are the company's branding.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/tenant/branding"), [this](const Request&) {
        JsonValue names(JsonValue::Object{{"tenantName", "Café Centro"},
                                          {"branchName", "Centro"},
                                          {"branchAddress", "Av. Juárez 120, Centro, Ciudad de México"}});
        // The branding keeps a logo as a data URI and the receipt wants the base64 alone:
        // "data:image/png;base64,AAAA" is sent as "AAAA". Without a comma the field is left out.
        const auto logo = [&](const char* kept, const char* sent) {
            const QString dataUri = text(branding.stored, kept);
            const qsizetype comma = dataUri.indexOf(QLatin1Char(','));
            if (comma > 0)
                names.set(sent, dataUri.mid(comma + 1));
        };
        logo("logo_base64", "logoBase64");
        logo("logo_thermal_base64", "thermalLogoBase64");
        return data(std::move(names));
    });
}

// Runs after each answer. Derived state is renewed first, then at most one miss is noted for the
// request, and writes are told last, when the areas already agree with each other.
void FakeServiceShop::observe(const Request& request, const Reply& reply)
{
    if (request.path.startsWith(QLatin1String("/api/mobile/tax/management")) && request.method != "GET")
        taxConfiguration.follow(tax.configuration);
    if (request.path.startsWith(QLatin1String("/api/crm/customers")) && request.method != "GET")
        knowCustomers();
    QString miss;
    // The lists only say what has happened so far, so a list longer than at the last request means
    // this one added to it. The checks go from most to least serious: a handler that faulted is
    // reported as that, not as a generic answer.
    if (m_faultsSeen < m_service->handlerFaults.size())
        miss = QStringLiteral("500 fault of the fake: ") + m_service->handlerFaults.last();
    else if (reply.kind == Reply::Kind::answer && reply.status == 404)
        miss = QStringLiteral("404 ") + QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    else if (m_refusalsSeen < operations.refusals.size())
        miss = QStringLiteral("400 ") + operations.refusals.last();
    else if (m_genericsSeen < operations.generics.size())
        miss = QStringLiteral("generic ") + operations.generics.last();
    // All three counts move on even if one miss was chosen, so an entry passed over now is not
    // blamed on the next request.
    m_faultsSeen = m_service->handlerFaults.size();
    m_refusalsSeen = operations.refusals.size();
    m_genericsSeen = operations.generics.size();
    if (!miss.isEmpty()) {
        unanswered << miss;
        if (missed)
            missed(miss);
    }
    if (request.method != "GET")
        tellWrites();
}

// Settling at the terminal happens outside a request, so observe() doesn't run and the writes have
// to be told here.
void FakeServiceShop::settleCharges()
{
    sales.settleCharges();
    tellWrites();
}

// The ledger is updated even when nobody listens, so a listener set later hears of new writes
// only, not of those made before it.
void FakeServiceShop::tellWrites()
{
    if (!m_ledger)
        return;
    for (const QString& line : m_ledger->update())
        if (wrote)
            wrote(line);
}
