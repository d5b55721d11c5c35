#pragma once

#include <array>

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
    // The nine decimal measures, in field order (units per pack is an
    // integer and stands apart).
    enum class Field {
        unitLengthCm,
        unitWidthCm,
        unitHeightCm,
        unitWeightKg,
        unitVolumeM3,
        packLengthCm,
        packWidthCm,
        packHeightCm,
        packWeightKg,
    };
    static constexpr std::array<Field, 9> kFields{Field::unitLengthCm, Field::unitWidthCm,  Field::unitHeightCm,
                                                  Field::unitWeightKg, Field::unitVolumeM3, Field::packLengthCm,
                                                  Field::packWidthCm,  Field::packHeightCm, Field::packWeightKg};
    // "Largo unitario (cm)", …, "Peso del paquete (kg)".
    static QString label(Field field);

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

    std::optional<ZeltoDecimal>& value(Field field);
    const std::optional<ZeltoDecimal>& value(Field field) const;
    // No measure and no units per pack.
    bool isEmpty() const;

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

    // No duration, no staff required, no commission and no notes (blank
    // notes count: they are not trimmed).
    bool isEmpty() const;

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
