/*
 * Plays the table-service side of a point of sale in memory, answering account listings, amount
 * previews, checkout preparation and tax quotes with JSON. An account holds rounds of lines of
 * units, and the money still owed lives on the units in integer cents. Requests enter through the
 * handlers set by attach() and pass to answer(), which logs them and picks the method. prepare()
 * turns a selection of units into sale lines, a quote and a handoff without changing the account;
 * settle() later takes that handoff and moves the money. The two are tied by the account's
 * revision, which changes with its version, so a handoff made before another payment or round is
 * turned down.
 */
#include "support/FakeServiceTables.h"

#include <map>

#include <QCryptographicHash>

#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceOperations.h"
#include "support/FakeServiceSales.h"

using Reply = FakeService::Reply;

namespace {

// Percent on top of the net price. Prices already contain it, so quote() takes it out over 116 and
// not over 100.
constexpr int64_t kTaxPercent = 16;

// A missing key, a value that is not a number and a number without an exact integer all give
// `otherwise`, so callers can read optional fields such as "discountCents" without checking first.
int64_t whole(const JsonValue& object, std::string_view key, int64_t otherwise = 0)
{
    const JsonValue* value = object.find(key);
    return value && value->isNumber() ? value->exactInteger().value_or(otherwise) : otherwise;
}

// A missing or non-string value reads as an empty string, so a request without a "revision" fails
// the comparison with the account's hash and is answered like a stale one.
QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

// The conflict reply, 409, shared by stale revisions and by allocations that settle() can no
// longer apply.
std::pair<int, JsonValue> changed()
{
    return {409, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", "SERVE_ACCOUNT_CHANGED"}})}})};
}

// A 422 refusal, with the code nested under "error" as in changed(), so a client reads both in the
// same way.
std::pair<int, JsonValue> refused(const char* code)
{
    return {422, JsonValue(JsonValue::Object{{"error", JsonValue(JsonValue::Object{{"code", code}})}})};
}

}  // namespace

// The hex SHA-256 of id and version: account "a1" at version 3 hashes "a1#3". Edits to the account
// that leave the version alone keep the revision, so code that must invalidate earlier handoffs
// has to raise the version.
QString FakeServiceTables::Account::revision() const
{
    return QString::fromLatin1(
        QCryptographicHash::hash((id + u'#' + QString::number(version)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Points at the stored account and not at a copy, which is how addRound() and settle() change it.
// An unknown id gives null.
FakeServiceTables::Account* FakeServiceTables::account(const QString& id)
{
    for (Account& account : accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

// Builds an account with one delivered round, so its units can be paid at once. Each pair of cents
// and optional seat gets its own product, line and single unit. Opening "a1" with two pairs makes
// round "a1-r1", products "p-a1-1" and "p-a1-2", and units "a1-u1" and "a1-u2".
FakeServiceTables::Account& FakeServiceTables::open(const QString& id, const QString& table,
                                                    const std::vector<std::pair<int64_t, std::optional<int64_t>>>& units)
{
    Account account{id, table, {}, {}, false, 1};
    Round round{id + "-r1", "1", true, {}};
    int index = 0;
    for (const auto& [cents, seat] : units) {
        ++index;
        // The index restarts with each account, but the numeric id and SKU count on from the
        // products already present. After a first account with two units, the next account's first
        // product is number 103 with "SKU3", though its name is "Platillo 1" again.
        const Product& made = products.emplace_back(
            Product{QStringLiteral("p-%1-%2").arg(id).arg(index), int64_t(products.size()) + 101,
                    QStringLiteral("Platillo %1").arg(index), QStringLiteral("SKU%1").arg(products.size() + 1)});
        // The original and the remaining cents start equal; settle() lowers the remaining part and
        // leaves the original as it was.
        round.lines.push_back({made.documentID, made.name, cents,
                               {Unit{QStringLiteral("%1-u%2").arg(id).arg(index), seat, cents, cents, false}}});
    }
    account.rounds.push_back(std::move(round));
    accounts.push_back(std::move(account));
    // Refers to the stored account, so a caller can adjust it further before the first request.
    return accounts.back();
}

// Adds a delivered round with one line of one unit, as if more had been ordered meanwhile. The
// account must already exist. An unknown product is accepted and its id serves as the name. On
// "a1" with one round this makes round "a1-r2" and unit "a1-k2"; the "k" keeps the unit apart from
// open()'s "a1-u2", since settle() looks units up by id alone.
void FakeServiceTables::addRound(const QString& accountID, const QString& productID, int64_t cents)
{
    Account* target = account(accountID);
    const Product* known = product(productID);
    const auto number = int64_t(target->rounds.size()) + 1;
    Round round{QStringLiteral("%1-r%2").arg(accountID).arg(number), QString::number(number), true, {}};
    round.lines.push_back({productID, known ? known->name : productID, cents,
                           {Unit{QStringLiteral("%1-k%2").arg(accountID).arg(number), std::nullopt, cents, cents, false}}});
    target->rounds.push_back(std::move(round));
    // Makes revisions handed out earlier stale, so a prepare or settle that did not see this round
    // is answered 409.
    ++target->version;
}

// Null for an unknown id; addRound() and linesOf() then fall back to values of their own.
const FakeServiceTables::Product* FakeServiceTables::product(const QString& documentID) const
{
    for (const Product& product : products)
        if (product.documentID == documentID)
            return &product;
    return nullptr;
}

// Writes the account and sums its totals in the same pass. The remaining total covers undelivered
// rounds too, so it can exceed the "availableCents" of a preview, which counts delivered rounds
// only.
JsonValue FakeServiceTables::toJson(const Account& account) const
{
    JsonValue::Array rounds;
    int64_t remaining = 0, paid = 0;
    for (const Round& round : account.rounds) {
        JsonValue::Array lines;
        for (const Line& line : round.lines) {
            JsonValue::Array units;
            for (const Unit& unit : line.units) {
                JsonValue json(JsonValue::Object{{"id", unit.id},
                                                 {"originalCents", JsonValue(unit.originalCents)},
                                                 {"remainingCents", JsonValue(unit.remainingCents)},
                                                 {"settled", JsonValue(unit.settled)}});
                // A unit without a seat has no "seat" member at all, not a null one.
                if (unit.seat)
                    json.append("seat", JsonValue(*unit.seat));
                units.push_back(std::move(json));
                remaining += unit.remainingCents;
            }
            lines.push_back(JsonValue(JsonValue::Object{{"productDocumentId", line.product},
                                                        {"name", line.name},
                                                        {"quantity", JsonValue(int64_t(line.units.size()))},
                                                        {"unitPriceCents", JsonValue(line.priceCents)},
                                                        {"units", JsonValue(std::move(units))}}));
        }
        JsonValue json(JsonValue::Object{{"id", round.id},
                                         {"number", round.number},
                                         {"status", round.delivered ? "ready" : "preparing"},
                                         {"lines", JsonValue(std::move(lines))}});
        // A fixed time keeps replies the same from run to run; a round still in preparation has no
        // such member.
        if (round.delivered)
            json.append("deliveredAt", "2026-12-15T10:00:00Z");
        rounds.push_back(std::move(json));
    }
    JsonValue::Array receipts;
    for (const Receipt& receipt : account.receipts) {
        // Tips stay out of the paid total: settle() stores them beside "paidCents", already
        // subtracted from it.
        paid += receipt.paidCents;
        receipts.push_back(JsonValue(JsonValue::Object{{"orderDocumentId", receipt.orderDocumentId},
                                                       {"orderNumber", receipt.orderNumber},
                                                       {"paidCents", JsonValue(receipt.paidCents)},
                                                       {"tipCents", JsonValue(receipt.tipCents)}}));
    }
    return JsonValue(JsonValue::Object{{"accountId", account.id},
                                       {"revision", account.revision()},
                                       {"tableId", QString(QStringLiteral("table-") + account.id)},
                                       {"tableName", account.tableName},
                                       {"rounds", JsonValue(std::move(rounds))},
                                       {"remainingItemCents", JsonValue(remaining)},
                                       {"paidCents", JsonValue(paid)},
                                       {"discountLocked", JsonValue(account.discountLocked)},
                                       {"receipts", JsonValue(std::move(receipts))}});
}

// Lists products in the order they were made, with the same numeric id and SKU that linesOf() puts
// on sale lines, so a client can match the two.
std::vector<JsonValue> FakeServiceTables::catalog() const
{
    std::vector<JsonValue> listed;
    for (const Product& product : products)
        listed.push_back(FakeServiceCatalog::product(product.documentID, product.name, product.sku,
                                                     {{"id", JsonValue(product.numericID)},
                                                      {"isGlobal", JsonValue(true)},
                                                      {"trackStock", JsonValue(false)},
                                                      {"taxCategoryCode", JsonValue(product.taxCategory)}}));
    return listed;
}

// `charged` and `cents` run in parallel: cents[i] is what is charged now for charged[i], not the
// line's own price. Two units of one product at 5000 each become one line of quantity 2; charged
// 5000 and 3000 they become two lines.
JsonValue FakeServiceTables::linesOf(const std::vector<std::pair<const Unit*, const Line*>>& charged,
                                     const std::vector<int64_t>& cents) const
{
    // One sale line per product and price, in first-seen order, as the
    // register merges them.
    JsonValue::Array lines;
    // Holds positions in `lines` and not pointers, because the array grows while the map is in
    // use.
    std::map<std::pair<QString, int64_t>, size_t> at;
    for (size_t i = 0; i < charged.size(); ++i) {
        const Line& line = *charged[i].second;
        const std::pair<QString, int64_t> key{line.product, cents[i]};
        if (const auto found = at.find(key); found != at.end()) {
            JsonValue& merged = lines[found->second];
            merged.set("qty", JsonValue(whole(merged, "qty") + 1));
            continue;
        }
        // A product not in the list still gets a line, with id 0, an empty SKU, the name from the
        // account's line and the standard tax category.
        const Product* known = product(line.product);
        at.emplace(key, lines.size());
        lines.push_back(JsonValue(JsonValue::Object{{"id", JsonValue(known ? known->numericID : 0)},
                                                    {"sku", known ? known->sku : QString()},
                                                    {"name", known ? known->name : line.name},
                                                    {"price", JsonValue(cents[i])},
                                                    {"qty", JsonValue(int64_t(1))},
                                                    {"taxCategory", known ? known->taxCategory : QStringLiteral("standard")}}));
    }
    return JsonValue(std::move(lines));
}

// Expects a "lines" array whose entries have an "id"; other missing figures count as 0.
JsonValue FakeServiceTables::quote(const JsonValue& request)
{
    // Prices include their tax: each line's gross is its price × quantity
    // less its discount, and the tax in it is 16/116 of that, rounded down.
    JsonValue::Array lines;
    int64_t subtotal = 0, tax = 0;
    for (const JsonValue& line : request.find("lines")->array()) {
        const int64_t gross = whole(line, "price") * whole(line, "qty") - whole(line, "discountCents");
        // The net is what is left after the rounded tax, so the two add up to the gross again. A
        // gross of 11600 holds 1600 of tax; 10000 holds 1379, with a net of 8621.
        const int64_t included = gross * kTaxPercent / (100 + kTaxPercent);
        subtotal += gross - included;
        tax += included;
        lines.push_back(JsonValue(JsonValue::Object{{"id", *line.find("id")},
                                                    {"net", JsonValue(gross - included)},
                                                    {"tax", JsonValue(included)},
                                                    {"gross", JsonValue(gross)}}));
    }
    // The tip carries no tax and is in no line: it joins the total at the end.
    const JsonValue* handoff = request.find("serveHandoff");
    const int64_t tip = handoff ? whole(*handoff, "tipCents") : 0;
    // The hash is the same for every request, so it cannot tell one built-in quote from another.
    return JsonValue(JsonValue::Object{{"subtotal", JsonValue(subtotal)},
                                       {"taxTotal", JsonValue(tax)},
                                       {"total", JsonValue(subtotal + tax + tip)},
                                       {"tipCents", JsonValue(tip)},
                                       {"quoteHash", QString(64, u'c')},
                                       {"lines", JsonValue(std::move(lines))},
                                       {"taxSummary", JsonValue::emptyArray()}});
}

// Uses quote() unless a `pricing` function is set, in which case that function's reply is brought
// to the same shape. Such a reply needs "subtotal", "taxTotal", "total" and "lines", and its total
// must leave the tip out, because the tip is added here.
JsonValue FakeServiceTables::priced(const JsonValue& request) const
{
    if (!pricing)
        return quote(request);
    JsonValue reply = pricing(request);
    // The table service states its quote in integer cents with its hash
    // beside them, whichever way the tax quote wrote its figures.
    const auto cents = [](const JsonValue* figure) -> int64_t {
        // Text must hold whole cents: "11600" gives 11600, while text that does not parse as an
        // integer, such as "116.00", gives 0.
        return figure->isString() ? figure->toQString().toLongLong() : figure->exactInteger().value_or(0);
    };
    for (const char* key : {"subtotal", "taxTotal", "total"})
        reply.set(key, JsonValue(cents(reply.find(key))));
    // A copy, so the converted figures take effect only once it is set back on the reply.
    JsonValue::Array lines = reply.find("lines")->array();
    for (JsonValue& line : lines)
        for (const char* key : {"net", "tax", "gross"})
            line.set(key, JsonValue(cents(line.find(key))));
    reply.set("lines", JsonValue(std::move(lines)));
    // The hash may come inside "context" instead; one already at the top level is kept.
    if (const JsonValue* context = reply.find("context"); context && !reply.find("quoteHash"))
        reply.set("quoteHash", *context->find("quoteHash"));
    const JsonValue* handoff = request.find("serveHandoff");
    const int64_t tip = handoff ? whole(*handoff, "tipCents") : 0;
    reply.set("total", JsonValue(cents(reply.find("total")) + tip));
    reply.set("tipCents", JsonValue(tip));
    return reply;
}

// Records the call and its body before any check, so refused and unknown calls show up in `calls`
// and `bodies` as well.
std::pair<int, JsonValue> FakeServiceTables::answer(const QString& path, const JsonValue& body)
{
    const QString call = path.section(u'/', -1);
    calls << (path.endsWith(QLatin1String("/tax/quote")) ? QStringLiteral("quote") : call);
    bodies.push_back(body);
    // Answered ahead of the register check, so a tax quote needs no "registerDocumentId".
    if (path.endsWith(QLatin1String("/tax/quote")))
        return {200, priced(body)};
    if (text(body, "registerDocumentId") != registerID)
        return refused("REGISTER_MISMATCH");
    if (call == QLatin1String("accounts")) {
        JsonValue::Array listed;
        // Without an "accountId" every account is listed. An unknown one gives an empty list with
        // status 200, where prepare() would refuse it.
        const QString wanted = text(body, "accountId");
        for (const Account& account : accounts)
            if (wanted.isEmpty() || account.id == wanted)
                listed.push_back(toJson(account));
        return {200, JsonValue(JsonValue::Object{{"enabled", true},
                                                 {"amountSplitVersion", JsonValue(int64_t(1))},
                                                 {"accounts", JsonValue(std::move(listed))}})};
    }
    if (call == QLatin1String("prepare"))
        return prepare(body);
    if (call == QLatin1String("amount-preview"))
        return amountPreview(body);
    return {404, JsonValue::emptyObject()};
}

namespace {

// `available` is what all open units owe, whatever the amount. `charged` and `cents` match by
// position and go to linesOf() as they are.
struct Plan {
    int64_t available = 0;
    JsonValue allocations;
    std::vector<std::pair<const FakeServiceTables::Unit*, const FakeServiceTables::Line*>> charged;
    std::vector<int64_t> cents;
};

// The open units of delivered rounds, in round, line and unit order.
std::vector<std::pair<const FakeServiceTables::Unit*, const FakeServiceTables::Line*>>
openUnits(const FakeServiceTables::Account& account)
{
    // The pointers lead into the account itself, so they hold only while its rounds, lines and
    // units stay in place.
    std::vector<std::pair<const FakeServiceTables::Unit*, const FakeServiceTables::Line*>> units;
    for (const auto& round : account.rounds)
        if (round.delivered)
            for (const auto& line : round.lines)
                for (const auto& unit : line.units)
                    if (!unit.settled)
                        units.push_back({&unit, &line});
    return units;
}

// An amount spread over the open units in order: each takes what it still
// owes until the amount is used up.
Plan plan(const FakeServiceTables::Account& account, int64_t amount)
{
    // With units owing 5000 and 3000, an amount of 6000 takes 5000 and then 1000, leaves 0 and
    // 2000 as remainders, and reports 8000 available.
    Plan plan;
    JsonValue::Array allocations;
    int64_t left = amount;
    for (const auto& [unit, line] : openUnits(account)) {
        const int64_t owed = unit->remainingCents;
        plan.available += owed;
        // Goes on instead of stopping, so the units after the amount is used up still count as
        // available.
        if (left == 0 || owed == 0)
            continue;
        const int64_t taken = std::min(owed, left);
        left -= taken;
        allocations.push_back(JsonValue(JsonValue::Object{{"unitId", unit->id},
                                                          {"amountCents", JsonValue(taken)},
                                                          {"grossCents", JsonValue(taken)},
                                                          {"grossRemainderCents", JsonValue(owed - taken)}}));
        plan.charged.push_back({unit, line});
        plan.cents.push_back(taken);
    }
    plan.allocations = JsonValue(std::move(allocations));
    return plan;
}

}  // namespace

// Shows how an amount would be spread and changes nothing. An amount above what is open is not
// refused here as it is in prepare(): 9000 against 8000 gives -1000 remaining.
std::pair<int, JsonValue> FakeServiceTables::amountPreview(const JsonValue& body)
{
    const Account* found = account(text(body, "accountId"));
    if (!found)
        return refused("SERVE_ACCOUNT_NOT_FOUND");
    if (text(body, "revision") != found->revision())
        return changed();
    const int64_t amount = whole(body, "fixedAmountCents");
    const Plan spread = plan(*found, amount);
    return {200, JsonValue(JsonValue::Object{{"availableCents", JsonValue(spread.available)},
                                             {"remainingCents", JsonValue(spread.available - amount)},
                                             {"allocations", spread.allocations}})};
}

// Prepares a checkout for chosen units, for a fixed amount or, with neither given, for everything
// open; "unitIds" wins if both are present. The account stays as it is until settle() gets the
// handoff.
std::pair<int, JsonValue> FakeServiceTables::prepare(const JsonValue& body)
{
    const Account* found = account(text(body, "accountId"));
    if (!found)
        return refused("SERVE_ACCOUNT_NOT_FOUND");
    if (text(body, "revision") != found->revision())
        return changed();
    JsonValue handoff(JsonValue::Object{{"registerDocumentId", registerID},
                                        {"accountId", found->id},
                                        {"revision", found->revision()}});
    std::vector<std::pair<const Unit*, const Line*>> charged;
    std::vector<int64_t> cents;
    // Set only for a fixed amount, and so also decides whether the reply states the available and
    // remaining cents.
    std::optional<Plan> spread;
    if (const JsonValue* ids = body.find("unitIds")) {
        JsonValue::Array allocations;
        // Charges follow the order of the request. An id that matches no open unit, because it is
        // settled, undelivered or unknown, adds nothing and raises no error.
        for (const JsonValue& id : ids->array())
            for (const auto& [unit, line] : openUnits(*found))
                if (unit->id == id.toQString()) {
                    charged.push_back({unit, line});
                    cents.push_back(unit->remainingCents);
                    allocations.push_back(JsonValue(JsonValue::Object{{"unitId", unit->id},
                                                                      {"amountCents", JsonValue(unit->remainingCents)}}));
                }
        handoff.append("portion", JsonValue(JsonValue::Object{{"allocations", JsonValue(std::move(allocations))}}));
    } else if (body.find("fixedAmountCents")) {
        const int64_t amount = whole(body, "fixedAmountCents");
        spread = plan(*found, amount);
        // The exact amount passes: with 8000 open, 8000 is accepted and 8001 refused.
        if (spread->available < amount)
            return refused("SERVE_AMOUNT_TOO_HIGH");
        charged = spread->charged;
        cents = spread->cents;
        handoff.append("fixedAmountCents", JsonValue(amount));
        handoff.append("portion", JsonValue(JsonValue::Object{{"allocations", spread->allocations}}));
    } else {
        // No "portion" goes into the handoff here; settle() reads its absence as every open unit
        // in full.
        for (const auto& [unit, line] : openUnits(*found)) {
            charged.push_back({unit, line});
            cents.push_back(unit->remainingCents);
        }
    }
    if (const JsonValue* discount = body.find("tableDiscountCents"))
        handoff.append("tableDiscountCents", *discount);
    // priced() takes the tip from the handoff, so it has to be there before the request below is
    // built.
    if (const JsonValue* tip = body.find("tipCents"))
        handoff.append("tipCents", *tip);
    JsonValue lines = linesOf(charged, cents);
    // The same shape a tax quote request has, priced by the same method, so both give the same
    // figures for the same lines and tip.
    JsonValue request(JsonValue::Object{{"lines", lines}, {"serveHandoff", handoff}});
    JsonValue reply(JsonValue::Object{{"lines", lines}, {"serveHandoff", handoff}, {"quote", priced(request)}});
    if (spread) {
        reply.append("availableCents", JsonValue(spread->available));
        reply.append("remainingCents", JsonValue(spread->available - whole(body, "fixedAmountCents")));
    }
    return {200, reply};
}

// Applies a paid sale to its account. No value means the order may go on, either because it has no
// handoff and concerns no table or because the money was taken; a value is the refusal to send
// back.
std::optional<std::pair<int, JsonValue>> FakeServiceTables::settle(const JsonValue& createBody, const QString& orderID,
                                                                   const QString& folio)
{
    const JsonValue* handoff = createBody.find("serveHandoff");
    if (!handoff)
        return std::nullopt;
    Account* found = account(text(*handoff, "accountId"));
    // An unknown account is answered as a conflict here, unlike the 422 of prepare().
    if (!found || text(*handoff, "revision") != found->revision())
        return changed();
    // Cents to take by unit id: from the portion if the handoff has one, otherwise all that each
    // open unit owes.
    std::map<QString, int64_t> taking;
    if (const JsonValue* portion = handoff->find("portion")) {
        for (const JsonValue& allocation : portion->find("allocations")->array())
            taking[text(allocation, "unitId")] = whole(allocation, "amountCents");
    } else {
        for (const auto& [unit, line] : openUnits(*found))
            taking[unit->id] = unit->remainingCents;
    }
    // Checked whole before anything changes: a unit not open, or asked
    // for more than it owes, refuses the order.
    std::map<QString, Unit*> units;
    for (Round& round : found->rounds)
        for (Line& line : round.lines)
            for (Unit& unit : line.units)
                units[unit.id] = &unit;
    // The count comes first so that the lookups after it find a real unit; indexing the map with
    // an unknown id would insert a null pointer.
    for (const auto& [id, cents] : taking)
        if (!units.count(id) || units[id]->settled || cents > units[id]->remainingCents)
            return changed();
    for (const auto& [id, cents] : taking) {
        Unit& unit = *units[id];
        unit.remainingCents -= cents;
        // A unit paid in part stays open for the rest: 1000 off 3000 leaves 2000, and a later 2000
        // settles it. `paidByUnit` adds up both payments to 3000.
        unit.settled = unit.remainingCents == 0;
        paidByUnit[id] += cents;
    }
    const int64_t tip = whole(*handoff, "tipCents");
    // The expected total includes the tip, so it is split here: 11000 with a tip of 1000 is stored
    // as 10000 paid and 1000 tip.
    found->receipts.push_back({orderID, folio, whole(createBody, "expectedTotalCents") - tip, tip});
    // Ends the life of this revision, so sending the same handoff a second time is answered 409
    // and takes nothing twice.
    ++found->version;
    return std::nullopt;
}

// Hooks the tables into the service's operations. The handlers keep plain pointers to this object
// and to `sales`, so both must live as long as requests can arrive. Without `sales` no checkout
// lookup is registered.
void FakeServiceTables::attach(FakeServiceOperations& operations, const FakeServiceSales* sales)
{
    if (sales)
        operations.answer("POST", QStringLiteral("/api/mobile/pos/serve/checkout-lookup"),
                          [sales](const FakeService::Request& request) {
                              // Finds the sale made under this key. A key without a sale is a
                              // normal answer, 200 with null data. This route bypasses answer(),
                              // so it checks no register and leaves no trace in `calls`.
                              const QString key = text(request.json(), "idempotencyKey");
                              const auto made = sales->orders().find(key);
                              if (made == sales->orders().end())
                                  return Reply::json(200, JsonValue(JsonValue::Object{{"data", nullptr}}));
                              return Reply::json(200, JsonValue(JsonValue::Object{
                                                          {"data", JsonValue(JsonValue::Object{
                                                                       {"documentId", made->second.documentID},
                                                                       {"order_number", made->second.folio}})}}));
                          });
    for (const char* path : {"/api/mobile/pos/serve/accounts", "/api/mobile/pos/serve/prepare",
                             "/api/mobile/pos/serve/amount-preview", "/api/mobile/tax/quote"}) {
        const QString route = QString::fromLatin1(path);
        // Each handler keeps its own copy of the route, since the loop's string is gone by the
        // time a request comes, and answer() needs the path to choose the call.
        operations.answer("POST", route, [this, route](const FakeService::Request& request) {
            const auto [status, body] = answer(route, request.json());
            return Reply::json(status, body);
        });
    }
}
