/*
 * Prepares the charge for a served table: all of it, chosen units, shares of units, an equal share
 * or a fixed amount. prepare checks the request, turns the selection into unit ids, an amount or a
 * portion of allocations, and picks a route: the service prices it in one call, or catalogue lines
 * are built here and sent to the quote call. Both routes end in validatePreparation, which adds
 * the figures up again before a result is returned. An Ask carries the request by value through
 * the coroutines. A refusal the user can act on carries a Spanish message, while data that does
 * not fit together is thrown as an invalid response.
 */
#include "connected/orders/serve/ZeltoConnectedServeClient.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>

#include "connected/orders/serve/ZeltoConnectedServeWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "domain/ZeltoError.h"

using ServeClient = ZeltoConnectedServeClient;
using Handoff = ZeltoConnectedServeHandoff;
using Allocation = Handoff::Portion::Allocation;
using Kind = ZeltoServeSelection::Kind;
namespace ServeWire = ZeltoConnectedServeWire;
using Quote = ServeWire::Quote;
using Prepared = ServeWire::Prepared;
using AmountPlan = ServeWire::AmountPlan;
using namespace ZeltoConnectedJson;

namespace {

constexpr size_t kLargestUnitCount = 10'000;
// Applies to a single catalogue row and again to the merged quantity of a line, so several rows of
// one product cannot add up past it.
constexpr int64_t kLargestQuantity = 9'999;

const char* const kRefreshAccount = "Actualiza la cuenta de Vivid antes de calcular la precuenta.";
const char* const kLegacyDiscount = "Las comandas antiguas se cobran completas y conservan sus importes originales.";
const char* const kChooseDelivered = "Elige artículos entregados que todavía estén pendientes.";
const char* const kAmountAboveZero = "Escribe un importe mayor que cero.";
const char* const kDeliverFirst = "Entrega las comandas pendientes antes de calcular la cuenta completa.";
const char* const kMissingPrice = "Falta el precio de un artículo de la mesa.";
const char* const kPartsRange = "Elige entre 2 y 100 partes.";
const char* const kRefreshToSplit = "Actualiza los artículos entregados antes de dividir la cuenta.";
const char* const kNothingToSplit = "No hay saldo entregado para dividir.";
const char* const kRefreshToDivide = "Actualiza los artículos entregados antes de dividirlos.";
const char* const kAboveAvailable = "El monto supera el saldo que se puede cobrar.";
const char* const kUnknownArticle = "No se pudo verificar un artículo de la mesa en el catálogo de esta caja.";

// Being noreturn, it lets callers use an optional right after the check that refuses its absence,
// with no else branch.
[[noreturn]] void refuseClient(const char* message)
{
    throw ZeltoError::invalid(QString::fromUtf8(message));
}

// For figures or ids that contradict each other, where the user has no choice to correct;
// refuseClient covers the cases with a message to show.
[[noreturn]] void unverified()
{
    throw ZeltoConnectedError::invalidResponse();
}

bool isID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}

bool money(int64_t cents)
{
    return Handoff::validMoney(cents);
}

// Empty when a value is not valid money or the running total would pass the maximum, so callers
// test the optional before they compare totals.
std::optional<int64_t> checkedSum(const std::vector<int64_t>& values)
{
    return ServeClient::sum(std::span<const int64_t>(values.data(), values.size()));
}

// The amounts still owed on the delivered units, by unit id.
QHash<QString, int64_t> deliveredAmounts(const ZeltoServeAccount& account)
{
    // insert replaces an earlier entry, so an id that came twice would keep its last amount.
    QHash<QString, int64_t> amounts;
    for (const ZeltoServeAccount::BillUnit& unit : account.deliveredUnits())
        amounts.insert(unit.id, unit.amountCents);
    return amounts;
}

// A unit charged all that remained of it after a part was paid.
struct Rest {
    QString name;
    int64_t cents = 0;
    bool taken = false;
};

// The portion's units that are charged what remained of them, an earlier
// part paid: by its allocations, or every delivered unit for the whole
// account.
std::vector<Rest> restsOf(const ZeltoServeAccount& account, const Handoff& handoff)
{
    std::vector<Rest> rests;
    const std::vector<ZeltoServeAccount::BillUnit> units = account.deliveredUnits();
    const auto add = [&](const ZeltoServeAccount::BillUnit& unit, int64_t charged) {
        // A rest needs both halves of the test: the charge clears the unit, and something had been
        // paid before. With 400 paid of 1000, a charge of 600 is a rest and a charge of 300 is
        // not; an untouched unit charged its full 1000 is not one either.
        if (charged > 0 && charged == unit.amountCents && unit.amountCents < unit.originalCents)
            rests.push_back({unit.name, charged});
    };
    // No portion means the whole account, where each unit is charged exactly what it still owes,
    // so only the earlier payment decides.
    if (!handoff.portion) {
        for (const ZeltoServeAccount::BillUnit& unit : units)
            add(unit, unit.amountCents);
        return rests;
    }
    for (const Allocation& allocation : handoff.portion->allocations)
        for (const ZeltoServeAccount::BillUnit& unit : units)
            if (unit.id == allocation.unitId)
                add(unit, allocation.amountCents);
    return rests;
}

