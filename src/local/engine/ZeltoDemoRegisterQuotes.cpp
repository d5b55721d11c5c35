/*
 * Runs discount approvals and the life of quotes. An order's discount is judged against policy and
 * role; if it needs approval, a request is stored under a key taken from the order, a supervisor
 * decides it, and requireDemoDiscount later looks for an approved, unexpired one with the same
 * key. A quote is saved from the current order, may be sent, accepted or rejected, and is
 * converted by debiting stock; cancelling an uncharged conversion puts that stock back. Changes to
 * a stored quote go through updateDemoQuote, which works on a copy.
 */
#include "local/engine/ZeltoDemoRegister.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoQuoteRules.h"
#include "local/engine/ZeltoDemoRegisterParts.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoText.h"

using ZeltoDemoRegisterParts::fail;
using ZeltoDemoRegisterParts::later;
using ZeltoDemoRegisterParts::quotesOf;
using ZeltoDemoRegisterParts::settingsOf;

namespace {

// A quote an approval or a request may still be about: neither rejected nor
// converted, and valid today.
bool isOpen(const ZeltoDemoQuote& quote, ZeltoDate now)
{
    return quote.status != ZeltoDemoQuote::Status::rejected && quote.status != ZeltoDemoQuote::Status::converted
           && !ZeltoDemoQuoteRules::isExpired(quote, now);
}

}  // namespace

// Discount approvals -----------------------------------------------------------

ZeltoDemoOperatorRole ZeltoDemoRegister::discountRole(const ZeltoDemoState& state) const
{
    // The role is read from the state passed in, so a check made inside change judges the state
    // being changed. Free local use counts as admin, as does a state with no role set.
    if (isFreeLocal())
        return ZeltoDemoOperatorRole::admin;
    return state.demoOperatorRole.value_or(ZeltoDemoOperatorRole::admin);
}

ZeltoDemoDiscountPolicy ZeltoDemoRegister::discountPolicy(const ZeltoDemoState& state) const
{
    // Free local use ignores any stored policy and gets the default one.
    if (isFreeLocal())
        return ZeltoDemoDiscountPolicy();
    return settingsOf(state).demoDiscountPolicy.value_or(ZeltoDemoDiscountPolicy());
}

ZeltoDemoDiscountPolicy ZeltoDemoRegister::demoDiscountPolicy() const
{
    return discountPolicy(m_state);
}

ZeltoDemoDiscountRules::Outcome ZeltoDemoRegister::demoDiscountOutcome() const
{
    return ZeltoDemoDiscountRules::evaluate(demoDiscountPolicy(), m_state.order, discountRole(m_state));
}

ZeltoDemoDiscountRules::Standing ZeltoDemoRegister::demoDiscountStanding() const
{
    // The free local business keeps no approvals.
    return ZeltoDemoDiscountRules::standing(demoDiscountPolicy(), m_state.order, discountRole(m_state),
                                            isFreeLocal() ? std::vector<ZeltoDemoDiscountApproval>()
                                                          : demoDiscountApprovals(),
                                            now());
}

// Picks the order a discount request is about: the current one without a quote id, otherwise that
// of the quote. An unknown quote and one no longer open both give nothing.
std::optional<ZeltoOrder> ZeltoDemoRegister::demoDiscountOrder(const std::optional<QUuid>& quoteID) const
{
    if (!quoteID)
        return m_state.order;
    const ZeltoDate today = now();
    for (const ZeltoDemoQuote& quote : demoQuotes())
        if (quote.id == *quoteID)
            return isOpen(quote, today) ? std::optional(quote.order) : std::nullopt;
    return std::nullopt;
}

