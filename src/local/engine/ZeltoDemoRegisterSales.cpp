/*
 * Charges orders, cancels sales and runs the cash shift of a register. Each operation hands a
 * function to changeRecords(), change() or changeOrder(), and that function checks its guards
 * against the state it receives before editing it; refusals leave through fail(). A sale carries
 * the id of the shift that was open and the stock units it took. The shift's expected cash is
 * worked out from the first, and a cancellation gives back the second. A charge or a cash movement
 * therefore needs an open shift, and closing one moves it to the front of the closed shifts.
 */
#include "local/engine/ZeltoDemoRegister.h"

#include <algorithm>
#include <map>
#include <utility>

#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoQuoteRules.h"
#include "local/engine/ZeltoDemoRegisterParts.h"
#include "local/engine/ZeltoInventoryLimits.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "platform/ZeltoText.h"

using ZeltoDemoRegisterParts::fail;
using ZeltoDemoRegisterParts::findLine;
using ZeltoDemoRegisterParts::findProduct;
using ZeltoDemoRegisterParts::isQuoting;
using ZeltoDemoRegisterParts::later;
using ZeltoDemoRegisterParts::quotesOf;
using ZeltoDemoRegisterParts::settingsOf;

namespace {

// Bounds each single amount typed in (fund, movement or count), not their sum. In whole currency
// units it is 10,000,000,000, far below what int64_t holds.
constexpr int64_t kMaxCashCents = 1'000'000'000'000;
// Applies in both directions and includes the limit itself: a difference of exactly 3'000 or
// -3'000 cents already needs a note.
constexpr int64_t kCashNoteThresholdCents = 3'000;

}  // namespace

// Sales ------------------------------------------------------------------------

std::vector<ZeltoPayment::Method> ZeltoDemoRegister::paymentMethods() const
{
    std::vector<ZeltoPayment::Method> methods;
    // The result keeps the order of kZeltoPaymentMethods, and a method without a tender of its own
    // is skipped. complete() checks a payment against this same list, so what is left out here is
    // also refused there.
    for (const ZeltoPayment::Method method : kZeltoPaymentMethods)
        if (const std::optional<ZeltoTender> tender = ::tender(method))
            if (ZeltoLocalPreferenceRules::allows(localSettings(), *tender))
                methods.push_back(method);
    // The free local business refuses a mixed sale when it is stored, so its
    // checkout never offers one to be typed in vain.
    if (methods.size() >= 2 && !isFreeLocal())
        methods.push_back(ZeltoPayment::Method::mixed);
    return methods;
}

// The pointer returned points into `catalog`, so it holds only until that vector grows, shrinks or
// is reordered. Though const, the method rewrites m_productPlaces when a note is missing or
// outdated.
ZeltoProduct* ZeltoDemoRegister::placedProduct(std::vector<ZeltoProduct>& catalog, const QString& id) const
{
    // A scanned product is found by its noted place rather than by a walk of
    // a catalog of tens of thousands. A place is trusted only when the
    // product there has the id, so an outdated note costs noting the places
    // again, never a wrong product.
    const auto noted = [&]() -> ZeltoProduct* {
        const auto found = m_productPlaces.find(id);
        // The order of these tests matters: the place is compared with the catalog's size before
        // it is used as an index, since the catalog may have shrunk since it was noted.
        if (found == m_productPlaces.end() || found->second >= catalog.size() || catalog[found->second].id != id)
            return nullptr;
        return &catalog[found->second];
    };
    if (ZeltoProduct* product = noted())
        return product;
    m_productPlaces.clear();
    m_productPlaces.reserve(catalog.size());
    for (size_t index = 0; index < catalog.size(); ++index)
        m_productPlaces.emplace(catalog[index].id, index);
    // Null here means that the catalog has no such product. Each look-up of a missing id costs a
    // full renoting, because its absence is not noted.
    return noted();
}

