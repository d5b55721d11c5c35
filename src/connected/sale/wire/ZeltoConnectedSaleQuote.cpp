/*
 * Checks a tax quote against the cart it was asked for, and converts quotes to and from JSON.
 * Reading checks only the shape: required fields, number types and known mode names. The
 * arithmetic is left to validate, which a caller must run on the parsed quote before relying on
 * its amounts. Validate works from the quote's own totals, through the column sums of the lines,
 * down to each line against its item, and throws at the first mismatch.
 */
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/SaleWireValue.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using Quote = ZeltoConnectedSaleQuote;

[[noreturn]] void refuse()
{
    throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidQuote);
}

void requireSaleQuote(bool holds)
{
    if (!holds)
        refuse();
}

// Adds through SaleWireMoney::sum, so a list with an amount or running sum that is not valid money
// throws instead of giving a total.
int64_t taxSum(const std::vector<Quote::Tax>& taxes)
{
    std::vector<int64_t> amounts;
    for (const auto& tax : taxes)
        amounts.push_back(tax.amountCents);
    return SaleWireMoney::sum(amounts);
}

JsonValue taxJson(const Quote::Tax& tax)
{
    // The rate goes out as the decimal's own text and never passes through a double, which could
    // not hold 0.16 exactly.
    JsonValue json(JsonValue::Object{{"code", tax.code},
                                     {"name", tax.name},
                                     {"rate", JsonValue::number(tax.rate.toString())},
                                     {"amountCents", JsonValue(tax.amountCents)}});
    if (tax.baseCents)
        json.append("baseCents", JsonValue(*tax.baseCents));
    if (tax.inclusive)
        json.append("inclusive", JsonValue(*tax.inclusive));
    if (tax.compound)
        json.append("compound", JsonValue(*tax.compound));
    // Each pair holds a pointer to an optional: one star reaches the optional, to test whether it
    // is set, and two reach its text.
    for (const auto& [key, text] : {std::pair{"zoneCode", &tax.zoneCode}, std::pair{"ruleDocumentId", &tax.ruleDocumentId},
                                    std::pair{"rateDocumentId", &tax.rateDocumentId}})
        if (*text)
            json.append(key, **text);
    return json;
}

JsonValue taxesJson(const std::vector<Quote::Tax>& taxes)
{
    JsonValue::Array list;
    for (const auto& tax : taxes)
        list.push_back(taxJson(tax));
    return JsonValue(std::move(list));
}

Quote::Tax taxFromJson(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "tax");
    const JsonValue& rate = required(json, "rate");
    // Parsed from the number's text to keep the sent digits; a rate sent as a JSON string is
    // refused, not converted.
    const auto decimal = rate.isNumber() ? ZeltoDecimal::parse(rate.numberText()) : std::nullopt;
    if (!decimal)
        throw JsonError("\"rate\": expected a decimal number");
    // Filled by position, so the order must follow the fields of Tax. The last three share one
    // type, and swapping two of them would still compile.
    return {requiredString(json, "code"),         requiredString(json, "name"),
            *decimal,                             requiredInteger(json, "amountCents"),
            optionalInteger(json, "baseCents"),   optionalBool(json, "inclusive"),
            optionalBool(json, "compound"),       optionalString(json, "zoneCode"),
            optionalString(json, "ruleDocumentId"), optionalString(json, "rateDocumentId")};
}

std::vector<Quote::Tax> taxesFromJson(const JsonValue::Array& list)
{
    std::vector<Quote::Tax> taxes;
    for (const JsonValue& item : list)
        taxes.push_back(taxFromJson(item));
    return taxes;
}

}  // namespace