// Stores a pending request for a discount that needs approval. Where none is needed, or the
// discount is blocked outright, it refuses.
void ZeltoDemoRegister::requestDemoDiscount(const QString& reason, const std::optional<QUuid>& quoteID)
{
    // The lambda always throws through fail, so the code after the check below can dereference
    // order.
    const auto notNeeded = [] { fail(u"La orden seleccionada no requiere una autorización de demostración."); };
    if (isFreeLocal())
        notNeeded();
    const std::optional<ZeltoOrder> order = demoDiscountOrder(quoteID);
    const ZeltoDemoDiscountPolicy policy = demoDiscountPolicy();
    if (!order
        || ZeltoDemoDiscountRules::evaluate(policy, *order, demoOperatorRole())
               != ZeltoDemoDiscountRules::Outcome::approvalRequired)
        notNeeded();

    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    // The upper limit counts UTF-16 units and applies even to an optional reason. The minimum of 3
    // counts characters and holds only if the policy asks for a reason.
    if (cleanReason.size() > 500 || (policy.requireReason && ZeltoText::characterCount(cleanReason) < 3))
        fail(u"Captura un motivo válido para solicitar el descuento.");

    const ZeltoDemoDiscountApproval::OrderKey key = ZeltoDemoDiscountRules::orderKey(*order);
    const ZeltoDate moment = now();
    // A live request for the same key, pending or already approved, makes this a silent no-op, so
    // asking twice leaves one entry. A rejected or expired one does not stand in the way of a new
    // request.
    for (const ZeltoDemoDiscountApproval& approval : demoDiscountApprovals())
        if (approval.order == key && approval.expiresAt > moment
            && approval.status != ZeltoDemoDiscountApproval::Status::rejected)
            return;

    ZeltoDemoDiscountApproval approval;
    approval.id = QUuid::createUuid();
    approval.order = key;
    approval.folio = order->folio();
    approval.requester = demoOperatorRole();
    approval.reason = cleanReason;
    // Policy minutes become seconds: 30 minutes put the expiry 1800 seconds after moment. The time
    // runs from the request, and a later approval does not extend it.
    approval.expiresAt = ZeltoDate{moment.secondsSinceReference + double(policy.minutes) * 60};
    approval.status = ZeltoDemoDiscountApproval::Status::pending;
    change([&](ZeltoDemoState& state) {
        if (!state.demoDiscountApprovals)
            state.demoDiscountApprovals.emplace();
        state.demoDiscountApprovals->push_back(approval);
    });
}

