#pragma once

#include <cstdint>

class JsonValue;

// An amount of an invoicing reply, read strictly: a whole JSON number or a
// text of digits (an optional sign first), 0 to 2^53 - 1 cents, judged from
// the number's own text and never through a double.
struct ZeltoInvoiceCents {
    static constexpr int64_t kLargest = 9'007'199'254'740'991;

    int64_t value = 0;

    // Throws ZeltoConnectedInvoiceError invalidResponse for anything else.
    static ZeltoInvoiceCents fromJson(const JsonValue& json);

    bool operator==(const ZeltoInvoiceCents&) const = default;
};
