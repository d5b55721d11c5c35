/*
 * Turns a JSON value into cents. fromJson() passes the type and text on to fromToken(), which
 * reads numbers and digit texts apart; both end in inRange(), the one place where the limits are
 * checked.
 */
#include "connected/invoicing/ZeltoInvoiceCents.h"

#include <charconv>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "platform/JsonNumber.h"

namespace {

[[noreturn]] void refuseCents()
{
    throw ZeltoConnectedInvoiceError::make(ZeltoConnectedInvoiceError::Case::invalidResponse);
}

ZeltoInvoiceCents inRange(int64_t value)
{
    if (value < 0 || value > ZeltoInvoiceCents::kLargest)
        refuseCents();
    return {value};
}

}  // namespace

ZeltoInvoiceCents ZeltoInvoiceCents::fromJson(const JsonValue& json)
{
    if (json.isNumber())
        return fromToken(JsonValue::Type::Number, json.numberText());
    if (json.isString())
        return fromToken(JsonValue::Type::String, json.string());
    refuseCents();
}

ZeltoInvoiceCents ZeltoInvoiceCents::fromToken(JsonValue::Type type, std::string_view text)
{
    if (type == JsonValue::Type::Number) {
        // A whole number out of range is refused at once; a fraction is no
        // amount at all.
        if (const auto whole = JsonNumber::scaledInteger(text, 0))
            return inRange(*whole);
        refuseCents();
    }
    if (type != JsonValue::Type::String)
        refuseCents();
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Reached by an empty text and by a sign alone.
    if (text.empty())
        refuseCents();
    for (const char c : text) {
        if (c < '0' || c > '9')
            refuseCents();
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // All characters are digits by now, so what fails here is a value beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        refuseCents();
    // "-0" is zero. Any other negative goes in as -1, which inRange() refuses, so its magnitude is
    // never converted.
    if (negative)
        return inRange(magnitude == 0 ? 0 : -1);
    // Larger values would not survive the conversion to int64_t below.
    if (magnitude > uint64_t(INT64_MAX))
        refuseCents();
    return inRange(int64_t(magnitude));
}