// Whether every unit of `line` is one of `rests` (its name, charged its
// price), which it then takes; a line the rests do not account for whole is
// told as it comes.
bool takeRests(std::vector<Rest>& rests, const ZeltoConnectedSaleItem& line)
{
    // Matches are gathered first and marked once there are enough of them. A line of two at 600
    // with a single rest of 600 returns false and leaves that rest free for a later line. The
    // pointers hold because the vector does not grow meanwhile.
    std::vector<Rest*> found;
    for (Rest& rest : rests)
        if (!rest.taken && rest.name == line.name && rest.cents == line.price && int64_t(found.size()) < line.qty)
            found.push_back(&rest);
    if (int64_t(found.size()) != line.qty)
        return false;
    for (Rest* rest : found)
        rest->taken = true;
    return true;
}

// Borrows everything it names. Both callers bind registerID to a temporary that lives until the
// end of the calling expression, so a Check must be used at once and not stored.
struct Check {
    const ZeltoServeAccount& account;
    const ZeltoServeSelection& selection;
    const QString& registerID;
    const std::optional<std::vector<QString>>& unitIDs;
    const std::optional<int64_t>& amount;
    int64_t tipCents;
    const std::optional<int64_t>& tableDiscountCents;
};

// Proves a priced portion in integer cents against what was asked, rule
// after rule; the first that breaks refuses the whole reply.
ZeltoConnectedServePrepared validatePreparation(const Prepared& prepared, const QByteArray& quoteData, const Check& asked)
{
    const Handoff& handoff = prepared.handoff;
    const Quote& quote = prepared.quote;
    // Throws at the first broken rule, so each line below may rely on the ones above, for instance
    // when it uses an optional or indexes two lists together.
    const auto require = [](bool holds) {
        if (!holds)
            unverified();
    };
    require(handoff.isValid());
    // Neither handoffFor nor the request to the service sets a card amount, so a handoff that has
    // one does not answer what was asked.
    require(!handoff.terminalCardCents);
    // The revision ties the price to the account as it was when asked; a reply for another
    // revision could charge units that have changed since.
    require(handoff.registerDocumentId == asked.registerID && handoff.accountId == asked.account.accountId
            && handoff.revision == asked.account.revision);
    require(handoff.fixedAmountCents == asked.amount);
    // A missing tip counts as zero on both sides, because a zero tip is left out of the request
    // and of the handoff.
    require(handoff.tipCents.value_or(0) == asked.tipCents && quote.tipCents.value_or(0) == asked.tipCents);
    // Compared as optionals, so no discount and a discount of zero are different answers here,
    // unlike the tip.
    require(handoff.tableDiscountCents == asked.tableDiscountCents);
    require(Handoff::validRevision(quote.quoteHash));
    // The tip stands outside subtotal and tax: 1000 + 160 with a tip of 100 must give a total of
    // 1260.
    const std::optional<int64_t> total = ServeClient::sum({quote.subtotal, quote.taxTotal, asked.tipCents});
    require(total && *total == quote.total);
    // A discount that needs approval still passes and is flagged in the result; a blocked one ends
    // the preparation.
    require(quote.discountEvaluation != Quote::Outcome::blocked);
    // Lines and quote lines are paired by index further down, so their counts must agree first.
    require(!prepared.lines.empty() && quote.lines.size() == prepared.lines.size());
    // restsOf reads a missing portion as the whole account, so a full selection must not come back
    // with one.
    if (asked.selection.kind == Kind::full)
        require(!handoff.portion);
    const QHash<QString, int64_t> delivered = deliveredAmounts(asked.account);
    // Whole units: the same ids as asked, each charged exactly what it owes. The count and the set
    // are both needed: for a and b, a reply of a and a has the right count, but its set holds only
    // a.
    if (asked.unitIDs) {
        require(handoff.portion && handoff.portion->allocations.size() == asked.unitIDs->size());
        QSet<QString> allocated;
        for (const Allocation& allocation : handoff.portion->allocations) {
            allocated.insert(allocation.unitId);
            const auto owed = delivered.constFind(allocation.unitId);
            require(owed != delivered.cend() && *owed == allocation.amountCents);
        }
        require(allocated == QSet<QString>(asked.unitIDs->begin(), asked.unitIDs->end()));
    }
    // A fixed amount may take part of a unit, but no more than it owes and with no unit named
    // twice. The gross figures of the allocations must add up to the amount asked.
    if (asked.amount) {
        require(handoff.portion && !handoff.portion->allocations.empty());
        QSet<QString> allocated;
        std::vector<int64_t> gross;
        for (const Allocation& allocation : handoff.portion->allocations) {
            require(!allocated.contains(allocation.unitId));
            allocated.insert(allocation.unitId);
            const auto owed = delivered.constFind(allocation.unitId);
            require(owed != delivered.cend() && allocation.amountCents <= *owed);
            require(allocation.grossCents.has_value());
            gross.push_back(*allocation.grossCents);
        }
        const std::optional<int64_t> grossTotal = checkedSum(gross);
        require(grossTotal && *grossTotal == *asked.amount);
        // What is left plus what is charged must give what was available, as in 3000 + 2000 =
        // 5000. For a quote made from catalogue lines, both figures come from the plan that
        // amountPreview stored.
        require(prepared.remainingCents && prepared.availableCents);
        const std::optional<int64_t> covered = ServeClient::sum({*prepared.remainingCents, *asked.amount});
        require(covered && *covered == *prepared.availableCents);
        // The amount asked covers subtotal and tax without the tip, which comes on top of it.
        const std::optional<int64_t> taxed = ServeClient::sum({quote.subtotal, quote.taxTotal});
        require(taxed && *taxed == *asked.amount);
    }
    // Each line must add up by itself, net and tax to gross, and then the net and tax columns must
    // add up to the quote's subtotal and tax. An error in one line cannot be hidden by correct
    // totals.
    std::vector<int64_t> nets, taxes;
    for (const Quote::Line& line : quote.lines) {
        nets.push_back(line.net);
        taxes.push_back(line.tax);
        const std::optional<int64_t> gross = ServeClient::sum({line.net, line.tax});
        require(gross && *gross == line.gross);
    }
    const std::optional<int64_t> net = checkedSum(nets);
    const std::optional<int64_t> tax = checkedSum(taxes);
    require(net && *net == quote.subtotal && tax && *tax == quote.taxTotal);
    // The list is optional, but when present it needs one entry for each line, since it is read by
    // index below. Summing it also proves that each entry is valid money.
    if (quote.lineDiscountCents)
        require(quote.lineDiscountCents->size() == prepared.lines.size() && checkedSum(*quote.lineDiscountCents));
    for (size_t i = 0; i < prepared.lines.size(); ++i) {
        const ZeltoConnectedSaleItem& line = prepared.lines[i];
        // The quote must keep the order of the lines sent, because names and quantities are joined
        // to its figures by position.
        require(quote.lines[i].id == line.id && line.id > 0);
        require(!line.name.trimmed().isEmpty() && !line.taxCategory.trimmed().isEmpty() && line.qty >= 1);
        require(money(line.price));
        // Price times quantity is computed with an overflow check before it is tested as money; a
        // wrapped product could otherwise look like a valid amount.
        int64_t extended = 0;
        require(!__builtin_mul_overflow(line.price, line.qty, &extended) && money(extended));
        if (line.discountCents)
            require(*line.discountCents >= 0 && *line.discountCents <= extended);
    }

    ZeltoConnectedServePrepared result;
    std::vector<int64_t> discounts;
    // One list serves all the lines, and takeRests marks what it uses, so the same part-paid unit
    // cannot explain two lines.
    std::vector<Rest> rests = restsOf(asked.account, handoff);
    for (size_t i = 0; i < prepared.lines.size(); ++i) {
        const int64_t discount = quote.lineDiscountCents ? (*quote.lineDiscountCents)[i] : 0;
        discounts.push_back(discount);
        const ZeltoConnectedSaleItem& line = prepared.lines[i];
        result.precheck.lines.push_back(
            {int64_t(i), line.name, line.qty, quote.lines[i].gross, discount, takeRests(rests, line)});
    }
    result.precheck.subtotalCents = quote.subtotal;
    result.precheck.taxCents = quote.taxTotal;
    result.precheck.tipCents = asked.tipCents;
    result.precheck.totalCents = quote.total;
    // The discounts were already summed above, or all of them are zero because the quote gave
    // none, so the fallback does not hide a failed sum.
    result.precheck.discountCents = checkedSum(discounts).value_or(0);
    result.precheck.remainingCents = prepared.remainingCents;
    result.precheck.discountRequiresApproval = quote.discountEvaluation == Quote::Outcome::approvalRequired;
    result.lines = prepared.lines;
    result.handoff = handoff;
    result.quoteHash = quote.quoteHash;
    // Keeps the quote's bytes as received next to the figures read from them.
    result.quoteResponse = quoteData;
    result.tableName = asked.account.tableName;
    return result;
}

