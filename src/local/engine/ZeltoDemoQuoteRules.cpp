/*
 * Derives a quote's day, its expiry and the order it charges, and checks the quotes of a stored
 * document. The check of the whole document first runs the check of a single quote, then compares
 * that quote with the ids and numbers taken by the current and held orders, by the quotes before
 * it and by the sales. Both checks only read, and throw at the first quote that fails.
 */
#include "local/engine/ZeltoDemoQuoteRules.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoUuidHash.h"
#include "platform/ZeltoClock.h"

namespace ZeltoDemoQuoteRules {

namespace {

bool isFinite(ZeltoDate date)
{
    return std::isfinite(date.secondsSinceReference);
}

// Parses "yyyy-MM-dd" and accepts it only when writing the day back gives the
// very same text, so "2026-3-5" or a trailing space are refused.
bool isCanonicalDay(const QString& text)
{
    const QDate parsed = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return parsed.isValid() && parsed.toString(QStringLiteral("yyyy-MM-dd")) == text;
}

}  // namespace

QString day(ZeltoDate date)
{
    if (!isFinite(date))
        return {};
    const QDate local = ZeltoTimeZone::businessDay(date.toDateTime(), ZeltoTimeZone::local());
    return local.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isExpired(const ZeltoDemoQuote& quote, ZeltoDate date)
{
    // Both sides are zero-padded yyyy-MM-dd, so text order is date order: a quote valid until
    // 2026-03-05 still holds on that day and is expired on 2026-03-06. A date that is not finite
    // gives an empty day, before which no text sorts, so the quote then counts as not expired.
    return quote.validUntil < day(date);
}

std::optional<ZeltoOrder> convertedOrder(const ZeltoDemoQuote& quote)
{
    if (!quote.conversion)
        return std::nullopt;
    ZeltoOrder order = quote.order;
    order.demoQuoteMode = std::nullopt;
    return order;
}

void validate(const ZeltoDemoQuote& quote)
{
    quote.order.validate();

    const bool converted = quote.status == ZeltoDemoQuote::Status::converted;
    // The totals are worked out again from the order rather than believed. Status and conversion
    // must agree both ways: a converted quote has its conversion, and a quote of another status
    // has none.
    if (quote.number < 1 || quote.order.lines.empty() || quote.totals != ZeltoTotals(quote.order)
        || !isFinite(quote.createdAt) || !isCanonicalDay(quote.validUntil) || converted != quote.conversion.has_value())
        throw ZeltoError::storage(QStringLiteral("La cotización guardada no es válida."));

    if (!quote.conversion)
        return;
    const ZeltoDemoQuote::Conversion& conversion = *quote.conversion;
    bool valid = isFinite(conversion.date) && conversion.date >= quote.createdAt;
    // Each debit must name a line of the order and carry that line's whole quantity. A line
    // without a debit is accepted.
    for (const auto& [productID, units] : conversion.stockDebits) {
        const auto line = std::find_if(quote.order.lines.begin(), quote.order.lines.end(),
                                       [&id = productID](const ZeltoOrderLine& candidate) { return candidate.id() == id; });
        valid = valid && line != quote.order.lines.end() && line->quantity == units;
    }
    if (conversion.cancellation) {
        const ZeltoSale::Cancellation& cancellation = *conversion.cancellation;
        valid = valid && isFinite(cancellation.date) && cancellation.date >= conversion.date
                && cancellation.reason.size() >= 3 && cancellation.reason.size() <= 500;
    }
    if (!valid)
        throw ZeltoError::storage(QStringLiteral("El pedido vinculado a la cotización no es válido."));
}

void validateDemoQuotes(const ZeltoDemoState& state)
{
    const auto nextFailure = [] {
        return ZeltoError::storage(QStringLiteral("El siguiente folio de cotización no es válido."));
    };
    if (!state.demoQuotes) {
        // Without quotes there is only the counter to check, and it may be absent too.
        if (state.nextDemoQuoteNumber && *state.nextDemoQuoteNumber < 1)
            throw nextFailure();
        return;
    }

    // Filled with the current and held orders first, so that a quote sharing an id or a number
    // with one of them fails to insert below.
    std::unordered_set<QUuid, ZeltoUuidHash> takenOrderIDs;
    std::unordered_set<int64_t> takenOrderNumbers;
    takenOrderIDs.insert(state.order.id);
    takenOrderNumbers.insert(state.order.number);
    for (const ZeltoOrder& held : state.heldOrders) {
        takenOrderIDs.insert(held.id);
        takenOrderNumbers.insert(held.number);
    }

    // The sales are grouped once, so each quote's sale checks are lookups.
    std::unordered_map<QUuid, std::vector<const ZeltoSale*>, ZeltoUuidHash> salesByOrderID;
    std::unordered_map<int64_t, std::vector<const ZeltoSale*>> salesByOrderNumber;
    for (const ZeltoSale& sale : state.sales) {
        salesByOrderID[sale.order.id].push_back(&sale);
        salesByOrderNumber[sale.order.number].push_back(&sale);
    }

    // A missing counter stands for 1. As validate() requires numbers from 1 up, a document with
    // quotes but no counter is then refused.
    const int64_t next = state.nextDemoQuoteNumber.value_or(1);
    if (next < 1)
        throw nextFailure();

    std::unordered_set<QUuid, ZeltoUuidHash> seenQuoteIDs;
    std::unordered_set<int64_t> seenQuoteNumbers;
    for (const ZeltoDemoQuote& quote : *state.demoQuotes) {
        validate(quote);

        // insert().second is false for a value already there, so each test also records the value
        // for the quotes that follow.
        bool unique = quote.number < next && quote.order.number < state.nextOrderNumber
                      && seenQuoteIDs.insert(quote.id).second && seenQuoteNumbers.insert(quote.number).second
                      && takenOrderIDs.insert(quote.order.id).second
                      && takenOrderNumbers.insert(quote.order.number).second;
        if (unique) {
            // A sale may carry the quote's order number only when it is the sale of that very
            // order.
            const auto sameNumber = salesByOrderNumber.find(quote.order.number);
            if (sameNumber != salesByOrderNumber.end())
                for (const ZeltoSale* sale : sameNumber->second)
                    unique = unique && sale->order.id == quote.order.id;
        }
        if (!unique)
            throw ZeltoError::storage(QStringLiteral("La cotización tiene un folio o una orden duplicada."));

        const auto sold = salesByOrderID.find(quote.order.id);
        if (sold == salesByOrderID.end())
            continue;
        const std::optional<ZeltoOrder> charged = convertedOrder(quote);
        // One sale at most, and only for a conversion that stands: a sale of a quote not
        // converted, or converted and then cancelled, fails. The conversion is tested before
        // `charged` is read, which is empty without one.
        const bool matches = sold->second.size() == 1 && quote.conversion && !quote.conversion->cancellation
                             && sold->second.front()->order == *charged && sold->second.front()->totals == quote.totals
                             && sold->second.front()->stockDebits
                             && *sold->second.front()->stockDebits == quote.conversion->stockDebits;
        if (!matches)
            throw ZeltoError::storage(QStringLiteral("El comprobante de la cotización no coincide con su pedido."));
    }
}

}  // namespace ZeltoDemoQuoteRules