// Approves or rejects a pending request. Unlike the request, a decision needs a reason whatever
// the policy says.
void ZeltoDemoRegister::decideDemoDiscount(const QUuid& id, bool approved, const QString& reason)
{
    if (isFreeLocal() || !::canSupervise(demoOperatorRole()))
        fail(u"La decisión requiere un supervisor o administrador.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    if (cleanReason.size() < 3 || cleanReason.size() > 500)
        fail(u"Captura el motivo de la decisión.");

    change([&](ZeltoDemoState& state) {
        const ZeltoDate moment = now();
        // Collects the keys of the orders a decision can still matter to: the current one, the
        // held ones and those of open quotes. A request whose key matches none of them can no
        // longer be decided.
        std::vector<ZeltoDemoDiscountApproval::OrderKey> candidates;
        candidates.push_back(ZeltoDemoDiscountRules::orderKey(state.order));
        for (const ZeltoOrder& held : state.heldOrders)
            candidates.push_back(ZeltoDemoDiscountRules::orderKey(held));
        for (const ZeltoDemoQuote& quote : quotesOf(state))
            if (isOpen(quote, moment))
                candidates.push_back(ZeltoDemoDiscountRules::orderKey(quote.order));

        ZeltoDemoDiscountApproval* approval = nullptr;
        if (state.demoDiscountApprovals)
            for (ZeltoDemoDiscountApproval& candidate : *state.demoDiscountApprovals)
                if (candidate.id == id) {
                    approval = &candidate;
                    break;
                }
        // An approval that expires exactly at moment counts as expired, here and in
        // requireDemoDiscount. The null test must come first, as the others read through the
        // pointer.
        if (!approval || approval->status != ZeltoDemoDiscountApproval::Status::pending
            || !(approval->expiresAt > moment)
            || std::find(candidates.begin(), candidates.end(), approval->order) == candidates.end())
            fail(u"La solicitud cambió, se resolvió o venció.");

        approval->status =
            approved ? ZeltoDemoDiscountApproval::Status::approved : ZeltoDemoDiscountApproval::Status::rejected;
        approval->decision = ZeltoDemoDiscountApproval::Decision{demoOperatorRole(), moment, cleanReason};
    });
}

// Returns quietly if the order's discount may go through at moment and throws otherwise. Callers
// run it before they touch stock.
void ZeltoDemoRegister::requireDemoDiscount(const ZeltoOrder& order, ZeltoDate moment,
                                            const ZeltoDemoState& state) const
{
    switch (ZeltoDemoDiscountRules::evaluate(discountPolicy(state), order, discountRole(state))) {
    case ZeltoDemoDiscountRules::Outcome::allowed:
        return;
    case ZeltoDemoDiscountRules::Outcome::approvalRequired: {
        const ZeltoDemoDiscountApproval::OrderKey key = ZeltoDemoDiscountRules::orderKey(order);
        // Pending requests do not count. The approval is not used up either: it serves the same
        // key until it expires.
        if (!isFreeLocal() && state.demoDiscountApprovals)
            for (const ZeltoDemoDiscountApproval& approval : *state.demoDiscountApprovals)
                if (approval.order == key && approval.status == ZeltoDemoDiscountApproval::Status::approved
                    && approval.expiresAt > moment)
                    return;
        // fail never returns, so control cannot drop into the blocked case.
        fail(u"Solicita una autorización vigente para el descuento.");
    }
    case ZeltoDemoDiscountRules::Outcome::blocked:
        break;
    }
    // Reached when the outcome is blocked, which no approval can lift.
    fail(ZeltoDemoDiscountRules::overMaximum(discountPolicy(state)));
}

// Quotes -----------------------------------------------------------------------

template <class Change>
void ZeltoDemoRegister::updateDemoQuote(const QUuid& quoteID, Change&& apply)
{
    // Finds the quote, lets apply work on a copy and then stores the copy. If apply throws, the
    // stored quote has not been touched.
    change([&](ZeltoDemoState& state) {
        if (!state.demoQuotes)
            fail(u"No se encontró la cotización.");
        auto& quotes = *state.demoQuotes;
        const auto found = std::find_if(quotes.begin(), quotes.end(),
                                        [&](const ZeltoDemoQuote& quote) { return quote.id == quoteID; });
        if (found == quotes.end())
            fail(u"No se encontró la cotización.");
        // apply also receives the state and could make the list grow, which would invalidate an
        // iterator. An index still points to the same quote, provided apply removes or reorders
        // none.
        const size_t index = size_t(found - quotes.begin());
        ZeltoDemoQuote quote = *found;
        apply(quote, state);
        (*state.demoQuotes)[index] = std::move(quote);
    });
}

void ZeltoDemoRegister::setDemoQuoteMode(bool on)
{
    changeOrder([&](ZeltoDemoState& state) {
        if (!state.order.lines.empty())
            fail(u"Pausa o vacía la orden antes de cambiar el modo de cotización.");
        // Off is stored as no value rather than false; isQuoting reads both the same way.
        state.order.demoQuoteMode = on ? std::optional(true) : std::nullopt;
    });
}

ZeltoDemoQuote ZeltoDemoRegister::saveDemoQuote(ZeltoDate validUntil, ZeltoDate moment)
{
    // Validity is compared by day, not by time. An empty text means the date could not be turned
    // into a day.
    const QString validDay = ZeltoDemoQuoteRules::day(validUntil);
    const QString today = ZeltoDemoQuoteRules::day(moment);
    if (validDay.isEmpty() || today.isEmpty())
        fail(u"Revisa la fecha de vigencia.");
    // The texts are compared as strings, which relies on their sorting in date order. A quote
    // valid until today passes.
    if (validDay < today)
        fail(u"La vigencia de la cotización ya venció.");

    return change([&](ZeltoDemoState& state) {
        if (state.order.lines.empty())
            fail(u"Agrega artículos antes de guardar una cotización.");
        constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
        // Numbering starts at 1 when no quote has been saved yet.
        const int64_t number = state.nextDemoQuoteNumber.value_or(1);
        // The largest number is refused because adding 1 to it would overflow. The order counter
        // is checked here too, before anything is written, as a new order is started at the end.
        if (number < 1 || number == kLargest || state.nextOrderNumber < 1 || state.nextOrderNumber == kLargest)
            throw ZeltoError::storage(QStringLiteral("Se agotaron los folios disponibles."));

        ZeltoDemoQuote quote;
        quote.id = QUuid::createUuid();
        quote.number = number;
        // The quote takes its own copy of the order and totals, so this has to come before
        // startOrder.
        quote.order = state.order;
        quote.totals = ZeltoTotals(state.order);
        quote.createdAt = moment;
        quote.validUntil = validDay;
        quote.status = ZeltoDemoQuote::Status::draft;
        if (!state.demoQuotes)
            state.demoQuotes.emplace();
        state.demoQuotes->push_back(quote);
        state.nextDemoQuoteNumber = number + 1;
        state.startOrder(m_clock);
        return quote;
    });
}

void ZeltoDemoRegister::setDemoQuoteStatus(ZeltoDemoQuote::Status status, const QUuid& quoteID, ZeltoDate moment)
{
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState&) {
        // Draft and converted cannot be set by hand. Converted is reached through
        // convertDemoQuote, which also debits the stock.
        const bool allowedTarget = status == ZeltoDemoQuote::Status::sent
                                   || status == ZeltoDemoQuote::Status::accepted
                                   || status == ZeltoDemoQuote::Status::rejected;
        if (!allowedTarget || quote.status == ZeltoDemoQuote::Status::converted)
            fail(u"La cotización ya no admite ese cambio de estado.");
        // Expiry only bars acceptance. An expired quote can still be marked as sent or rejected,
        // and a rejected one may be reopened while it is valid.
        if (status == ZeltoDemoQuote::Status::accepted && ZeltoDemoQuoteRules::isExpired(quote, moment))
            fail(u"Una cotización vencida no se puede aceptar.");
        quote.status = status;
    });
}

