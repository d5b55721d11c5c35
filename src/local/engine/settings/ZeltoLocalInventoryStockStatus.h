#pragma once

#include "domain/ZeltoProduct.h"

// The stock state of one local article, as the inventory lists it and its
// export writes it.
struct ZeltoLocalInventoryStockStatus {
    // In the order that decides: the first that holds is the state.
    enum class Kind { service, untracked, empty, replenish, available };

    Kind kind = Kind::available;

    explicit ZeltoLocalInventoryStockStatus(const ZeltoProduct& product);

    // "Servicio", "Sin seguimiento", "Sin existencias", "Por reponer" or
    // "Disponible".
    QString title() const;

    // Whether a tracked product is at or below its reorder point, or, without
    // a usable one, its minimum; a negative threshold counts as none. Also
    // true at zero or below, so the articles to restock include the empty ones.
    static bool needsReplenishment(const ZeltoProduct& product);

    bool operator==(const ZeltoLocalInventoryStockStatus&) const = default;
};
