#include "domain/ZeltoInventorySummary.h"

void ZeltoInventorySummary::include(int64_t stock, std::optional<int64_t> minimum, std::optional<int64_t> reorderPoint)
{
    ++tracked;
    if (stock <= 0)
        ++outOfStock;
    if (needsReplenishment(stock, minimum, reorderPoint))
        ++replenishment;
}

bool ZeltoInventorySummary::needsReplenishment(int64_t stock, std::optional<int64_t> minimum,
                                               std::optional<int64_t> reorderPoint)
{
    if (reorderPoint && *reorderPoint >= 0)
        return stock <= *reorderPoint;
    if (minimum && *minimum >= 0)
        return stock <= *minimum;
    return false;
}
