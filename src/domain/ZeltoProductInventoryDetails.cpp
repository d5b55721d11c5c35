/*
 * Names, labels and stores the inventory side of an article: its kind, its physical measures and
 * its service data. The decimal measures can be reached by member name, as the JSON functions do,
 * or by Field, as label, value and isEmpty do. A new measure therefore has to be added to the
 * struct, the enum, kFields, both switches and both JSON functions to be handled everywhere.
 */
#include "domain/ZeltoProductInventoryDetails.h"

namespace {

// Position is the enum's numeric value, so the order must follow ZeltoInventoryProductKind. Both
// directions of the conversion use this table, which keeps writing and reading in step.
constexpr std::array<std::string_view, 2> kProductInventoryDetailsKindRaw{"product", "service"};




}  // namespace

std::string_view rawValue(ZeltoInventoryProductKind kind)
{
    return kProductInventoryDetailsKindRaw[size_t(kind)];
}

template <>
std::optional<ZeltoInventoryProductKind> fromRaw<ZeltoInventoryProductKind>(std::string_view raw)
{
    return rawLookup<ZeltoInventoryProductKind>(kProductInventoryDetailsKindRaw, raw);
}

// Only service is tested, so any kind added later would read "Producto" until it gets its own
// branch.
QString title(ZeltoInventoryProductKind kind)
{
    return kind == ZeltoInventoryProductKind::service ? QStringLiteral("Servicio") : QStringLiteral("Producto");
}

void writeJson(JsonStreamWriter& json, ZeltoInventoryProductKind kind)
{
    json.string(rawValue(kind));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoInventoryProductKind& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoInventoryProductKind>(json, path);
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

// packUnits is listed here with the measures although it has no Field entry; code that walks
// kFields does not reach it.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalProductMeasurements& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"unitLengthCm", value.unitLengthCm},
                           {"unitWidthCm", value.unitWidthCm},
                           {"unitHeightCm", value.unitHeightCm},
                           {"unitWeightKg", value.unitWeightKg},
                           {"unitVolumeM3", value.unitVolumeM3},
                           {"packLengthCm", value.packLengthCm},
                           {"packWidthCm", value.packWidthCm},
                           {"packHeightCm", value.packHeightCm},
                           {"packWeightKg", value.packWeightKg},
                           {"packUnits", value.packUnits}});
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalProductServiceMetadata& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("durationMinutes", value.durationMinutes);
    out.add("requiresStaff", value.requiresStaff);
    out.add("commissionPercent", value.commissionPercent);
    out.add("notesTemplate", value.notesTemplate);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalProductServiceMetadata& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"durationMinutes", value.durationMinutes},
                           {"requiresStaff", value.requiresStaff},
                           {"commissionPercent", value.commissionPercent},
                           {"notesTemplate", value.notesTemplate}});
}

// The fields are stored as they stand. Nothing here ties serviceMeta to the service kind, or
// untrackedStock to the product's own stock.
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoProductInventoryDetails& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"kind", value.kind},
                           {"costCents", value.costCents},
                           {"subcategory", value.subcategory},
                           {"description", value.description},
                           {"taxExempt", value.taxExempt},
                           {"untrackedStock", value.untrackedStock},
                           {"minimumStock", value.minimumStock},
                           {"reorderPoint", value.reorderPoint},
                           {"measurements", value.measurements},
                           {"serviceMeta", value.serviceMeta}});
}

// The switch has no default, which lets a compiler warn when a new Field has no label. A value
// outside the enum ends at the last line and gives a null string.
QString ZeltoLocalProductMeasurements::label(Field field)
{
    switch (field) {
    case Field::unitLengthCm:
        return QStringLiteral("Largo unitario (cm)");
    case Field::unitWidthCm:
        return QStringLiteral("Ancho unitario (cm)");
    case Field::unitHeightCm:
        return QStringLiteral("Alto unitario (cm)");
    case Field::unitWeightKg:
        return QStringLiteral("Peso unitario (kg)");
    case Field::unitVolumeM3:
        return QStringLiteral("Volumen unitario (m³)");
    case Field::packLengthCm:
        return QStringLiteral("Largo del paquete (cm)");
    case Field::packWidthCm:
        return QStringLiteral("Ancho del paquete (cm)");
    case Field::packHeightCm:
        return QStringLiteral("Alto del paquete (cm)");
    case Field::packWeightKg:
        return QStringLiteral("Peso del paquete (kg)");
    }
    return {};
}

// std::as_const picks the const overload, so one switch serves both; without it this function
// would call itself without end. Casting const away is valid because the object is not const in
// this overload. The caller gets the member itself and can set or reset the measure through it.
std::optional<ZeltoDecimal>& ZeltoLocalProductMeasurements::value(Field field)
{
    return const_cast<std::optional<ZeltoDecimal>&>(std::as_const(*this).value(field));
}

const std::optional<ZeltoDecimal>& ZeltoLocalProductMeasurements::value(Field field) const
{
    switch (field) {
    case Field::unitLengthCm:
        return unitLengthCm;
    case Field::unitWidthCm:
        return unitWidthCm;
    case Field::unitHeightCm:
        return unitHeightCm;
    case Field::unitWeightKg:
        return unitWeightKg;
    case Field::unitVolumeM3:
        return unitVolumeM3;
    case Field::packLengthCm:
        return packLengthCm;
    case Field::packWidthCm:
        return packWidthCm;
    case Field::packHeightCm:
        return packHeightCm;
    // The last measure leaves the switch and is returned below, so every path returns a reference
    // to a real member. Unlike label, a value with no case also ends there: a new Field left out
    // of this switch would read and overwrite packWeightKg.
    case Field::packWeightKg:
        break;
    }
    return packWeightKg;
}

// Tests whether a measure is present, not its size: a length given as 0 makes the set non-empty,
// and so does a packUnits of 0.
bool ZeltoLocalProductMeasurements::isEmpty() const
{
    for (const Field field : kFields)
        if (value(field))
            return false;
    return !packUnits;
}

bool ZeltoLocalProductServiceMetadata::isEmpty() const
{
    // The optionals count by presence, so a duration of 0 minutes is already data. requiresStaff
    // is a plain flag, so false cannot be told from never having been set and counts as empty.
    return !durationMinutes && !requiresStaff && !commissionPercent && notesTemplate.isEmpty();
}