// The rows of a whole itemised table: one per delivered unit.
std::vector<ServeClient::CatalogRow> unitRows(const std::vector<ServeClient::BillUnit>& units)
{
    // The price of a row is what the unit still owes, not its original price. A part-paid unit
    // therefore lands on another line than an untouched one of the same product when catalogLines
    // groups them.
    std::vector<ServeClient::CatalogRow> rows;
    rows.reserve(units.size());
    for (const ServeClient::BillUnit& unit : units)
        rows.push_back({unit.productDocumentID, unit.amountCents, 1});
    return rows;
}

// The rows of an account from before units: every line of every round.
std::vector<ServeClient::CatalogRow> legacyRows(const ZeltoServeAccount& account)
{
    std::vector<ServeClient::CatalogRow> rows;
    for (const ZeltoServeAccount::Round& round : account.rounds)
        for (const ZeltoServeAccount::Round::Line& line : round.lines) {
            // A missing price refuses the whole account; skipping the line or taking it as zero
            // would undercharge the table.
            if (!line.unitPriceCents)
                refuseClient(kMissingPrice);
            rows.push_back({line.productDocumentId, *line.unitPriceCents, line.quantity});
        }
    return rows;
}

// What one preparation asks for, carried through its steps.
struct Ask {
    ZeltoServeAccount account;
    ZeltoServeSelection selection;
    int64_t tipCents = 0;
    std::optional<int64_t> tableDiscountCents;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;
    // prepare fills at most one of unitIDs and amount, and amountPreview fills plan.
    // validatePreparation applies the rules for units or for an amount only when the matching
    // field is set.
    std::optional<std::vector<QString>> unitIDs;
    std::optional<int64_t> amount;
    std::optional<AmountPlan> plan;
    ZeltoCancelToken cancel;

