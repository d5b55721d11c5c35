#pragma once

#include "domain/ZeltoDemoState.h"

// Derived values and consistency checks of the local quotes.
namespace ZeltoDemoQuoteRules {

// "yyyy-MM-dd" of the calendar day that contains `date` in the local modes'
// zone (Gregorian calendar). Empty for a date that is not finite.
QString day(ZeltoDate date);
// The validity day sorts before the day of `date`: the quote stays valid
// during the whole of its last day.
bool isExpired(const ZeltoDemoQuote& quote, ZeltoDate date);
// The order the checkout charges for a converted quote: the quote's order
// without its quote mode. Nothing while the quote has no conversion.
std::optional<ZeltoOrder> convertedOrder(const ZeltoDemoQuote& quote);

// Checks one quote: its order, number, totals, dates and conversion. Throws
// ZeltoError::storage, or the order's own ZeltoError::invalid.
void validate(const ZeltoDemoQuote& quote);
// Checks every quote of the document against each other, its counters, its
// current and held orders and its sales. Throws ZeltoError::storage.
void validateDemoQuotes(const ZeltoDemoState& state);

}  // namespace ZeltoDemoQuoteRules
