#include "connected/catalog/ZeltoConnectedStockAvailability.h"

#include <QLocale>
#include <QSet>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedServiceID.h"

QByteArray ZeltoConnectedStockAvailability::request(const QStringList& ids)
{
    if (ids.isEmpty() || ids.size() > kLargestRequest || QSet<QString>(ids.begin(), ids.end()).size() != ids.size())
        throw ZeltoConnectedError::invalidResponse();
    JsonValue::Array list;
    for (const QString& id : ids) {
        if (!ZeltoConnectedServiceID::validID(id, ZeltoConnectedServiceID::kShortMaximumBytes))
            throw ZeltoConnectedError::invalidResponse();
        list.emplace_back(id);
    }
    return writeJsonBytes(JsonValue(JsonValue::Object{{"productDocumentIds", JsonValue(std::move(list))}}));
}

std::map<QString, ZeltoConnectedStockAvailability> ZeltoConnectedStockAvailability::response(const QByteArray& reply,
                                                                                              const QStringList& requested)
{
    const JsonValue json = parseJson(reply);
    ZeltoConnectedJson::object(json, "stock");
    std::vector<ZeltoConnectedStockAvailability> entries;
    for (const JsonValue& item : ZeltoConnectedJson::requiredArray(json, "products"))
        entries.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedStockAvailability>(item));
    if (entries.size() > size_t(requested.size()))
        throw ZeltoConnectedError::invalidResponse();
    std::map<QString, ZeltoConnectedStockAvailability> byID;
    for (auto& entry : entries) {
        if (byID.count(entry.productDocumentId) || !requested.contains(entry.productDocumentId)
            || entry.reservedQuantity.value_or(0) < 0 || entry.availableQuantity.value_or(0) < 0)
            throw ZeltoConnectedError::invalidResponse();
        const QString id = entry.productDocumentId;
        byID.emplace(id, std::move(entry));
    }
    return byID;
}

QString ZeltoConnectedStockAvailability::detail() const
{
    if (!physicalQuantity || !reservedQuantity)
        return QStringLiteral("Disponibilidad sin confirmar");
    const QLocale mexico(QLocale::Spanish, QLocale::Mexico);
    return mexico.toString(qlonglong(*physicalQuantity)) + QStringLiteral(" físicas · ")
        + mexico.toString(qlonglong(*reservedQuantity)) + QStringLiteral(" reservadas");
}

template <>
ZeltoConnectedStockAvailability ZeltoConnectedJson::fromJson<ZeltoConnectedStockAvailability>(const JsonValue& json)
{
    object(json, "products");
    return {requiredString(json, "productDocumentId"), optionalInteger(json, "physicalQuantity"),
            optionalInteger(json, "reservedQuantity"), optionalInteger(json, "availableQuantity")};
}