    Check check(const QString& registerID) const
    {
        // The result refers to the fields of this Ask, which must stay alive and unmoved while the
        // Check is in use.
        return {account, selection, registerID, unitIDs, amount, tipCents, tableDiscountCents};
    }
};

Handoff handoffFor(const ServeClient& client, const Ask& ask, std::optional<Handoff::Portion> portion)
{
    Handoff handoff;
    handoff.registerDocumentId = client.scope.registerID.value_or(QString());
    handoff.accountId = ask.account.accountId;
    handoff.revision = ask.account.revision;
    handoff.fixedAmountCents = ask.amount;
    handoff.portion = std::move(portion);
    handoff.tableDiscountCents = ask.tableDiscountCents;
    // A zero tip stays absent, which validatePreparation reads as zero when it compares the two.
    if (ask.tipCents != 0)
        handoff.tipCents = ask.tipCents;
    return handoff;
}

// Last step of the routes priced from catalogue lines. The reply supplies the figures alone; the
// lines and the handoff are the ones sent, so the checks compare the quote with the request
// itself.
QCoro::Task<ZeltoConnectedServePrepared> fiscalQuote(ServeClient client, Ask ask, std::vector<ZeltoConnectedSaleItem> lines,
                                                     Handoff handoff)
{
    if (!client.quoteServe)
        throw ZeltoConnectedError::unavailable();
    std::optional<QString> customerID;
    if (ask.customer)
        customerID = ask.customer->id;
    const QByteArray body = ZeltoConnectedSaleWire::quoteRequest(lines, customerID, handoff);
    auto sending = client.quoteServe(body);
    const QByteArray reply = co_await sending;
    // Checked after the wait and before the reply is read, so a preparation given up meanwhile
    // produces no result.
    ask.cancel.throwIfCancelled();
    Prepared prepared;
    prepared.quote = ServeWire::quote(reply);
    prepared.lines = std::move(lines);
    prepared.handoff = std::move(handoff);
    // Hands the plan's balance on to the validation, which demands both figures whenever a fixed
    // amount was asked.
    if (ask.plan) {
        prepared.availableCents = ask.plan->availableCents;
        prepared.remainingCents = ask.plan->remainingCents;
    }
    ZeltoConnectedServePrepared result =
        validatePreparation(prepared, reply, ask.check(client.scope.registerID.value_or(QString())));
    // validatePreparation does not know the customer, so it is added once the figures have passed.
    result.customer = ask.customer;
    co_return result;
}

// Prices the portion's allocations, or every delivered unit when there is no portion. The handoff
// takes a copy of the portion because the lines are still built from it after the products arrive.
QCoro::Task<ZeltoConnectedServePrepared> preparePortion(ServeClient client, Ask ask, std::optional<Handoff::Portion> portion)
{
    if (!client.loadProducts)
        throw ZeltoConnectedError::unavailable();
    Handoff handoff = handoffFor(client, ask, portion);
    if (!handoff.isValid())
        unverified();
    const std::vector<ServeClient::BillUnit> units = ask.account.deliveredUnits();
    // Checked before any traffic. Shares set neither unitIDs nor amount, so the unit rules in
    // validatePreparation do not run for them, and this is where their allocations are held to
    // what each unit owes.
    if (portion) {
        const QHash<QString, int64_t> delivered = deliveredAmounts(ask.account);
        for (const Allocation& allocation : portion->allocations) {
            const auto owed = delivered.constFind(allocation.unitId);
            if (owed == delivered.cend() || allocation.amountCents > *owed)
                unverified();
        }
    }
    auto loading = client.loadProducts();
    const std::vector<ZeltoConnectedProduct> products = co_await loading;
    ask.cancel.throwIfCancelled();
    // The lines must be built before the ask is moved into the next call; units is a separate list
    // taken from the account earlier.
    std::vector<ZeltoConnectedSaleItem> lines =
        portion ? client.portionLines(*portion, units, products) : client.catalogLines(unitRows(units), products);
    auto quoting = fiscalQuote(client, std::move(ask), std::move(lines), std::move(handoff));
    co_return co_await quoting;
}

