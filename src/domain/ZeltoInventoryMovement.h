#pragma once

#include "domain/ZeltoJsonRecord.h"

// Direction of a manual stock movement.
enum class ZeltoInventoryDirection { incoming, outgoing };

std::string_view rawValue(ZeltoInventoryDirection direction);
template <> std::optional<ZeltoInventoryDirection> fromRaw<ZeltoInventoryDirection>(std::string_view raw);
void writeJson(JsonStreamWriter& json, ZeltoInventoryDirection direction);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryDirection& value);

// One manual stock movement as requested.
struct ZeltoInventoryMovementInput {
    // Identity of the request, kept across retries.
    QUuid id;
    QString productID;
    ZeltoInventoryDirection direction = ZeltoInventoryDirection::incoming;
    int64_t quantity = 0;
    QString reason;
    // Unit cost received with an entry.
    std::optional<int64_t> unitCostCents;

    bool operator==(const ZeltoInventoryMovementInput&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoInventoryMovementInput& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryMovementInput& value);

// The stored record of an applied stock movement.
struct ZeltoInventoryMovement {
    ZeltoInventoryMovementInput input;
    // The article's name at the moment of the movement.
    QString productName;
    int64_t before = 0;
    int64_t after = 0;
    ZeltoDate createdAt;

    bool operator==(const ZeltoInventoryMovement&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoInventoryMovement& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryMovement& value);
