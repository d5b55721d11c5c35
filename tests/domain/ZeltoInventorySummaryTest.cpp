/*
 * Checks how a catalog is reduced to inventory counts and when a stock level calls for
 * replenishment. Small articles differ in kind, stock and thresholds, so each shows one rule.
 */
#include <gtest/gtest.h>

#include "domain/ZeltoInventorySummary.h"

namespace {

// The details are set even without thresholds, so a missing minimum is told apart from missing
// details.
ZeltoProduct article(const char* id, std::optional<int64_t> stock, ZeltoInventoryProductKind kind,
                     std::optional<int64_t> minimum = std::nullopt, std::optional<int64_t> reorderPoint = std::nullopt)
{
    ZeltoProduct product;
    product.id = QString::fromLatin1(id);
    product.name = product.id;
    product.stock = stock;
    ZeltoProductInventoryDetails details;
    details.kind = kind;
    details.minimumStock = minimum;
    details.reorderPoint = reorderPoint;
    product.inventoryDetails = details;
    return product;
}

TEST(ZeltoInventorySummaryTest, CountsTrackedProductsOnlyAndLetsTheReorderPointDecide)
{
    using Kind = ZeltoInventoryProductKind;
    // A service (even with a stored stock), an untracked product, a product
    // at 0 with reorder point 2 and one at 9 with minimum 10 and reorder
    // point 5.
    const std::vector<ZeltoProduct> catalog{article("service", 5, Kind::service),
                                            article("untracked", std::nullopt, Kind::product),
                                            article("empty", 0, Kind::product, std::nullopt, 2),
                                            article("enough", 9, Kind::product, 10, 5)};
    const ZeltoInventorySummary summary = ZeltoInventorySummary::of(catalog);
    // Four articles, of which "empty" and "enough" are tracked. "enough" needs nothing: 9 is under
    // its minimum of 10 but above its reorder point of 5.
    EXPECT_EQ(summary, (ZeltoInventorySummary{4, 2, 1, 1}));
    EXPECT_EQ(ZeltoInventorySummary::of({}), ZeltoInventorySummary{});

    // Reaching the threshold counts: 3 against a minimum of 3.
    EXPECT_TRUE(ZeltoInventorySummary::needsReplenishment(3, 3, std::nullopt));
    // A negative reorder point does not displace the minimum.
    EXPECT_TRUE(ZeltoInventorySummary::needsReplenishment(3, 3, -1));
    EXPECT_FALSE(ZeltoInventorySummary::needsReplenishment(3, std::nullopt, std::nullopt));
    EXPECT_FALSE(ZeltoInventorySummary::needsReplenishment(4, 10, 3));
}

}  // namespace