// Takes each line's units out of the catalog and returns what was taken by product id. With 5 in
// stock and a quantity of 2, the product is left with 3 and the map holds 2. Services and products
// without tracked stock get no entry, so a cancellation has nothing to return for them.
std::map<QString, int64_t> ZeltoDemoRegister::debitStock(const ZeltoOrder& order, std::vector<ZeltoProduct>& catalog,
                                                         bool allowsOutOfStock, Touched* touched) const
{
    std::map<QString, int64_t> debits;
    for (const ZeltoOrderLine& line : order.lines) {
        ZeltoProduct* product = placedProduct(catalog, line.id());
        // A product gone from the catalog is sold without a stock effect.
        if (!product || product->kind() == ZeltoInventoryProductKind::service || !product->stock)
            continue;
        checkAvailability(*product, line.quantity, allowsOutOfStock);
        // Noted before the subtraction, with its place in the catalog; a line later, the previous
        // stock would be lost.
        if (touched)
            touched->products.emplace_back(size_t(product - catalog.data()), *product);
        *product->stock -= line.quantity;
        // cancelSale() compares this figure with the quantity of the order's line and refuses when
        // they differ, so it must be the line's full quantity.
        debits[line.id()] = line.quantity;
    }
    return debits;
}

// The try block spans the whole body, so a storage failure from settling an earlier charge gets
// the same handling as one from saving this sale. The order's id makes a charge repeatable:
// pressing again cannot record a second sale.
ZeltoSale ZeltoDemoRegister::complete(const ZeltoOrder& order, const ZeltoPayment& payment)
try {
    // A charge whose saving was not confirmed is looked for first.
    settleUnconfirmed();
    // A repeated completion of one charge is answered with the first sale.
    if (const ZeltoSale* sale = saleOfOrder(order.id)) {
        // Checked before the comparison below, or a repeated charge would be answered with a
        // canceled sale as though it still stood.
        if (sale->isCanceled())
            fail(u"La orden se canceló. Prepara otra orden para cobrar.");
        if (sale->payment == payment && sale->order == order)
            return *sale;
        fail(u"Esta orden ya se registró con otro cobro.");
    }

    const std::vector<ZeltoPayment::Method> methods = paymentMethods();
    // Finding the mixed method in the list tells only that at least two methods are allowed, not
    // which ones, so the tender of each part is checked as well.
    bool enabled = std::find(methods.begin(), methods.end(), payment.method) != methods.end();
    for (const ZeltoPaymentPart& part : payment.parts)
        enabled = enabled && ZeltoLocalPreferenceRules::allows(localSettings(), part.tender);
    if (!enabled)
        fail(u"Una de las formas de cobro seleccionadas está deshabilitada.");
    // The sale, its receipt and its shift's report are dated by this
    // computer's clock: one set before 1970 is wrong, and says so.
    if (m_clock.now().toMSecsSinceEpoch() <= 0)
        fail(u"La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del sistema antes de cobrar.");

    return changeRecords([&](ZeltoDemoState& state, Touched& touched) {
        // One moment serves both the discount check and the sale's date, so the two cannot
        // disagree.
        const ZeltoDate moment = now();
        const std::vector<ZeltoDemoQuote>& quotes = quotesOf(state);
        // The whole converted order is compared, not its id alone. An order that differs in
        // anything finds no quote and must then equal the register's current order.
        const auto linked = std::find_if(quotes.begin(), quotes.end(), [&](const ZeltoDemoQuote& quote) {
            const std::optional<ZeltoOrder> converted = ZeltoDemoQuoteRules::convertedOrder(quote);
            return converted && *converted == order;
        });
        const ZeltoDemoQuote* quote = linked == quotes.end() ? nullptr : &*linked;

        if (quote && quote->conversion && quote->conversion->cancellation)
            fail(u"El pedido se canceló. Prepara otra orden para cobrar.");
        if (!quote && order != state.order)
            fail(u"La orden cambió. Revisa el total antes de cobrar.");
        if (isQuoting(order))
            fail(u"Guarda la cotización y conviértela en pedido antes de cobrar.");
        if (!state.activeShift)
            fail(u"Abre un turno para registrar el cobro.");
        if (order.lines.empty())
            fail(u"Agrega un producto antes de cobrar.");
        // Asked only of the register's own order; one converted from a quote is charged without
        // this check.
        if (!quote)
            requireDemoDiscount(order, moment, state);

        // A quote is charged at the totals stored with it, not at totals worked out again from its
        // order.
        const ZeltoTotals totals = quote ? quote->totals : ZeltoTotals(order);
        // No cash rounding: the amounts must add up to the exact total.
        payment.validated(totals.totalCents());

        const ZeltoLocalOperationPreferences& settings = settingsOf(state);
        std::map<QString, int64_t> debits;
        // A conversion already carries its debits. They pass to the sale and the catalog stays as
        // it is; debiting here too would take the same units twice.
        if (!quote || !quote->conversion)
            debits = debitStock(order, state.catalog, settings.allowOutOfStock, &touched);
        else
            debits = quote->conversion->stockDebits;

        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = order;
        sale.totals = totals;
        sale.payment = payment;
        sale.shiftID = state.activeShift->id;
        sale.createdAt = moment;
        sale.businessName = m_businessName;
        if (!settings.receiptBusinessName.isEmpty())
            sale.receiptBusinessName = settings.receiptBusinessName;
        if (!settings.receiptFooter.isEmpty())
            sale.receiptFooter = settings.receiptFooter;
        sale.receiptOperatorName = isFreeLocal() ? m_localOwnerName : operatorName(discountRole(state));
        // Set even when the map is empty, as for an order of services alone. cancelSale() reads a
        // missing value as an older sale and would work the debits out from the lines.
        sale.stockDebits = std::move(debits);

        const bool startsNext = quote == nullptr;
        state.sales.push_front(sale);
        // A converted quote is charged beside the register's own order, which
        // stays as it is.
        if (startsNext)
            state.startOrder(m_clock);
        return sale;
    });
} catch (const ZeltoStorageFailure& failure) {
    // Said of this sale, by its folio; a charge pressed again finds it.
    const QString message = failure.forSale(order.folio());
    // Only a charge already noted as unconfirmed is renamed to this order; a failure that left no
    // such note must not create one.
    if (m_unconfirmed)
        m_unconfirmed = Unconfirmed{message, order.id};
    throw ZeltoError::storage(message);
}

