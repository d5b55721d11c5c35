/*
 * Builds the state of a new free local business and checks a state against the rules it must keep,
 * throwing at the first one broken. The validate() overloads all run check(), which ends with the
 * shifts because reconciling their cash needs the tally taken from the sales. Given a change, it
 * checks the new sales in full and the older ones for clashes with them. A SeenSales carries the
 * ids, folios and cash sums of checked sales from one save to the next, matched by revision, so
 * that the older sales need not be walked again.
 */
#include "local/engine/ZeltoFreeWorkspace.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <QSet>

#include "domain/ZeltoError.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "local/engine/ZeltoInventoryLimits.h"
#include "local/engine/inventory/ZeltoInventoryProductInput.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoUuidHash.h"

namespace ZeltoFreeWorkspace {

namespace {

// Ten thousand million in whole currency units, the ceiling for a single amount. Sums may go past
// it, so cashSum() guards them instead.
constexpr int64_t kMaxAmountCents = 1'000'000'000'000;

[[noreturn]] void invalidHistory(const char16_t* message)
{
    throw ZeltoError::invalid(QString::fromUtf16(message));
}

bool within(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

// Signed overflow is undefined in C++, so the builtin reports it and a damaged history ends in an
// error rather than a wrapped balance.
int64_t cashSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        invalidHistory(u"Un turno supera la capacidad del registro de efectivo.");
    return sum;
}

void validateInventory(const std::vector<ZeltoProduct>& catalog, const std::vector<ZeltoInventoryMovement>& movements)
{
    constexpr int64_t kStock = ZeltoInventoryLimits::kMaxStock;
    for (const ZeltoProduct& product : catalog) {
        if (const auto& details = product.inventoryDetails) {
            if (details->measurements)
                ZeltoInventoryDetailRules::validate(*details->measurements, details->measurements);
            if (details->serviceMeta)
                ZeltoInventoryDetailRules::validate(*details->serviceMeta);
        }
        const auto& details = product.inventoryDetails;
        // Optional members pass when absent. The tax limit of 10,000 basis points is 100 %, stock
        // may go as far below zero as above it, and a service must carry no stock at all.
        const bool valid =
            !product.id.isEmpty() && within(product.priceCents, 0, 100'000'000)
            && (!details || within(details->costCents, 0, kMaxAmountCents))
            && within(product.taxBasisPoints, 0, 10'000) && (!product.stock || within(*product.stock, -kStock, kStock))
            && (!details || !details->untrackedStock || within(*details->untrackedStock, -kStock, kStock))
            && (!details || !details->minimumStock || within(*details->minimumStock, 0, kStock))
            && (!details || !details->reorderPoint || within(*details->reorderPoint, 0, kStock))
            && !(product.kind() == ZeltoInventoryProductKind::service && product.stock);
        if (!valid)
            invalidHistory(u"El catálogo contiene precios o existencias fuera del rango permitido.");
    }

    std::unordered_set<QUuid, ZeltoUuidHash> seen;
    // Each movement must explain its own step: from 10 units before, a delta of -3 has to leave 7.
    // An id seen twice is refused.
    for (const ZeltoInventoryMovement& movement : movements) {
        const ZeltoInventoryMovementInput input = ZeltoInventoryLimits::validated(movement.input);
        if (!seen.insert(input.id).second || !within(movement.before, -kStock, kStock)
            || !within(movement.after, -kStock, kStock)
            || movement.after != movement.before + ZeltoInventoryLimits::delta(input))
            invalidHistory(u"El historial contiene un movimiento de inventario inválido.");
    }
}

// `salesCents` is the cash the shift's sales brought in. With an opening fund of 50,000, sales of
// 120,000 and movements netting -20,000, the expected cash is 150,000, and a closure must have
// stored exactly that.
void validateCash(const ZeltoShift& shift, int64_t salesCents)
{
    if (!within(shift.openingCents, 0, kMaxAmountCents))
        invalidHistory(u"Un turno contiene un fondo inicial fuera del rango permitido.");
    std::unordered_set<QUuid, ZeltoUuidHash> seen;
    int64_t movementSum = 0;
    for (const ZeltoCashMovement& movement : shift.movements) {
        if (!seen.insert(movement.id).second || !within(movement.amountCents, 1, kMaxAmountCents))
            invalidHistory(u"El historial contiene un movimiento de efectivo inválido.");
        movementSum = cashSum(movementSum, movement.netCents());
    }
    const int64_t expected = cashSum(cashSum(salesCents, shift.openingCents), movementSum);
    if (expected < 0)
        invalidHistory(u"Un turno tiene un saldo de efectivo negativo.");
    if (!shift.closure)
        return;
    // The counted cash may differ from the expected, so a shortage or a surplus is accepted; the
    // denominations, when noted, must add up to the count and not to the expected sum.
    if (!within(shift.closure->countedCents, 0, kMaxAmountCents) || shift.closure->expectedCents != expected)
        invalidHistory(u"Un cierre de turno tiene importes que no concilian con la caja.");
    if (shift.closure->denominations
        && ZeltoCashDenominationRules::total(*shift.closure->denominations) != shift.closure->countedCents)
        invalidHistory(u"El conteo por denominaciones difiere del cierre guardado.");
}

// The payment, stock debits, cancellation and receipt texts of one sale.
void validateSaleRecord(const ZeltoSale& sale)
{
    sale.payment.validated(sale.totals.totalCents());

    bool valid = true;
    if (sale.stockDebits)
        for (const auto& [productID, units] : *sale.stockDebits) {
            // Each debit must match a line of the sale in product and quantity; a line without a
            // debit is accepted. The comparison with end() comes first, so that a missing line is
            // never dereferenced.
            const auto line = std::find_if(sale.order.lines.begin(), sale.order.lines.end(),
                                           [&id = productID](const ZeltoOrderLine& candidate) { return candidate.id() == id; });
            valid = valid && line != sale.order.lines.end() && line->quantity == units;
        }
    if (sale.cancellation) {
        const QString& reason = sale.cancellation->reason;
        // A cancellation cannot predate its sale, and its reason is 3 to 500 UTF-16 units with no
        // space around it, so a reason of blanks fails.
        valid = valid && sale.cancellation->date >= sale.createdAt && reason.size() >= 3 && reason.size() <= 500
                && reason == reason.trimmed();
    }
    if (!valid)
        invalidHistory(u"El historial contiene una cancelación o un ajuste de existencias inválido.");

    // The receipt texts a sale keeps obey the limits of the preference texts.
    ZeltoLocalOperationPreferences receipt;
    receipt.receiptBusinessName = sale.receiptBusinessName.value_or(QString());
    receipt.receiptFooter = sale.receiptFooter.value_or(QString());
    ZeltoLocalPreferenceRules::validated(receipt);
}

}  // namespace

ZeltoDemoState empty(const QString& installation, const ZeltoClock& clock)
{
    ZeltoDemoState state;
    // check() demands the general customer and an open order whose folio is below the next one,
    // here 1 and 2.
    state.customers = {ZeltoCustomer::general()};
    state.order = ZeltoOrder::started(1, clock);
    state.nextOrderNumber = 2;
    state.freeInstallationID = installation;
    return state;
}

namespace {

// The rules, all of them or, with `changes`, those the changed records and
// the members around them can break.
void check(const ZeltoDemoState& state, const ZeltoDemoRecordChanges* changes, SeenSales* seen)
{
    // A whole check notes what it saw of the sales once every rule passed.
    const bool noting = !changes && seen;
    // Cleared before the rules run, so that a state that fails leaves nothing noted from an
    // earlier one.
    if (noting)
        *seen = SeenSales{};
    const auto quoteMode = [](const ZeltoOrder& order) { return order.demoQuoteMode.value_or(false); };
    const auto& preferences = state.localOperationPreferences;

    bool quotes = (state.demoQuotes && !state.demoQuotes->empty()) || state.nextDemoQuoteNumber
                  || (preferences && preferences->demoQuoteValidityDays) || quoteMode(state.order);
    for (const ZeltoOrder& held : state.heldOrders)
        quotes = quotes || quoteMode(held);
    // New sales stand at the front of the list, so an index below this count marks a sale not
    // checked yet. The minimum keeps a count larger than the list from reading past its end.
    const size_t checkedSales = changes ? std::min(changes->newSales, state.sales.size()) : state.sales.size();
    for (size_t index = 0; index < checkedSales; ++index)
        quotes = quotes || quoteMode(state.sales[index].order);
    if (quotes)
        invalidHistory(u"Las cotizaciones no forman parte de Zelto Ondravel.");

    if ((preferences && preferences->demoDiscountPolicy && preferences->demoDiscountPolicy->enabled)
        || (state.demoDiscountApprovals && !state.demoDiscountApprovals->empty()))
        invalidHistory(u"Las autorizaciones de descuento requieren una cuenta conectada.");

    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    // Both counters must leave room to add one: the largest int64 is refused as a revision and as
    // the next folio.
    if (state.version != ZeltoDemoState::kVersion || state.revision < 0 || state.revision > kLargest - 1
        || state.order.number < 1 || state.order.number >= state.nextOrderNumber || state.nextOrderNumber == kLargest)
        invalidHistory(u"Revisa la versión y los folios del negocio local.");

    {
        // Views into the records, in tables sized once: this runs on every
        // save, over catalogs of tens of thousands of products.
        QSet<QStringView> productIDs;
        QSet<QStringView> customerIDs;
        productIDs.reserve(qsizetype(state.catalog.size()));
        customerIDs.reserve(qsizetype(state.customers.size()));
        bool unique = true;
        // QSet::insert() does not tell whether the value was new, so the growth of the set does.
        const auto insert = [](QSet<QStringView>& seen, QStringView id) {
            const qsizetype before = seen.size();
            seen.insert(id);
            return seen.size() != before;
        };
        // A change keeps its products' ids, so only a whole check looks at
        // them.
        if (!changes)
            for (const ZeltoProduct& product : state.catalog)
                unique = unique && insert(productIDs, product.id);
        for (const ZeltoCustomer& customer : state.customers)
            unique = unique && insert(customerIDs, customer.id);
        const bool hasGeneral = std::find(state.customers.begin(), state.customers.end(), ZeltoCustomer::general())
                                != state.customers.end();
        if (!unique || !hasGeneral)
            invalidHistory(u"El catálogo o los clientes del negocio local contienen datos duplicados.");
    }

    if (preferences)
        ZeltoLocalPreferenceRules::validated(*preferences);
    ZeltoLocalClassification::validate(state.localCategories.value_or(std::vector<ZeltoLocalCategory>{}));
    // The touched products are copied to pass as a catalog of their own, and an index past the end
    // is skipped. The movements are checked whole either way.
    if (changes) {
        std::vector<ZeltoProduct> changed;
        changed.reserve(changes->products.size());
        for (const size_t index : changes->products)
            if (index < state.catalog.size())
                changed.push_back(state.catalog[index]);
        validateInventory(changed, state.inventoryMovements.value_or(std::vector<ZeltoInventoryMovement>{}));
    } else {
        validateInventory(state.catalog, state.inventoryMovements.value_or(std::vector<ZeltoInventoryMovement>{}));
    }
    state.order.validate();

    // After a change, the sales it did not add were checked against each
    // other before: they only meet the new ones, the orders and the shifts,
    // through what was seen of them when they are known, else read again.
    const bool olderSeen = changes && seen && seen->revision != 0 && seen->revision == changes->baseRevision
                           && seen->count + checkedSales == state.sales.size();
    // The shifts too passed with them when the change kept them: only those
    // the new sales name (and the open one) have other cash now.
    const bool shiftsSeen = olderSeen && changes->shiftsKept && seen->shiftsRevision == changes->baseRevision;

    std::vector<const ZeltoShift*> shifts;
    std::unordered_set<QUuid, ZeltoUuidHash> shiftIDs;
    if (!shiftsSeen) {
        shifts.reserve(state.closedShifts.size() + 1);
        if (state.activeShift)
            shifts.push_back(&*state.activeShift);
        for (const ZeltoShift& shift : state.closedShifts)
            shifts.push_back(&shift);
        // The open shift must have no closure and a closed one must have it. A shared id would
        // leave it unclear which shift a sale's cash belongs to.
        bool shiftsValid = !(state.activeShift && state.activeShift->closure);
        for (const ZeltoShift* shift : shifts)
            shiftsValid = shiftsValid && shiftIDs.insert(shift->id).second;
        for (const ZeltoShift& shift : state.closedShifts)
            shiftsValid = shiftsValid && shift.closure.has_value();
        if (!shiftsValid)
            invalidHistory(u"Los turnos del negocio local están duplicados o incompletos.");
    }
    // The shift of that id, or null.
    const auto shiftOf = [&](const QUuid& id) -> const ZeltoShift* {
        if (state.activeShift && state.activeShift->id == id)
            return &*state.activeShift;
        // The map holds places counted from the end of the list, so that a shift put at the front
        // leaves them unchanged: of five closed shifts, place 0 is index 4 and place 4 is index 0.
        // `seen` is not null here, as shiftOf() is called just when shiftsSeen holds.
        const auto found = seen->closedShifts.find(id);
        return found == seen->closedShifts.end() ? nullptr
                                                 : &state.closedShifts[state.closedShifts.size() - 1 - found->second];
    };

    // The open order, the held ones and the sales share these two sets, so an id or folio used by
    // one of them cannot come back in another.
    std::unordered_set<QUuid, ZeltoUuidHash> orderIDs{state.order.id};
    std::unordered_set<int64_t> folios{state.order.number};
    for (const ZeltoOrder& held : state.heldOrders) {
        held.validate();
        if (held.number < 1 || held.number >= state.nextOrderNumber || !orderIDs.insert(held.id).second
            || !folios.insert(held.number).second)
            invalidHistory(u"Una orden pausada tiene un folio inválido o duplicado.");
    }

    // One pass over the sales keeps every shift's cash sales, so each shift
    // is reconciled with a lookup instead of another walk of the history.
    const size_t walked = olderSeen ? checkedSales : state.sales.size();
    // With 3 new sales over 1,000 seen ones, 3 are walked if the state holds 1,003; another count
    // or revision walks them all. A `seen` that did not match is emptied first, so that a failure
    // below cannot leave it looking usable.
    if (changes && seen && !olderSeen)
        *seen = SeenSales{};
    std::unordered_set<QUuid, ZeltoUuidHash> saleIDs;
    std::unordered_map<QUuid, int64_t, ZeltoUuidHash> cashTally;
    saleIDs.reserve(checkedSales);
    orderIDs.reserve(orderIDs.size() + checkedSales);
    folios.reserve(folios.size() + checkedSales);
    // What an older sale must not repeat, once the new ones are in: a few
    // orders, compared in place rather than hashed for every older sale.
    std::vector<QUuid> takenIDs;
    std::vector<int64_t> takenFolios;
    constexpr size_t kFewTaken = 16;
    // With no held orders, 7 new sales give 7 sale ids and 8 order ids, the open order's among
    // them, so 15 are scanned; 8 new sales give 17, over the limit, and the sets are used.
    const auto taken = [&](const ZeltoSale& sale) {
        if (takenIDs.size() > kFewTaken)
            return saleIDs.contains(sale.id) || orderIDs.contains(sale.order.id) || folios.contains(sale.order.number);
        return std::find(takenIDs.begin(), takenIDs.end(), sale.id) != takenIDs.end()
               || std::find(takenIDs.begin(), takenIDs.end(), sale.order.id) != takenIDs.end()
               || std::find(takenFolios.begin(), takenFolios.end(), sale.order.number) != takenFolios.end();
    };
    // Consecutive sales mostly share their shift, whose tally is then looked
    // up once for all of them.
    const QUuid* lastShift = nullptr;
    int64_t* tally = nullptr;
    int64_t lowestFolio = 0;
    int64_t highestFolio = 0;
    for (size_t index = 0; index < walked; ++index) {
        const ZeltoSale& sale = state.sales[index];
        const bool fresh = index < checkedSales;
        // At the first older sale the sets hold all the new ids they will, so the short lists can
        // be copied from them. When no older sale is walked, this is not reached.
        if (index == checkedSales) {
            takenIDs.assign(saleIDs.begin(), saleIDs.end());
            takenIDs.insert(takenIDs.end(), orderIDs.begin(), orderIDs.end());
            takenFolios.assign(folios.begin(), folios.end());
        }
        if (fresh)
            sale.order.validate();
        const bool sameShift = lastShift && *lastShift == sale.shiftID;
        const bool shiftKnown =
            sameShift || (shiftsSeen ? shiftOf(sale.shiftID) != nullptr : shiftIDs.contains(sale.shiftID));
        const bool known = sale.order.number >= 1 && sale.order.number < state.nextOrderNumber && shiftKnown;
        const bool distinct = fresh ? saleIDs.insert(sale.id).second && orderIDs.insert(sale.order.id).second
                                          && folios.insert(sale.order.number).second
                                    : !taken(sale);
        // An older sale needs just a valid folio, a known shift and no clash. A new one must also
        // have lines, a payment that is not mixed, and stored totals equal to those worked out
        // again from its order.
        const bool inScope = known && distinct
                             && (!fresh
                                 || (!sale.order.lines.empty() && sale.payment.method != ZeltoPayment::Method::mixed
                                     && sale.totals == ZeltoTotals(sale.order)));
        if (!inScope)
            invalidHistory(u"El historial contiene una venta fuera del alcance de Zelto Ondravel.");
        if (fresh)
            validateSaleRecord(sale);
        if (!sameShift) {
            // References to unordered_map elements survive a rehash, so `tally` stays good while
            // other shifts are added. `lastShift` points into the state, which does not change
            // here.
            tally = &cashTally[sale.shiftID];
            lastShift = &sale.shiftID;
        }
        *tally = cashSum(*tally, sale.payment.cashCents());
        if (noting) {
            lowestFolio = index == 0 ? sale.order.number : std::min(lowestFolio, sale.order.number);
            highestFolio = index == 0 ? sale.order.number : std::max(highestFolio, sale.order.number);
        }
    }

    // The lowest and highest folio stand for all the older ones: 12 to 840 passes while the next
    // folio is 841 or more. With no older sales a whole check leaves that range at 0 to 0, which
    // would fail, so the block is skipped.
    if (olderSeen && seen->count > 0) {
        // The older sales' own checks, as the walk makes them: within the
        // folios, in a shift still there, nothing the others use again.
        bool inScope = seen->lowestFolio >= 1 && seen->highestFolio < state.nextOrderNumber;
        for (const QUuid& id : saleIDs)
            inScope = inScope && !seen->ids.contains(id) && !seen->orderIDs.contains(id);
        for (const QUuid& id : orderIDs)
            inScope = inScope && !seen->ids.contains(id) && !seen->orderIDs.contains(id);
        for (const int64_t folio : folios)
            inScope = inScope && !seen->folios.contains(folio);
        // Kept shifts still hold every shift the older sales name.
        if (!shiftsSeen)
            for (const auto& [shift, cash] : seen->cashByShift)
                inScope = inScope && shiftIDs.contains(shift);
        if (!inScope)
            invalidHistory(u"El historial contiene una venta fuera del alcance de Zelto Ondravel.");
        if (!shiftsSeen)
            for (const auto& [shift, cash] : seen->cashByShift) {
                int64_t& sum = cashTally[shift];
                sum = cashSum(sum, cash);
            }
    }

    if (shiftsSeen) {
        // The open shift first, then those the new sales name, with the cash
        // of their older sales.
        if (state.activeShift)
            shifts.push_back(&*state.activeShift);
        // The walk refused unknown shifts, so shiftOf() finds each of these. The older cash is
        // added in a loop of its own, because cashTally[] may insert the open shift, which must
        // not happen while the map is iterated.
        for (const auto& [id, cash] : cashTally)
            if (!state.activeShift || id != state.activeShift->id)
                shifts.push_back(shiftOf(id));
        for (const ZeltoShift* shift : shifts) {
            const auto older = seen->cashByShift.find(shift->id);
            if (older != seen->cashByShift.end()) {
                int64_t& sum = cashTally[shift->id];
                sum = cashSum(sum, older->second);
            }
        }
    }
    // A shift without sales is still reconciled, from its opening fund and movements. A closed
    // shift named by a new sale must still match the expected cash in its closure.
    for (const ZeltoShift* shift : shifts) {
        const auto tally = cashTally.find(shift->id);
        validateCash(*shift, tally == cashTally.end() ? 0 : tally->second);
    }

    if (noting) {
        // The sets hold the orders' ids and folios besides the sales': those
        // go, so that only the sales' are what another record must not
        // repeat.
        orderIDs.erase(state.order.id);
        // The checks above let no sale share an id or folio with the open and held orders, so
        // erasing theirs takes nothing from the sales.
        folios.erase(state.order.number);
        for (const ZeltoOrder& held : state.heldOrders) {
            orderIDs.erase(held.id);
            folios.erase(held.number);
        }
        seen->count = state.sales.size();
        seen->ids = std::move(saleIDs);
        seen->orderIDs = std::move(orderIDs);
        seen->folios = std::move(folios);
        seen->lowestFolio = lowestFolio;
        seen->highestFolio = highestFolio;
        seen->cashByShift = std::move(cashTally);
        seen->noteShifts(state.closedShifts, state.revision);
        // Set last, once everything it vouches for is in place.
        seen->revision = state.revision;
    }

    // The older sales passed, read: they are what the next change from the
    // same document meets, with its shifts when the change kept them. The
    // new ones join once they are stored.
    if (changes && seen && !olderSeen) {
        // Marked with the revision before the change, as the new sales are left out: if the save
        // fails, this still describes the stored document.
        seen->add(state.sales, checkedSales, state.sales.size());
        seen->revision = changes->baseRevision;
        if (changes->shiftsKept)
            seen->noteShifts(state.closedShifts, changes->baseRevision);
    }
}

}  // namespace

void validate(const ZeltoDemoState& state)
{
    check(state, nullptr, nullptr);
}

void validate(const ZeltoDemoState& state, SeenSales& seen)
{
    check(state, nullptr, &seen);
}

void validate(const ZeltoDemoState& state, const ZeltoDemoRecordChanges& changes)
{
    check(state, &changes, nullptr);
}

void validate(const ZeltoDemoState& state, const ZeltoDemoRecordChanges& changes, SeenSales& seen)
{
    // `seen` is used when its revision is the one the change started from, and rebuilt from the
    // older sales otherwise.
    check(state, &changes, &seen);
}

void SeenSales::noteShifts(const std::vector<ZeltoShift>& closed, int64_t revision)
{
    // Zero matches no base revision, since olderSeen refuses revision 0, so an exception halfway
    // leaves the shifts marked as unknown.
    shiftsRevision = 0;
    closedShifts.clear();
    closedShifts.reserve(closed.size());
    // For closed shifts C, B, A in that order, A gets 0, B gets 1 and C gets 2.
    for (size_t place = 0; place < closed.size(); ++place)
        closedShifts.emplace(closed[closed.size() - 1 - place].id, place);
    shiftsRevision = revision;
}

// Takes the sales from `from` up to but not including `to`, which must not be smaller, or the
// unsigned difference wraps. Duplicates are not looked for, so the sales must have passed check()
// before.
void SeenSales::add(const std::deque<ZeltoSale>& sales, size_t from, size_t to)
{
    ids.reserve(ids.size() + (to - from));
    orderIDs.reserve(orderIDs.size() + (to - from));
    folios.reserve(folios.size() + (to - from));
    for (size_t index = from; index < to; ++index) {
        const ZeltoSale& sale = sales[index];
        ids.insert(sale.id);
        orderIDs.insert(sale.order.id);
        folios.insert(sale.order.number);
        // `count` is still 0 for the first sale, which therefore sets both ends: folios 7 and then
        // 5 give 5 to 7.
        lowestFolio = count == 0 ? sale.order.number : std::min(lowestFolio, sale.order.number);
        highestFolio = count == 0 ? sale.order.number : std::max(highestFolio, sale.order.number);
        int64_t& cash = cashByShift[sale.shiftID];
        cash = cashSum(cash, sale.payment.cashCents());
        ++count;
    }
}

}  // namespace ZeltoFreeWorkspace
