#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/catalog/ZeltoProductPhotoSource.h"
#include "platform/ZeltoClock.h"

// One line as the connected sale screen lists it, from the working order or
// from a table or kiosk counter order.
struct ZeltoConnectedSaleLine {
    // The product's document id, "serve-" and the pre-check line's number,
    // or the kiosk checkout's own line id.
    QString id;
    QString name;
    int64_t quantity = 0;
    std::optional<QString> sku;
    // The price override when set, else the catalog price; absent on table
    // lines.
    std::optional<int64_t> unitPriceCents;
    // Absent: the quantity control shows no limit.
    std::optional<int64_t> maximumQuantity;
    std::optional<ZeltoProductPhotoSource> photoSource;
    bool isService = false;
    // A fixed amount shown instead of quantity × unit price (table lines).
    std::optional<int64_t> lineTotalCents;
    // What a table's part paid by amount takes of an article, whole or not:
    // shown by its amount alone, never as a count of units.
    bool byAmount = false;
    std::optional<QString> serviceStaffID;
    std::optional<ZeltoDate> serviceAppointment;

    bool operator==(const ZeltoConnectedSaleLine&) const = default;
};
