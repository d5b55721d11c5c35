/*
 * Tallies a catalog's stock in one pass. The article count covers the whole catalog, while the
 * others grow through include(), fed with each followed product's stock and thresholds. The
 * replenishment and out-of-stock counts are independent, so one product can raise both.
 */
#include "domain/ZeltoInventorySummary.h"

void ZeltoInventorySummary::include(int64_t stock, std::optional<int64_t> minimum, std::optional<int64_t> reorderPoint)
{
    ++tracked;
    // Negative stock counts as out too.
    if (stock <= 0)
        ++outOfStock;
    if (needsReplenishment(stock, minimum, reorderPoint))
        ++replenishment;
}

bool ZeltoInventorySummary::needsReplenishment(int64_t stock, std::optional<int64_t> minimum,
                                               std::optional<int64_t> reorderPoint)
{
    // This settles the answer even when the minimum disagrees: stock 3, reorder point 2 and
    // minimum 5 give false.
    if (reorderPoint && *reorderPoint >= 0)
        return stock <= *reorderPoint;
    if (minimum && *minimum >= 0)
        return stock <= *minimum;
    return false;
}

ZeltoInventorySummary ZeltoInventorySummary::of(const std::vector<ZeltoProduct>& catalog)
{
    ZeltoInventorySummary summary;
    summary.articles = int64_t(catalog.size());
    for (const ZeltoProduct& product : catalog) {
        if (!product.stock || product.kind() != ZeltoInventoryProductKind::product)
            continue;
        const ZeltoProductInventoryDetails* details = product.inventoryDetails ? &*product.inventoryDetails : nullptr;
        summary.include(*product.stock, details ? details->minimumStock : std::nullopt,
                        details ? details->reorderPoint : std::nullopt);
    }
    return summary;
}
