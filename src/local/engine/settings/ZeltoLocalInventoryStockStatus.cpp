/*
 * Reduces an article's kind, stock count and inventory details to one state, worked out in the
 * constructor and named by title(). The restocking test stands apart as a static method, so it can
 * also be asked about articles whose state is empty.
 */
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"

ZeltoLocalInventoryStockStatus::ZeltoLocalInventoryStockStatus(const ZeltoProduct& product)
{
    // The order matters: a service with a stock of 0 stays a service, and the stock is known to be
    // present before it is read.
    if (product.kind() == ZeltoInventoryProductKind::service)
        kind = Kind::service;
    else if (!product.stock)
        kind = Kind::untracked;
    else if (*product.stock <= 0)
        kind = Kind::empty;
    else if (needsReplenishment(product))
        kind = Kind::replenish;
    else
        kind = Kind::available;
}

QString ZeltoLocalInventoryStockStatus::title() const
{
    switch (kind) {
    case Kind::service:
        return QStringLiteral("Servicio");
    case Kind::untracked:
        return QStringLiteral("Sin seguimiento");
    case Kind::empty:
        return QStringLiteral("Sin existencias");
    case Kind::replenish:
        return QStringLiteral("Por reponer");
    case Kind::available:
        break;
    }
    return QStringLiteral("Disponible");
}

bool ZeltoLocalInventoryStockStatus::needsReplenishment(const ZeltoProduct& product)
{
    if (product.kind() == ZeltoInventoryProductKind::service || !product.stock || !product.inventoryDetails)
        return false;
    const int64_t stock = *product.stock;
    const ZeltoProductInventoryDetails& details = *product.inventoryDetails;
    // A usable reorder point decides alone: stock 8 with reorder point 5 and minimum 10 gives
    // false.
    if (details.reorderPoint && *details.reorderPoint >= 0)
        return stock <= *details.reorderPoint;
    if (details.minimumStock && *details.minimumStock >= 0)
        return stock <= *details.minimumStock;
    return false;
}
