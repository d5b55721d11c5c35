#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// A priced line of a sale as the service takes it.
struct ZeltoConnectedSaleItem {
    int64_t id = 0;
    QString sku;
    QString name;
    // Unit price in cents.
    int64_t price = 0;
    int64_t qty = 0;
    QString taxCategory;
    std::optional<int64_t> discountCents;
    std::optional<int64_t> costCents;

    // price × qty − discount, or ZeltoConnectedSaleWireError::invalidItems
    // when the line breaks a rule (id, quantity, name, tax category, money).
    int64_t discountedBase() const;

    bool operator==(const ZeltoConnectedSaleItem&) const = default;
};

// Keys in field order; the two optional ones only when present.
JsonValue toJson(const ZeltoConnectedSaleItem& item);

// The first six keys required, the last two may be missing or null.
template <>
ZeltoConnectedSaleItem ZeltoConnectedJson::fromJson<ZeltoConnectedSaleItem>(const JsonValue& json);