// Adds the units back product by product and stops at the first refusal, when earlier products in
// `catalog` have already been changed.
void ZeltoDemoRegister::restoreStock(const std::map<QString, int64_t>& debits, std::vector<ZeltoProduct>& catalog)
{
    for (const auto& [productID, units] : debits) {
        ZeltoProduct* product = findProduct(catalog, productID);
        if (!product)
            fail(u"No se encontró un producto de la orden. Revisa su existencia.");
        int64_t count = 0;
        // An overflowing sum stops the test at its first half, so `count` is compared with the
        // limit only when it holds the true sum. With 3 stored and 2 returned it is 5.
        if (__builtin_add_overflow(units, product->storedStock(), &count) || count > ZeltoInventoryLimits::kMaxStock)
            fail(u"La devolución supera el límite permitido de existencias.");
        if (product->stock) {
            product->stock = count;
        } else {
            // Stock no longer tracked: the units return to the kept count.
            if (!product->inventoryDetails)
                product->inventoryDetails = ZeltoProductInventoryDetails();
            product->inventoryDetails->untrackedStock = count;
        }
    }
}

void ZeltoDemoRegister::cancelSale(const QUuid& id, const QString& reason)
{
    if (!canCancelSales())
        fail(u"La cancelación requiere supervisión o administración.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    change([&](ZeltoDemoState& state) {
        const auto found = std::find_if(state.sales.begin(), state.sales.end(),
                                        [&](const ZeltoSale& sale) { return sale.id == id; });
        if (found == state.sales.end())
            fail(u"No se encontró la venta.");
        ZeltoSale& sale = *found;
        // Canceling again does nothing, whatever the reason given. Going on would return the stock
        // a second time.
        if (sale.isCanceled())
            return;
        if (cleanReason.size() < 3 || cleanReason.size() > 500)
            fail(u"Escribe un motivo de cancelación de 3 a 500 caracteres.");
        sale.order.validate();

        std::map<QString, int64_t> debits;
        if (sale.stockDebits) {
            debits = *sale.stockDebits;
        } else {
            // Sales recorded before debits were kept: their tracked lines.
            for (const ZeltoOrderLine& line : sale.order.lines)
                if (line.product.kind() == ZeltoInventoryProductKind::product && line.product.stock)
                    debits[line.id()] = line.quantity;
        }
        // Every debit must match a line of the order before any unit goes back: 2 units debited
        // against a line of 3 refuse the cancellation with the catalog untouched.
        for (const auto& [productID, units] : debits) {
            const ZeltoOrderLine* line = findLine(sale.order, productID);
            if (!line || line->quantity != units)
                fail(u"Las existencias registradas difieren de la orden original.");
        }
        restoreStock(debits, state.catalog);
        sale.cancellation = ZeltoSale::Cancellation{later(now(), sale.createdAt), cleanReason};
    });
}

// Cash shifts ------------------------------------------------------------------