// Accounts without itemised rounds have no units to share out, so every line of every round is
// charged and the handoff carries no portion.
QCoro::Task<ZeltoConnectedServePrepared> prepareLegacyFull(ServeClient client, Ask ask)
{
    if (!client.loadProducts)
        throw ZeltoConnectedError::unavailable();
    auto loading = client.loadProducts();
    const std::vector<ZeltoConnectedProduct> products = co_await loading;
    ask.cancel.throwIfCancelled();
    std::vector<ZeltoConnectedSaleItem> lines = client.catalogLines(legacyRows(ask.account), products);
    Handoff handoff = handoffFor(client, ask, std::nullopt);
    auto quoting = fiscalQuote(client, std::move(ask), std::move(lines), std::move(handoff));
    co_return co_await quoting;
}

QCoro::Task<ZeltoConnectedServePrepared> servicePreparation(ServeClient client, Ask ask)
{
    JsonValue body(JsonValue::Object{
        {"registerDocumentId", client.scope.registerID.value_or(QString())},
        {"accountId", ask.account.accountId},
        {"revision", ask.account.revision},
    });
    // The optional fields are added only when asked for; a body with none of them asks for the
    // whole account.
    if (ask.unitIDs) {
        JsonValue::Array ids;
        for (const QString& id : *ask.unitIDs)
            ids.push_back(JsonValue(id));
        body.append("unitIds", JsonValue(std::move(ids)));
    }
    if (ask.amount)
        body.append("fixedAmountCents", JsonValue(*ask.amount));
    if (ask.tipCents != 0)
        body.append("tipCents", JsonValue(ask.tipCents));
    if (ask.tableDiscountCents)
        body.append("tableDiscountCents", JsonValue(*ask.tableDiscountCents));
    auto sending = client.request(QString::fromLatin1(ServeClient::kPreparePath), writeJsonBytes(body));
    const QByteArray reply = co_await sending;
    ask.cancel.throwIfCancelled();
    // The reply holds the handoff and lines as well as the quote, and the quote's own bytes come
    // back apart to be kept in the result.
    const auto [prepared, quoteData] = ServeWire::preparation(reply);
    co_return validatePreparation(prepared, quoteData, ask.check(client.scope.registerID.value_or(QString())));
}

// Needs both the amount and the customer set, as it reads them unchecked; prepare comes here only
// in that case. The service spreads the amount over the units, and the quote is then made from
// catalogue lines. The tip is not sent here and joins later through handoffFor.
QCoro::Task<ZeltoConnectedServePrepared> amountPreview(ServeClient client, Ask ask)
{
    JsonValue body(JsonValue::Object{
        {"registerDocumentId", client.scope.registerID.value_or(QString())},
        {"accountId", ask.account.accountId},
        {"revision", ask.account.revision},
        {"fixedAmountCents", JsonValue(*ask.amount)},
    });
    if (ask.tableDiscountCents)
        body.append("tableDiscountCents", JsonValue(*ask.tableDiscountCents));
    body.append("customer", JsonValue(JsonValue::Object{{"documentId", ask.customer->id}}));
    auto sending = client.request(QString::fromLatin1(ServeClient::kAmountPreviewPath), writeJsonBytes(body));
    const QByteArray reply = co_await sending;
    ask.cancel.throwIfCancelled();
    const AmountPlan plan = ServeWire::amountPlan(reply);
    // The balance is proved to be money before it is subtracted from. With 3000 available, asking
    // for 5000 is told to the user; asking for 2000 must leave exactly 1000, and any other
    // remainder makes the reply invalid.
    if (!money(plan.availableCents))
        unverified();
    if (plan.availableCents < *ask.amount)
        refuseClient(kAboveAvailable);
    if (plan.allocations.empty() || plan.remainingCents != plan.availableCents - *ask.amount)
        unverified();
    Handoff::Portion portion{plan.allocations};
    ask.plan = plan;
    auto pricing = preparePortion(client, std::move(ask), std::move(portion));
    co_return co_await pricing;
}

}  // namespace

std::optional<int64_t> ServeClient::sum(std::span<const int64_t> values)
{
    int64_t total = 0;
    for (const int64_t value : values) {
        // Compares the value with the room left before adding, so the addition itself cannot
        // overflow. An empty list sums to zero.
        if (!money(value) || Handoff::kMaximumMoney - total < value)
            return std::nullopt;
        total += value;
    }
    return total;
}

