#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "domain/ZeltoProduct.h"

// The stock counts of a catalog, one rule for both modes: how many articles,
// how many of them with followed stock, how many of those to replenish and
// how many out of stock.
struct ZeltoInventorySummary {
    int64_t articles = 0;
    int64_t tracked = 0;
    int64_t replenishment = 0;
    int64_t outOfStock = 0;

    // The counts of a local catalog: every article, and as followed those
    // products (not services; an article without details is a product)
    // that have a stock, with their details' minimum and reorder point.
    static ZeltoInventorySummary of(const std::vector<ZeltoProduct>& catalog);

    // Counts one article whose stock is followed.
    void include(int64_t stock, std::optional<int64_t> minimum, std::optional<int64_t> reorderPoint);

    // A reorder point of 0 or more decides (stock at or below it); else a
    // minimum of 0 or more does; else the article needs nothing.
    static bool needsReplenishment(int64_t stock, std::optional<int64_t> minimum, std::optional<int64_t> reorderPoint);

    bool operator==(const ZeltoInventorySummary&) const = default;
};
