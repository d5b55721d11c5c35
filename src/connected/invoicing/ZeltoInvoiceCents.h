#pragma once

#include <cstdint>
#include <string_view>

#include "platform/JsonValue.h"

// An amount of an invoicing reply, read strictly: a whole JSON number or a
// text of digits (an optional sign first), 0 to 2^53 - 1 cents, judged from
// the number's own text and never through a double.
struct ZeltoInvoiceCents {
    static constexpr int64_t kLargest = 9'007'199'254'740'991;

    int64_t value = 0;

    // Throws ZeltoConnectedInvoiceError invalidResponse for anything else.
    static ZeltoInvoiceCents fromJson(const JsonValue& json);
    // The same from a value's type and its text (a number's as written, a
    // string's unescaped), as a streaming reader gives them.
    static ZeltoInvoiceCents fromToken(JsonValue::Type type, std::string_view text);

    bool operator==(const ZeltoInvoiceCents&) const = default;
};