// Computes one of the equal parts, rounded up to the cent, and spreads it over the units so that
// none is charged more than it owes.
ServeClient::Portion ServeClient::equalShare(const std::vector<BillUnit>& units, int64_t parts)
{
    if (parts < 2 || parts > 100)
        refuseClient(kPartsRange);
    if (units.empty() || units.size() > kLargestUnitCount)
        refuseClient(kRefreshToSplit);
    std::vector<int64_t> amounts;
    amounts.reserve(units.size());
    QSet<QString> ids;
    ids.reserve(qsizetype(units.size()));
    for (const BillUnit& unit : units) {
        // A repeated id or an amount owed above the original price means the list is out of step
        // with the account, so the user is asked to refresh.
        if (ids.contains(unit.id) || unit.amountCents < 0 || unit.amountCents > unit.originalCents
            || !money(unit.originalCents))
            refuseClient(kRefreshToSplit);
        ids.insert(unit.id);
        amounts.push_back(unit.amountCents);
    }
    const std::optional<int64_t> total = checkedSum(amounts);
    if (!total)
        refuseClient(kRefreshToSplit);
    // Units owing 1000, 500 and 250 in 3 parts: the total of 1750 gives a share of 584, the
    // rounded-down parts are 333 + 166 + 83 = 582, and 2 extra cents remain to be placed.
    const int64_t share = *total / parts + (*total % parts != 0 ? 1 : 0);
    int64_t base = 0;
    for (const BillUnit& unit : units)
        base += unit.amountCents / parts;
    const int64_t extra = share - base;

    // Ties of remainder go by the ids as English text, one sort key a
    // unit; ids that text finds equal go by their characters.
    QCollator english{QLocale(QLocale::English)};
    struct Entry {
        const BillUnit* unit;
        int64_t remainder;
        QCollatorSortKey key;
    };
    std::vector<Entry> order;
    order.reserve(units.size());
    for (const BillUnit& unit : units)
        order.push_back({&unit, unit.amountCents % parts, english.sortKey(unit.id)});
    // The extra cents go to the largest remainders. In the example above the 500 unit has
    // remainder 2 and gets one; the other two tie at 1 and their ids decide. There are at least as
    // many units with a remainder as extra cents, so a unit that divides exactly gets none. The
    // last comparison makes the split the same whatever order the units came in.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.remainder != b.remainder)
            return a.remainder > b.remainder;
        if (const int text = a.key.compare(b.key); text != 0)
            return text < 0;
        return a.unit->id < b.unit->id;
    });
    Portion portion;
    for (size_t i = 0; i < order.size(); ++i) {
        const BillUnit& unit = *order[i].unit;
        const int64_t amount = unit.amountCents / parts + (int64_t(i) < extra ? 1 : 0);
        // A unit whose part is zero is left out, unless its original price was zero: a free
        // article stays on the bill.
        if (amount > 0 || unit.originalCents == 0)
            portion.allocations.push_back({unit.id, amount, std::nullopt, std::nullopt});
    }
    if (portion.allocations.empty())
        refuseClient(kNothingToSplit);
    // Puts the allocations in plain id order, so the order used to place the extra cents does not
    // show in the portion.
    std::sort(portion.allocations.begin(), portion.allocations.end(),
              [](const Allocation& a, const Allocation& b) { return a.unitId < b.unitId; });
    return portion;
}

// Each chosen unit is divided by its own number of parts, and one part of each is charged.
ServeClient::Portion ServeClient::itemShares(const std::vector<BillUnit>& units, const std::map<QString, int64_t>& partsByID)
{
    if (partsByID.empty() || partsByID.size() > kLargestUnitCount)
        refuseClient(kChooseDelivered);
    std::unordered_map<QString, const BillUnit*> byID;
    byID.reserve(units.size());
    // A repeated id would make it unclear which unit is being divided, so it refuses rather than
    // keep the first.
    for (const BillUnit& unit : units)
        if (!byID.emplace(unit.id, &unit).second)
            refuseClient(kChooseDelivered);
    Portion portion;
    // std::map walks its keys in ordinal order already.
    for (const auto& [id, count] : partsByID) {
        const auto found = byID.find(id);
        if (found == byID.end())
            refuseClient(kRefreshToDivide);
        const BillUnit& unit = *found->second;
        // A unit that owes nothing but had a price is already paid and cannot be divided; one that
        // was free from the start may pass with zero.
        if (count < 1 || count > 12 || unit.amountCents < 0 || unit.amountCents > unit.originalCents
            || !money(unit.originalCents) || (unit.amountCents == 0 && unit.originalCents != 0))
            refuseClient(kRefreshToDivide);
        // Rounds up, so 1000 in 3 parts charges 334. The result stays within what is owed, and a
        // count of 1 charges all of it.
        const int64_t amount = unit.amountCents / count + (unit.amountCents % count != 0 ? 1 : 0);
        portion.allocations.push_back({id, amount, std::nullopt, std::nullopt});
    }
    return portion;
}