void ZeltoDemoRegister::openShift(int64_t fundCents)
{
    // A fund of zero is accepted.
    if (fundCents < 0 || fundCents > kMaxCashCents)
        fail(u"Revisa el fondo inicial.");
    // The shifts change, the catalog and the sales do not.
    changeOrder([&](ZeltoDemoState& state) {
        if (state.activeShift)
            fail(u"Ya hay un turno abierto.");
        ZeltoShift shift;
        shift.id = QUuid::createUuid();
        shift.openedAt = now();
        shift.openingCents = fundCents;
        state.activeShift = std::move(shift);
    });
}

// The amount is positive for every kind; netCents() gives it its direction. The reason is measured
// after trimming, so spaces do not count towards the 3 characters an expense needs.
void ZeltoDemoRegister::moveCash(ZeltoCashMovement::Kind kind, int64_t amountCents, const QString& reason)
{
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    const qsizetype characters = ZeltoText::characterCount(cleanReason);
    if (amountCents < 1 || amountCents > kMaxCashCents || characters > 500)
        fail(u"Revisa el importe y el motivo del movimiento.");
    if (kind == ZeltoCashMovement::Kind::expense && characters < 3)
        fail(u"Indica un motivo de al menos 3 caracteres para el retiro.");
    changeOrder([&](ZeltoDemoState& state) {
        if (!state.activeShift)
            fail(u"Abre un turno para mover efectivo.");
        ZeltoCashMovement movement;
        movement.id = QUuid::createUuid();
        movement.kind = kind;
        movement.amountCents = amountCents;
        movement.reason = cleanReason;
        movement.date = now();
        const int64_t expected = state.activeShift->expectedCash(shiftSalesCash(state.sales, state.activeShift->id));
        // Expected cash may reach zero but not pass it: with 5'000 expected, a net of -5'000 is
        // accepted and one of -5'001 refused.
        if (expected + movement.netCents() < 0)
            fail(u"La salida supera el efectivo esperado en caja.");
        auto& movements = state.activeShift->movements;
        movements.insert(movements.begin(), std::move(movement));
    });
}

void ZeltoDemoRegister::closeShift(int64_t countedCents, const QString& notes,
                                   const std::optional<std::vector<ZeltoCashDenomination>>& denominations,
                                   const std::optional<QUuid>& expectedShiftID)
{
    if (countedCents < 0 || countedCents > kMaxCashCents)
        fail(u"Revisa el efectivo contado.");
    if (denominations && ZeltoCashDenominationRules::total(*denominations) != countedCents)
        fail(u"El conteo por denominaciones difiere del efectivo contado.");
    // The closed shift is put in front of the others; the catalog and the
    // sales stay as they are.
    changeOrder([&](ZeltoDemoState& state) {
        if (!state.activeShift)
            fail(u"El turno ya está cerrado.");
        // Keeps a count made for one shift from closing another opened since. Without an expected
        // id, whichever shift is active is closed.
        if (expectedShiftID && *expectedShiftID != state.activeShift->id)
            fail(u"El turno cambió. Vuelve a abrir el cierre de caja.");
        const int64_t expected = state.activeShift->expectedCash(shiftSalesCash(state.sales, state.activeShift->id));
        const QString note = ZeltoLocalText::trimmed(notes);
        const qsizetype characters = ZeltoText::characterCount(note);
        if (characters > 500)
            fail(u"La nota admite hasta 500 caracteres.");
        // Negative when cash is missing. With 100'000 expected, a count of 97'000 gives -3'000 and
        // needs a note, while 97'001 gives -2'999 and does not.
        const int64_t difference = countedCents - expected;
        if ((difference >= kCashNoteThresholdCents || difference <= -kCashNoteThresholdCents) && characters < 3)
            fail(u"La diferencia de caja requiere una nota de al menos 3 caracteres.");

        // A sorted copy, largest denomination first; the caller's list keeps its order.
        std::optional<std::vector<ZeltoCashDenomination>> sorted = denominations;
        if (sorted)
            std::stable_sort(sorted->begin(), sorted->end(), [](const auto& a, const auto& b) {
                return a.denominationCents > b.denominationCents;
            });
        ZeltoShift shift = std::move(*state.activeShift);
        shift.closure = ZeltoShift::Closure{now(), expected, countedCents, note, std::move(sorted)};
        state.closedShifts.insert(state.closedShifts.begin(), std::move(shift));
        // Moving the shift out leaves the optional still holding a value. Without this reset the
        // register would count as open, and openShift() would refuse the next shift.
        state.activeShift.reset();
    });
}
