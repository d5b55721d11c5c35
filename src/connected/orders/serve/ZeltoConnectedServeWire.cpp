/*
 * Turns reply bytes into the pricing structs the client works on. Each public reader passes its
 * bytes and a reading function to decode, which parses the JSON, runs the function and replaces a
 * standard exception from either step with invalidResponse. The reading functions build on one
 * another, a preparation taking its quote through the same code as a standalone quote. Amounts are
 * copied as read, with no check here that they add up.
 */
#include "connected/orders/serve/ZeltoConnectedServeWire.h"

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"

using namespace ZeltoConnectedServeWire;
using namespace ZeltoConnectedJson;
using Handoff = ZeltoConnectedServeHandoff;

namespace {

Quote quoteFrom(const JsonValue& json)
{
    object(json, "quote");
    Quote quote;
    quote.subtotal = requiredInteger(json, "subtotal");
    quote.taxTotal = requiredInteger(json, "taxTotal");
    quote.total = requiredInteger(json, "total");
    quote.tipCents = optionalInteger(json, "tipCents");
    quote.quoteHash = requiredString(json, "quoteHash");
    for (const JsonValue& item : requiredArray(json, "lines")) {
        object(item, "lines");
        // Filled by position, so the order must stay that of Quote::Line: id, net, tax, gross.
        quote.lines.push_back({requiredInteger(item, "id"), requiredInteger(item, "net"), requiredInteger(item, "tax"),
                               requiredInteger(item, "gross")});
    }
    if (const JsonValue* discounts = optional(json, "lineDiscountCents")) {
        if (!discounts->isArray())
            throw JsonError("lineDiscountCents: expected an array");
        // Created before the loop so that an empty array stays a present, empty list, distinct
        // from an absent field.
        quote.lineDiscountCents.emplace();
        for (const JsonValue& item : discounts->array())
            quote.lineDiscountCents->push_back(integer(item, "lineDiscountCents"));
    }
    // An absent evaluation leaves the field empty, but an outcome outside the three known ones
    // fails the whole reply, so no unknown answer can pass for "allowed".
    if (const JsonValue* evaluation = optional(json, "discountEvaluation")) {
        object(*evaluation, "discountEvaluation");
        const QString outcome = requiredString(*evaluation, "outcome");
        if (outcome == QLatin1String("allowed"))
            quote.discountEvaluation = Quote::Outcome::allowed;
        else if (outcome == QLatin1String("blocked"))
            quote.discountEvaluation = Quote::Outcome::blocked;
        else if (outcome == QLatin1String("approval_required"))
            quote.discountEvaluation = Quote::Outcome::approvalRequired;
        else
            throw JsonError("discountEvaluation: unknown outcome");
    }
    return quote;
}

Prepared preparedFrom(const JsonValue& json)
{
    object(json, "prepared");
    Prepared prepared;
    for (const JsonValue& item : requiredArray(json, "lines"))
        prepared.lines.push_back(fromJson<ZeltoConnectedSaleItem>(item));
    prepared.handoff = fromJson<Handoff>(required(json, "serveHandoff"));
    prepared.quote = quoteFrom(required(json, "quote"));
    // Optional here, while planFrom requires both amounts.
    prepared.availableCents = optionalInteger(json, "availableCents");
    prepared.remainingCents = optionalInteger(json, "remainingCents");
    return prepared;
}

AmountPlan planFrom(const JsonValue& json)
{
    object(json, "amount plan");
    AmountPlan plan;
    plan.availableCents = requiredInteger(json, "availableCents");
    plan.remainingCents = requiredInteger(json, "remainingCents");
    for (const JsonValue& item : requiredArray(json, "allocations")) {
        object(item, "allocations");
        plan.allocations.push_back({requiredString(item, "unitId"), requiredInteger(item, "amountCents"),
                                    optionalInteger(item, "grossCents"), optionalInteger(item, "grossRemainderCents")});
    }
    return plan;
}

// A reply decoded by `read`, or invalidResponse.
template <class Read>
auto decode(const QByteArray& reply, Read&& read)
{
    try {
        return read(parseJson(reply));
    } catch (const std::exception&) {
        // The detail of which field failed is dropped here; callers see one kind of error for
        // malformed JSON and for a wrong field alike.
        throw ZeltoConnectedError::invalidResponse();
    }
}

}  // namespace

namespace ZeltoConnectedServeWire {

Quote quote(const QByteArray& reply)
{
    return decode(reply, quoteFrom);
}

Preparation preparation(const QByteArray& reply)
{
    return decode(reply, [](const JsonValue& json) {
        Preparation read{preparedFrom(json), {}};
        // The result of find is dereferenced unchecked, which relies on preparedFrom having
        // already required "quote" on the line above. The whole object is written, including
        // fields that quoteFrom does not read.
        read.quoteData = writeJsonBytes(*json.find("quote"), {.sortedKeys = true});
        return read;
    });
}

AmountPlan amountPlan(const QByteArray& reply)
{
    return decode(reply, planFrom);
}

}  // namespace ZeltoConnectedServeWire