void ZeltoConnectedSaleQuote::validate(const std::vector<ZeltoConnectedSaleItem>& items,
                                       const std::optional<ZeltoConnectedServeHandoff>& serve) const
{
    // Equal counts are settled first because the loop at the end indexes both lists with one
    // index. An empty cart is refused, and 200 items is the most accepted.
    requireSaleQuote(!items.empty() && items.size() <= 200 && lines.size() == items.size());
    for (const int64_t money : {subtotalCents, taxCents, totalCents, tipCents})
        requireSaleQuote(SaleWireMoney::valid(money));
    // A missing hand-off and a hand-off without a tip both mean the quote must carry a tip of
    // exactly 0.
    const std::optional<int64_t> handedTip = serve ? serve->tipCents : std::nullopt;
    requireSaleQuote(tipCents == handedTip.value_or(0));
    // For example, subtotal 1000, tax 160 and tip 100 need a total of 1260.
    requireSaleQuote(subtotalCents + taxCents + tipCents == totalCents);

    std::vector<int64_t> subtotals, taxes, totals;
    for (const auto& line : lines) {
        subtotals.push_back(line.subtotalCents);
        taxes.push_back(line.taxCents);
        totals.push_back(line.totalCents);
    }
    requireSaleQuote(SaleWireMoney::sum(subtotals) == subtotalCents);
    requireSaleQuote(SaleWireMoney::sum(taxes) == taxCents);
    const int64_t linesTotal = SaleWireMoney::sum(totals);
    // The tip belongs to no line, so it comes off before comparing: with a total of 1260 and a tip
    // of 100, the lines must add up to 1160.
    requireSaleQuote(linesTotal == totalCents - tipCents);
    // A fixed amount covers the lines with their taxes but not the tip.
    if (serve && serve->fixedAmountCents)
        requireSaleQuote(linesTotal == *serve->fixedAmountCents);
    // Line discounts are accepted only with a hand-off, one for each item; their amounts are
    // checked as money but not compared with the lines.
    if (serveLineDiscountCents) {
        requireSaleQuote(serve && serveLineDiscountCents->size() == items.size());
        for (const int64_t discount : *serveLineDiscountCents)
            requireSaleQuote(SaleWireMoney::valid(discount));
    }
    requireSaleQuote(!quoteHash || SaleWireValue::isQuoteHash(*quoteHash));
    // A quote without a version is held to the rules of version 1.
    const int64_t schema = version.value_or(1);
    requireSaleQuote(schema == 1 || schema == 2);
    // Version 2 must name both modes, and its tax summary must add up to the quote's tax. In
    // version 1 the summary is not compared.
    if (schema == 2)
        requireSaleQuote(pricingMode && roundingMode && taxSum(taxSummary) == taxCents);

    for (size_t index = 0; index < items.size(); ++index) {
        // Computed before the hand-off test below, so an item that breaks its own rules is refused
        // for table sales too.
        const int64_t base = items[index].discountedBase();
        const Line& line = lines[index];
        // Lines are matched by position, so the same ids in another order are refused.
        requireSaleQuote(line.id == items[index].id);
        requireSaleQuote(line.subtotalCents + line.taxCents == line.totalCents);
        // Tax lines are required from version 2 on, but when version 1 sends them they must add up
        // as well.
        requireSaleQuote(schema != 2 || line.taxLines);
        if (line.taxLines)
            requireSaleQuote(taxSum(*line.taxLines) == line.taxCents);
        // With a hand-off the line's total is not compared with the item's base; the checks above
        // still hold.
        if (serve)
            continue;
        // The test needs to know which taxes were added on top, so one tax without its inclusive
        // flag skips it. An empty tax list does not: the total must then equal the base.
        if (pricingMode == PricingMode::taxExclusive && line.taxLines
            && std::all_of(line.taxLines->begin(), line.taxLines->end(), [](const Tax& tax) { return tax.inclusive.has_value(); })) {
            // Only taxes added on top are taken off. With a base of 1000, an included tax of 50
            // and an added tax of 160, the total is 1160, and 1160 - 160 gives the base back.
            int64_t added = 0;
            for (const auto& tax : *line.taxLines)
                if (!*tax.inclusive)
                    added += tax.amountCents;
            requireSaleQuote(line.totalCents - added == base);
        }
        // Here the taxes already sit inside the price, so a base of 1000 needs a line total of
        // 1000. A quote without a pricing mode gets neither comparison.
        if (pricingMode == PricingMode::taxInclusive)
            requireSaleQuote(line.totalCents == base);
    }
}

