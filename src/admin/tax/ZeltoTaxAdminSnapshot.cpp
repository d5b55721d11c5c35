#include "admin/tax/ZeltoTaxAdminSnapshot.h"

#include <QSet>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminRecordJson.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

ZeltoTaxAdminSnapshot ZeltoTaxAdminSnapshot::decode(const QByteArray& body)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue json = parseJson(body);
    const JsonValue& object = requireObject(json);
    ZeltoTaxAdminSnapshot snapshot;
    const JsonValue* settings = object.find("settings");
    if (!settings)
        throw JsonError("tax configuration: \"settings\" is missing");
    const JsonValue& preferences = requireObject(*settings);
    snapshot.settings.pricingMode = requiredText(preferences, "pricingMode");
    snapshot.settings.roundingMode = requiredText(preferences, "roundingMode");
    snapshot.settings.precision = requiredInteger(preferences, "precision");
    snapshot.settings.provider = requiredText(preferences, "provider");
    if (const JsonValue* zone = present(preferences, "defaultZone"))
        snapshot.settings.defaultZone = ZeltoTaxAdminReference::fromJson(*zone);
    snapshot.settings.appliesToShippingDefault = requiredBool(preferences, "appliesToShippingDefault");
    const auto list = [&](std::string_view key, std::vector<ZeltoTaxAdminRow>& rows) {
        const JsonValue::Array& items = requiredArray(object, key);
        rows.reserve(items.size());
        for (const JsonValue& item : items)
            rows.push_back(ZeltoTaxAdminRow::fromJson(item));
    };
    list("categories", snapshot.categories);
    list("zones", snapshot.zones);
    list("rates", snapshot.rates);
    list("rules", snapshot.rules);
    return snapshot;
}

const std::vector<ZeltoTaxAdminRow>& ZeltoTaxAdminSnapshot::rows(ZeltoTaxAdminResource resource) const
{
    static const std::vector<ZeltoTaxAdminRow> none;
    switch (resource) {
    case ZeltoTaxAdminResource::settings:
        return none;
    case ZeltoTaxAdminResource::categories:
        return categories;
    case ZeltoTaxAdminResource::zones:
        return zones;
    case ZeltoTaxAdminResource::rates:
        return rates;
    case ZeltoTaxAdminResource::rules:
        return rules;
    }
    return none;
}

const ZeltoTaxAdminRow* ZeltoTaxAdminSnapshot::row(ZeltoTaxAdminResource resource, const QString& documentId) const
{
    for (const ZeltoTaxAdminRow& candidate : rows(resource))
        if (candidate.documentId == documentId)
            return &candidate;
    return nullptr;
}

void ZeltoTaxAdminSnapshot::validate() const
{
    const ZeltoTaxAdminFailure broken(QStringLiteral("No se pudo verificar la configuración fiscal."));
    if (!ZeltoTaxAdminWire::offers(ZeltoTaxAdminWire::pricingModes, settings.pricingMode) ||
        !ZeltoTaxAdminWire::offers(ZeltoTaxAdminWire::roundingModes, settings.roundingMode) ||
        settings.precision < 0 || settings.precision > 6)
        throw broken;
    for (const auto* list : {&categories, &zones, &rates, &rules}) {
        QSet<QString> seen;
        for (const ZeltoTaxAdminRow& row : *list) {
            if (!ZeltoTaxAdminWire::validID(row.documentId) || seen.contains(row.documentId))
                throw broken;
            seen.insert(row.documentId);
        }
    }
}
