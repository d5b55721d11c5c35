/*
 * Reads one page of a customer's quotes from JSON. The page reader walks the required "data" array
 * and hands the two numeric fields of a row to the QuoteNumber reader, so they end up as text
 * whichever way they were written. One bad row throws and the whole page is lost, since the page
 * is returned only at the end.
 */
#include "connected/directory/ZeltoDirectoryCustomerQuotes.h"

using namespace ZeltoConnectedJson;
using Quotes = ZeltoDirectoryCustomerQuotes;

template <>
Quotes::QuoteNumber ZeltoConnectedJson::fromJson<Quotes::QuoteNumber>(const JsonValue& json)
{
    if (json.isString())
        return {json.toQString()};
    // The literal itself must be an integer: 1250 becomes "1250", while 12.5 throws.
    if (!json.isNumber() || !json.isIntegerLiteral())
        throw JsonError("quote number: expected a string or an integer");
    return {QString::number(integer(json, "quote number"))};
}

template <>
Quotes ZeltoConnectedJson::fromJson<Quotes>(const JsonValue& json)
{
    object(json, "quotes");
    Quotes quotes;
    for (const JsonValue& row : requiredArray(json, "data")) {
        object(row, "quote");
        Quotes::Quote quote;
        quote.documentId = requiredString(row, "documentId");
        if (const JsonValue* value = optional(row, "quote_number"))
            quote.quote_number = fromJson<Quotes::QuoteNumber>(*value);
        quote.title = optionalString(row, "title");
        quote.quote_status = optionalString(row, "quote_status");
        if (const JsonValue* value = optional(row, "total_cents"))
            quote.total_cents = fromJson<Quotes::QuoteNumber>(*value);
        quote.currency_code = optionalString(row, "currency_code");
        quotes.data.push_back(std::move(quote));
    }
    if (const JsonValue* value = optional(json, "meta"))
        quotes.meta = fromJson<ZeltoDirectoryPageMetadata>(*value);
    return quotes;
}