JsonValue toJson(const ZeltoConnectedSaleQuote& quote)
{
    JsonValue json(JsonValue::Object{{"subtotalCents", JsonValue(quote.subtotalCents)},
                                     {"taxCents", JsonValue(quote.taxCents)},
                                     {"totalCents", JsonValue(quote.totalCents)}});
    if (quote.quoteHash)
        json.append("quoteHash", *quote.quoteHash);
    if (quote.version)
        json.append("version", JsonValue(*quote.version));
    if (quote.pricingMode)
        json.append("pricingMode", QString(*quote.pricingMode == Quote::PricingMode::taxInclusive ? "taxInclusive" : "taxExclusive"));
    // Any value but perLine is written as perOrder, so a third mode would need its own branch here
    // and in the reader.
    if (quote.roundingMode)
        json.append("roundingMode", QString(*quote.roundingMode == Quote::RoundingMode::perLine ? "perLine" : "perOrder"));
    if (quote.zoneCode)
        json.append("zoneCode", *quote.zoneCode);
    if (quote.country)
        json.append("country", *quote.country);
    JsonValue::Array lines;
    for (const auto& line : quote.lines) {
        JsonValue item(JsonValue::Object{{"id", JsonValue(line.id)},
                                         {"subtotalCents", JsonValue(line.subtotalCents)},
                                         {"taxCents", JsonValue(line.taxCents)},
                                         {"totalCents", JsonValue(line.totalCents)}});
        if (line.taxLines)
            item.append("taxLines", taxesJson(*line.taxLines));
        lines.push_back(std::move(item));
    }
    json.append("lines", JsonValue(std::move(lines)));
    // Written even when empty, because the reader requires the key.
    json.append("taxSummary", taxesJson(quote.taxSummary));
    json.append("tipCents", JsonValue(quote.tipCents));
    if (quote.serveLineDiscountCents) {
        JsonValue::Array discounts;
        for (const int64_t discount : *quote.serveLineDiscountCents)
            discounts.push_back(JsonValue(discount));
        json.append("serveLineDiscountCents", JsonValue(std::move(discounts)));
    }
    return json;
}

template <>
ZeltoConnectedSaleQuote ZeltoConnectedJson::fromJson<ZeltoConnectedSaleQuote>(const JsonValue& json)
{
    object(json, "quote");
    Quote quote;
    quote.subtotalCents = requiredInteger(json, "subtotalCents");
    quote.taxCents = requiredInteger(json, "taxCents");
    quote.totalCents = requiredInteger(json, "totalCents");
    quote.quoteHash = optionalString(json, "quoteHash");
    quote.version = optionalInteger(json, "version");
    if (const auto mode = optionalString(json, "pricingMode")) {
        // An unknown mode is an error and not treated as absent, since without a pricing mode
        // validate would skip the comparison with the item's base.
        if (*mode != "taxInclusive" && *mode != "taxExclusive")
            throw JsonError("\"pricingMode\": unknown mode");
        quote.pricingMode = *mode == "taxInclusive" ? Quote::PricingMode::taxInclusive : Quote::PricingMode::taxExclusive;
    }
    if (const auto mode = optionalString(json, "roundingMode")) {
        if (*mode != "perLine" && *mode != "perOrder")
            throw JsonError("\"roundingMode\": unknown mode");
        quote.roundingMode = *mode == "perLine" ? Quote::RoundingMode::perLine : Quote::RoundingMode::perOrder;
    }
    quote.zoneCode = optionalString(json, "zoneCode");
    quote.country = optionalString(json, "country");
    for (const JsonValue& item : requiredArray(json, "lines")) {
        object(item, "lines");
        Quote::Line line{requiredInteger(item, "id"), requiredInteger(item, "subtotalCents"),
                         requiredInteger(item, "taxCents"), requiredInteger(item, "totalCents"), std::nullopt};
        // Absent tax lines stay absent and do not become an empty list; validate treats the two
        // differently.
        if (optional(item, "taxLines"))
            line.taxLines = taxesFromJson(requiredArray(item, "taxLines"));
        quote.lines.push_back(std::move(line));
    }
    quote.taxSummary = taxesFromJson(requiredArray(json, "taxSummary"));
    quote.tipCents = requiredInteger(json, "tipCents");
    if (optional(json, "serveLineDiscountCents")) {
        std::vector<int64_t> discounts;
        for (const JsonValue& value : requiredArray(json, "serveLineDiscountCents"))
            discounts.push_back(integer(value, "serveLineDiscountCents"));
        quote.serveLineDiscountCents = std::move(discounts);
    }
    return quote;
}
