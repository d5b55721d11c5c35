#pragma once

#include <cstdint>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"

// One line of a quotation made from a working order.
struct ZeltoConnectedQuoteItem {
    int64_t id = 0;
    QString documentID;
    QString name;
    QString sku;
    int64_t quantity = 0;
    int64_t unitPriceCents = 0;
    QString taxCategory;
    int64_t discountCents = 0;

    // The item as a quote line: its tax category as entered, its article as
    // the line's product.
    ZeltoConnectedQuoteLine wire() const
    {
        return {name, sku, quantity, unitPriceCents, discountCents, taxCategory, ZeltoConnectedQuoteReference{documentID},
                true, std::nullopt};
    }

    bool operator==(const ZeltoConnectedQuoteItem&) const = default;
};
