#include "domain/ZeltoProductInventoryDetails.h"

namespace {

constexpr std::array<std::string_view, 2> kKindRaw{"product", "service"};

constexpr std::array<std::string_view, 10> kMeasurementKeys{
    "unitLengthCm", "unitWidthCm",  "unitHeightCm", "unitWeightKg", "unitVolumeM3",
    "packLengthCm", "packWidthCm", "packHeightCm", "packWeightKg", "packUnits"};

constexpr std::array<std::string_view, 4> kServiceKeys{"durationMinutes", "requiresStaff", "commissionPercent",
                                                       "notesTemplate"};

constexpr std::array<std::string_view, 10> kDetailKeys{"kind",         "costCents",    "subcategory",
                                                       "description",  "taxExempt",    "untrackedStock",
                                                       "minimumStock", "reorderPoint", "measurements",
                                                       "serviceMeta"};

}  // namespace

std::string_view rawValue(ZeltoInventoryProductKind kind)
{
    return kKindRaw[size_t(kind)];
}

template <>
std::optional<ZeltoInventoryProductKind> fromRaw<ZeltoInventoryProductKind>(std::string_view raw)
{
    return rawLookup<ZeltoInventoryProductKind>(kKindRaw, raw);
}

QString title(ZeltoInventoryProductKind kind)
{
    return kind == ZeltoInventoryProductKind::service ? QStringLiteral("Servicio") : QStringLiteral("Producto");
}

void writeJson(JsonStreamWriter& json, ZeltoInventoryProductKind kind)
{
    json.string(rawValue(kind));
}

template <>
ZeltoInventoryProductKind fromJson<ZeltoInventoryProductKind>(const JsonValue& json, const ZeltoJsonPath& path)
{
    return ZeltoJsonRead::rawValue<ZeltoInventoryProductKind>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalProductMeasurements& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("unitLengthCm", value.unitLengthCm);
    out.add("unitWidthCm", value.unitWidthCm);
    out.add("unitHeightCm", value.unitHeightCm);
    out.add("unitWeightKg", value.unitWeightKg);
    out.add("unitVolumeM3", value.unitVolumeM3);
    out.add("packLengthCm", value.packLengthCm);
    out.add("packWidthCm", value.packWidthCm);
    out.add("packHeightCm", value.packHeightCm);
    out.add("packWeightKg", value.packWeightKg);
    out.add("packUnits", value.packUnits);
}

template <>
ZeltoLocalProductMeasurements fromJson<ZeltoLocalProductMeasurements>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kMeasurementKeys);
    ZeltoLocalProductMeasurements value;
    value.unitLengthCm = in.optional<ZeltoDecimal>("unitLengthCm");
    value.unitWidthCm = in.optional<ZeltoDecimal>("unitWidthCm");
    value.unitHeightCm = in.optional<ZeltoDecimal>("unitHeightCm");
    value.unitWeightKg = in.optional<ZeltoDecimal>("unitWeightKg");
    value.unitVolumeM3 = in.optional<ZeltoDecimal>("unitVolumeM3");
    value.packLengthCm = in.optional<ZeltoDecimal>("packLengthCm");
    value.packWidthCm = in.optional<ZeltoDecimal>("packWidthCm");
    value.packHeightCm = in.optional<ZeltoDecimal>("packHeightCm");
    value.packWeightKg = in.optional<ZeltoDecimal>("packWeightKg");
    value.packUnits = in.optional<int64_t>("packUnits");
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalProductServiceMetadata& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("durationMinutes", value.durationMinutes);
    out.add("requiresStaff", value.requiresStaff);
    out.add("commissionPercent", value.commissionPercent);
    out.add("notesTemplate", value.notesTemplate);
}

template <>
ZeltoLocalProductServiceMetadata fromJson<ZeltoLocalProductServiceMetadata>(const JsonValue& json,
                                                                            const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kServiceKeys);
    ZeltoLocalProductServiceMetadata value;
    value.durationMinutes = in.optional<int64_t>("durationMinutes");
    value.requiresStaff = in.get<bool>("requiresStaff");
    value.commissionPercent = in.optional<ZeltoDecimal>("commissionPercent");
    value.notesTemplate = in.get<QString>("notesTemplate");
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoProductInventoryDetails& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("kind", value.kind);
    out.add("costCents", value.costCents);
    out.add("subcategory", value.subcategory);
    out.add("description", value.description);
    out.add("taxExempt", value.taxExempt);
    out.add("untrackedStock", value.untrackedStock);
    out.add("minimumStock", value.minimumStock);
    out.add("reorderPoint", value.reorderPoint);
    out.add("measurements", value.measurements);
    out.add("serviceMeta", value.serviceMeta);
}

template <>
ZeltoProductInventoryDetails fromJson<ZeltoProductInventoryDetails>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kDetailKeys);
    ZeltoProductInventoryDetails value;
    value.kind = in.get<ZeltoInventoryProductKind>("kind");
    value.costCents = in.get<int64_t>("costCents");
    value.subcategory = in.get<QString>("subcategory");
    value.description = in.get<QString>("description");
    value.taxExempt = in.get<bool>("taxExempt");
    value.untrackedStock = in.optional<int64_t>("untrackedStock");
    value.minimumStock = in.optional<int64_t>("minimumStock");
    value.reorderPoint = in.optional<int64_t>("reorderPoint");
    value.measurements = in.optional<ZeltoLocalProductMeasurements>("measurements");
    value.serviceMeta = in.optional<ZeltoLocalProductServiceMetadata>("serviceMeta");
    return value;
}
