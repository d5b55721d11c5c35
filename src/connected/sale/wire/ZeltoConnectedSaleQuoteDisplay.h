#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"

// What the screens show of the quote held for checkout.
struct ZeltoConnectedSaleQuoteDisplay {
    // The held quote's identity (the sale model's review id).
    QString id;
    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t totalCents = 0;
    // Included in the total; 0 without a tip.
    int64_t tipCents = 0;
    // In the service's order.
    std::vector<ZeltoConnectedSaleQuote::Tax> taxes;
    // Absent when the quote names no pricing mode.
    std::optional<bool> taxesIncluded;
    // The order discount spread over the lines, taxes included; the
    // subtotal and the total are already net of it. 0 without a discount.
    int64_t discountCents = 0;

    bool operator==(const ZeltoConnectedSaleQuoteDisplay&) const = default;
};