// Turns a quote into an order awaiting payment. The checks come before the stock debit, so a
// refused conversion takes nothing from the catalog.
void ZeltoDemoRegister::convertDemoQuote(const QUuid& quoteID, ZeltoDate moment)
{
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState& state) {
        // A repeated call ends here and does not debit stock twice. A cancelled conversion still
        // counts, so that quote cannot be converted again.
        if (quote.conversion)
            return;
        if (quote.status == ZeltoDemoQuote::Status::rejected || ZeltoDemoQuoteRules::isExpired(quote, moment))
            fail(u"Una cotización rechazada o vencida no se puede convertir.");
        if (!state.activeShift)
            fail(u"Abre un turno en Caja para convertir la cotización.");
        requireDemoDiscount(quote.order, moment, state);
        // The debits are kept with the conversion because cancelDemoQuoteOrder gives back these
        // recorded amounts rather than working them out from the order.
        std::map<QString, int64_t> debits =
            debitStock(quote.order, state.catalog, settingsOf(state).allowOutOfStock);
        // The conversion is never dated before the quote: created at 10:05 and converted with a
        // moment of 10:00, it gets 10:05.
        quote.conversion = ZeltoDemoQuote::Conversion{later(quote.createdAt, moment), std::move(debits), std::nullopt};
        quote.status = ZeltoDemoQuote::Status::converted;
    });
}

// Cancels a converted quote that has not been charged and returns its stock. The quote keeps its
// converted status; the cancellation is noted inside the conversion.
void ZeltoDemoRegister::cancelDemoQuoteOrder(const QUuid& quoteID, const QString& reason)
{
    if (!canCancelSales())
        fail(u"La cancelación requiere supervisión o administración.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    if (cleanReason.size() < 3 || cleanReason.size() > 500)
        fail(u"Escribe un motivo de cancelación de 3 a 500 caracteres.");
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState& state) {
        // Any sale with the quote's order id means it has been charged, and then this is no longer
        // the way to undo it.
        const bool charged = std::any_of(state.sales.begin(), state.sales.end(),
                                         [&](const ZeltoSale& sale) { return sale.order.id == quote.order.id; });
        if (!quote.conversion || charged)
            fail(u"Este pedido ya no está pendiente de cobro.");
        // Cancelling again changes nothing; without this return the stock would be restored a
        // second time.
        if (quote.conversion->cancellation)
            return;
        restoreStock(quote.conversion->stockDebits, state.catalog);
        quote.conversion->cancellation = ZeltoSale::Cancellation{later(quote.conversion->date, now()), cleanReason};
    });
}

// Gives a copy of the sale that charged the quote's order, or nothing while the quote is
// unconverted or its order unpaid.
std::optional<ZeltoSale> ZeltoDemoRegister::demoQuoteSale(const ZeltoDemoQuote& quote) const
{
    if (!quote.conversion)
        return std::nullopt;
    if (const ZeltoSale* sale = saleOfOrder(quote.order.id))
        return *sale;
    return std::nullopt;
}