std::vector<ZeltoConnectedSaleItem> ServeClient::catalogLines(const std::vector<CatalogRow>& rows,
                                                         const std::vector<ZeltoConnectedProduct>& products) const
{
    // Keeps every product of a document id, not just one, so that a duplicate is noticed and
    // refused below instead of one of the two being picked.
    QHash<QString, std::vector<const ZeltoConnectedProduct*>> byDocument;
    for (const ZeltoConnectedProduct& product : products)
        byDocument[product.documentID].push_back(&product);
    struct Group {
        const ZeltoConnectedProduct* product;
        int64_t productID;
        int64_t cents;
        QString taxCategory;
        int64_t quantity;
    };
    std::map<int64_t, QString> documentOf;
    std::map<std::pair<int64_t, int64_t>, size_t> position;
    std::vector<Group> groups;
    for (const CatalogRow& row : rows) {
        const auto found = byDocument.constFind(row.documentID);
        if (found == byDocument.cend() || found->size() != 1)
            refuseClient(kUnknownArticle);
        const ZeltoConnectedProduct& product = *found->front();
        // A product that is not global must belong to this client's branch, or its article is
        // treated as unknown.
        if (!product.isGlobal && product.branchID != scope.branchID)
            refuseClient(kUnknownArticle);
        if (row.quantity < 1 || row.quantity > kLargestQuantity || !product.numericID)
            refuseClient(kUnknownArticle);
        const QString category = product.taxCategoryCode.value_or(QString()).trimmed();
        if (category.isEmpty())
            refuseClient(kUnknownArticle);
        // Lines carry the numeric id and not the document id, so two documents that share a number
        // could not be told apart afterwards.
        const auto [known, added] = documentOf.emplace(*product.numericID, product.documentID);
        if (!added && known->second != product.documentID)
            refuseClient(kUnknownArticle);
        // Rows join only when product and price both match: units at 500, 500 and 300 of one
        // product become a line of two at 500 and a line of one at 300. Groups keep the order in
        // which they were first met.
        const std::pair<int64_t, int64_t> key{*product.numericID, row.cents};
        if (const auto at = position.find(key); at != position.end()) {
            Group& group = groups[at->second];
            // Both quantities are within the limit before the addition, so it cannot overflow, and
            // the merged quantity is then tested again.
            group.quantity += row.quantity;
            if (group.quantity > kLargestQuantity)
                unverified();
            continue;
        }
        position.emplace(key, groups.size());
        groups.push_back({&product, *product.numericID, row.cents, category, row.quantity});
    }
    std::vector<ZeltoConnectedSaleItem> lines;
    lines.reserve(groups.size());
    for (const Group& group : groups)
        lines.push_back({group.productID, group.product->sku, group.product->name, group.cents, group.quantity,
                         group.taxCategory.toLower(), std::nullopt, std::nullopt});
    return lines;
}

// Turns each allocation into a row of one at the allocated amount, not at the unit's price, then
// lets catalogLines merge equal ones. A unit id missing from the list is an invalid response,
// since the portion was made from the same account.
std::vector<ZeltoConnectedSaleItem> ServeClient::portionLines(const Portion& portion, const std::vector<BillUnit>& units,
                                                         const std::vector<ZeltoConnectedProduct>& products) const
{
    QHash<QString, QString> productOf;
    for (const BillUnit& unit : units)
        productOf.insert(unit.id, unit.productDocumentID);
    std::vector<CatalogRow> rows;
    rows.reserve(portion.allocations.size());
    for (const Allocation& allocation : portion.allocations) {
        const auto found = productOf.constFind(allocation.unitId);
        if (found == productOf.cend())
            unverified();
        rows.push_back({*found, allocation.amountCents, 1});
    }
    return catalogLines(rows, products);
}

QCoro::Task<ZeltoServeAccounts> ServeClient::accounts(std::optional<QString> accountID, ZeltoCancelToken cancel) const
{
    // The coroutine works on its own copy from here on, as the client it was called on may be gone
    // when the reply arrives.
    const ServeClient self = *this;
    if (!self.scope.registerID || !isID(*self.scope.registerID) || (accountID && !isID(*accountID)))
        throw ZeltoConnectedError::invalidScope();
    JsonValue body(JsonValue::Object{{"registerDocumentId", *self.scope.registerID}});
    if (accountID)
        body.append("accountId", JsonValue(*accountID));
    auto sending = self.request(QString::fromLatin1(kAccountsPath), writeJsonBytes(body));
    const QByteArray reply = co_await sending;
    cancel.throwIfCancelled();
    ZeltoServeAccounts answer;
    // Any failure to decode is reported as an invalid response, so callers do not meet the
    // decoder's own exceptions.
    try {
        answer = ZeltoServeAccounts::decode(reply);
    } catch (const std::exception&) {
        unverified();
    }
    // When the feature is off the answer is an empty one, whatever accounts the reply listed.
    if (!answer.enabled)
        co_return ZeltoServeAccounts{};
    QSet<QString> ids;
    for (const ZeltoServeAccount& account : answer.accounts) {
        // When one account was asked for, any other in the reply refuses the whole answer; an
        // empty list passes, so the caller must expect to find none.
        if (ids.contains(account.accountId) || !account.isValid() || (accountID && account.accountId != *accountID))
            unverified();
        ids.insert(account.accountId);
    }
    co_return answer;
}

