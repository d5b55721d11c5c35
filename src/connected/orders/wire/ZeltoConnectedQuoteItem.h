#pragma once

#include <cstdint>

#include <QString>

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

    bool operator==(const ZeltoConnectedQuoteItem&) const = default;
};
