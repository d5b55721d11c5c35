#include "admin/tax/ZeltoTaxAdminRow.h"

#include "admin/tax/ZeltoTaxAdminRecordJson.h"

ZeltoTaxAdminRow ZeltoTaxAdminRow::fromJson(const JsonValue& json)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue& object = requireObject(json);
    const auto reference = [&](std::string_view key) -> std::optional<ZeltoTaxAdminReference> {
        const JsonValue* value = present(object, key);
        return value ? std::optional(ZeltoTaxAdminReference::fromJson(*value)) : std::nullopt;
    };
    ZeltoTaxAdminRow row;
    row.documentId = requiredText(object, "documentId");
    row.code = optionalText(object, "code");
    row.name = optionalText(object, "name");
    row.description = optionalText(object, "description");
    row.countries = optionalTexts(object, "countries");
    row.subdivisions = optionalTexts(object, "subdivisions");
    row.percentage = optionalDecimal(object, "percentage");
    row.type = optionalText(object, "type");
    row.inclusive = optionalBool(object, "inclusive");
    row.appliesToShipping = optionalBool(object, "appliesToShipping");
    if (const JsonValue* zones = present(object, "zones")) {
        if (!zones->isArray())
            throw JsonError("tax record: \"zones\" is not a list");
        row.zones.emplace();
        for (const JsonValue& item : zones->array())
            row.zones->push_back(ZeltoTaxAdminReference::fromJson(item));
    }
    row.zone = reference("zone");
    row.productCategory = reference("productCategory");
    row.rate = reference("rate");
    row.customerType = optionalText(object, "customerType");
    row.priority = optionalInteger(object, "priority");
    row.active = optionalBool(object, "active");
    row.compound = optionalBool(object, "compound");
    row.validFrom = optionalText(object, "validFrom");
    row.validTo = optionalText(object, "validTo");
    row.legacyReference = optionalBool(object, "legacyReference");
    return row;
}

QString ZeltoTaxAdminRow::title(ZeltoTaxAdminResource resource) const
{
    if (resource == ZeltoTaxAdminResource::rules) {
        const auto part = [](const std::optional<ZeltoTaxAdminReference>& reference, const char* fallback) {
            return reference ? reference->title() : QString::fromUtf8(fallback);
        };
        return QStringList{part(productCategory, "Tratamiento"), part(zone, "Zona"), part(rate, "Impuesto")}.join(
            QStringLiteral(" · "));
    }
    if (name && !name->isEmpty())
        return *name;
    if (code && !code->isEmpty())
        return *code;
    return documentId;
}
