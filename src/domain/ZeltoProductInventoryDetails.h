#pragma once

#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoJsonRecord.h"

// What a local article is.
enum class ZeltoInventoryProductKind { product, service };

std::string_view rawValue(ZeltoInventoryProductKind kind);
template <> std::optional<ZeltoInventoryProductKind> fromRaw<ZeltoInventoryProductKind>(std::string_view raw);
// "Producto" or "Servicio".
QString title(ZeltoInventoryProductKind kind);
void writeJson(JsonStreamWriter& json, ZeltoInventoryProductKind kind);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryProductKind& value);

// Physical measures of an article, each absent when not given.
struct ZeltoLocalProductMeasurements {
    std::optional<ZeltoDecimal> unitLengthCm;
    std::optional<ZeltoDecimal> unitWidthCm;
    std::optional<ZeltoDecimal> unitHeightCm;
    std::optional<ZeltoDecimal> unitWeightKg;
    std::optional<ZeltoDecimal> unitVolumeM3;
    std::optional<ZeltoDecimal> packLengthCm;
    std::optional<ZeltoDecimal> packWidthCm;
    std::optional<ZeltoDecimal> packHeightCm;
    std::optional<ZeltoDecimal> packWeightKg;
    std::optional<int64_t> packUnits;

    bool operator==(const ZeltoLocalProductMeasurements&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoLocalProductMeasurements& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalProductMeasurements& value);

// Data of an article that is a service.
struct ZeltoLocalProductServiceMetadata {
    std::optional<int64_t> durationMinutes;
    bool requiresStaff = false;
    std::optional<ZeltoDecimal> commissionPercent;
    QString notesTemplate;

    bool operator==(const ZeltoLocalProductServiceMetadata&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoLocalProductServiceMetadata& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalProductServiceMetadata& value);

// The inventory part of a local article (the product's "inventoryDetails").
struct ZeltoProductInventoryDetails {
    ZeltoInventoryProductKind kind = ZeltoInventoryProductKind::product;
    int64_t costCents = 0;
    QString subcategory;
    QString description;
    bool taxExempt = false;
    // The count of a product whose stock is not followed.
    std::optional<int64_t> untrackedStock;
    std::optional<int64_t> minimumStock;
    std::optional<int64_t> reorderPoint;
    std::optional<ZeltoLocalProductMeasurements> measurements;
    std::optional<ZeltoLocalProductServiceMetadata> serviceMeta;

    bool operator==(const ZeltoProductInventoryDetails&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoProductInventoryDetails& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoProductInventoryDetails& value);