QCoro::Task<ZeltoConnectedServePrepared> ServeClient::prepare(ZeltoServeAccount account, ZeltoServeSelection selection,
                                                         int64_t tipCents, std::optional<int64_t> tableDiscountCents,
                                                         std::optional<ZeltoConnectedCheckoutCustomer> customer,
                                                         ZeltoCancelToken cancel) const
{
    const ServeClient self = *this;
    // Accounts that cannot be previewed still pass for a full charge if they can be prepared the
    // older way.
    const bool offered = account.canPreview() || (selection.kind == Kind::full && account.canPrepareLegacyFull());
    // A table discount is refused when the account's discount is locked. These checks come before
    // the account is moved into the ask, so later steps read it from there.
    if (!self.scope.registerID || !isID(*self.scope.registerID) || !account.isValid() || !offered || !money(tipCents)
        || (tableDiscountCents && (!money(*tableDiscountCents) || account.discountLocked.value_or(false)))
        || (customer && !isID(customer->id)))
        refuseClient(kRefreshAccount);

    Ask ask{std::move(account), selection, tipCents, tableDiscountCents, std::move(customer), {}, {}, {}, cancel};
    // Accounts without itemised rounds leave here, before the selection is looked at, and take no
    // table discount because they are charged at their original amounts.
    if (!ask.account.hasItemizedRounds()) {
        if (ask.tableDiscountCents)
            refuseClient(kLegacyDiscount);
        auto legacy = prepareLegacyFull(self, std::move(ask));
        co_return co_await legacy;
    }

    const std::vector<BillUnit> delivered = ask.account.deliveredUnits();
    std::optional<Portion> portion;
    switch (selection.kind) {
    case Kind::units: {
        if (selection.unitIDs.empty() || selection.unitIDs.size() > kLargestUnitCount)
            refuseClient(kChooseDelivered);
        std::vector<QString> chosen;
        // Walks the delivered units, so the ids come out in the account's order. An id no longer
        // among them makes the counts differ: three asked and two found refuses, instead of
        // charging two.
        for (const BillUnit& unit : delivered)
            if (selection.unitIDs.contains(unit.id))
                chosen.push_back(unit.id);
        if (chosen.size() != selection.unitIDs.size())
            refuseClient(kChooseDelivered);
        ask.unitIDs = std::move(chosen);
        break;
    }
    case Kind::unitShares:
        portion = itemShares(delivered, selection.partsByID);
        break;
    case Kind::equalShares:
        portion = equalShare(delivered, selection.parts);
        break;
    case Kind::amount:
        if (selection.amountCents < 1 || selection.amountCents > Handoff::kMaximumMoney)
            refuseClient(kAmountAboveZero);
        ask.amount = selection.amountCents;
        break;
    case Kind::full:
        // The whole account can be charged only once each round is delivered and each line has a
        // price; otherwise the full bill would leave something out.
        if (ask.account.deliveredRoundCount() != int64_t(ask.account.rounds.size()))
            refuseClient(kDeliverFirst);
        for (const ZeltoServeAccount::Round& round : ask.account.rounds)
            for (const ZeltoServeAccount::Round::Line& line : round.lines)
                if (!line.unitPriceCents)
                    refuseClient(kMissingPrice);
        break;
    }

    const bool withCustomer = ask.customer.has_value();
    // Shares are worked out here, so they are priced from catalogue lines with or without a
    // customer. Other selections go to the service's one-call preparation when there is no
    // customer.
    if (selection.kind == Kind::unitShares || selection.kind == Kind::equalShares) {
        auto pricing = preparePortion(self, std::move(ask), std::move(portion));
        co_return co_await pricing;
    }
    if (!withCustomer) {
        auto preparing = servicePreparation(self, std::move(ask));
        co_return co_await preparing;
    }
    // With a customer, an amount needs the service to spread it over the units before lines can be
    // built.
    if (selection.kind == Kind::amount) {
        auto previewing = amountPreview(self, std::move(ask));
        co_return co_await previewing;
    }
    if (selection.kind == Kind::units) {
        // Whole units: each charged at all it still owes.
        const QHash<QString, int64_t> owed = deliveredAmounts(ask.account);
        Portion whole;
        // Each id came from the delivered units above, so the lookup finds its amount and does not
        // fall back to zero.
        for (const QString& id : *ask.unitIDs)
            whole.allocations.push_back({id, owed.value(id), std::nullopt, std::nullopt});
        portion = std::move(whole);
    }
    // Reached with a customer, for whole units or the full account; the full account arrives with
    // no portion, which preparePortion reads as every delivered unit.
    auto pricing = preparePortion(self, std::move(ask), std::move(portion));
    co_return co_await pricing;
}
