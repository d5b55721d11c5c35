#pragma once

#include "domain/ZeltoProduct.h"

// One line of an order; an order holds at most one line per product.
struct ZeltoOrderLine {
    // The article as it was when the line was added.
    ZeltoProduct product;
    int64_t quantity = 0;
    // Unit price typed for this line in place of the product's price.
    std::optional<int64_t> priceOverrideCents;

    const QString& id() const { return product.id; }
    int64_t unitCents() const { return priceOverrideCents ? *priceOverrideCents : product.priceCents; }
    // Only meaningful for a validated order, where it cannot overflow.
    int64_t grossCents() const { return unitCents() * quantity; }

    bool operator==(const ZeltoOrderLine&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoOrderLine& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoOrderLine& value);
