/*
 * Writes the body of a stock read and checks the reply against the ids that were asked. The caller
 * passes response() the same list it gave request(), since that list decides which entries are
 * accepted. Both throw at the first thing wrong, so neither a partial body nor a partial map comes
 * out. detail() then words one entry for the screen.
 */
#include "connected/catalog/ZeltoConnectedStockAvailability.h"

#include <QLocale>
#include <QSet>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedServiceID.h"

QByteArray ZeltoConnectedStockAvailability::request(const QStringList& ids)
{
    if (ids.isEmpty() || ids.size() > kLargestRequest)
        throw ZeltoConnectedError::invalidResponse();
    QSet<QString> seen;
    JsonValue::Array list;
    for (const QString& id : ids) {
        // A repeated id is refused, not dropped, so the list sent is the caller's own, in its
        // order.
        if (seen.contains(id) || !ZeltoConnectedServiceID::validID(id, kLargestIDBytes))
            throw ZeltoConnectedError::invalidResponse();
        seen.insert(id);
        list.emplace_back(id);
    }
    JsonValue body = JsonValue::emptyObject();
    body.append("productDocumentIds", JsonValue(std::move(list)));
    return writeJsonBytes(body);
}

std::map<QString, ZeltoConnectedStockAvailability> ZeltoConnectedStockAvailability::response(
    const QByteArray& reply, const QStringList& requested)
{
    const JsonValue json = parseJson(reply);
    ZeltoConnectedJson::object(json, "stock");
    std::vector<ZeltoConnectedStockAvailability> entries;
    for (const JsonValue& item : ZeltoConnectedJson::requiredArray(json, "products"))
        entries.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedStockAvailability>(item));
    if (entries.size() > size_t(requested.size()))
        throw ZeltoConnectedError::invalidResponse();
    const QSet<QString> asked(requested.begin(), requested.end());
    std::map<QString, ZeltoConnectedStockAvailability> byID;
    for (auto& entry : entries) {
        // A quantity left out counts as 0 for this test only and stays empty in the entry. The
        // physical quantity is not tested, so a negative one passes.
        if (byID.count(entry.productDocumentId) || !asked.contains(entry.productDocumentId)
            || entry.reservedQuantity.value_or(0) < 0 || entry.availableQuantity.value_or(0) < 0)
            throw ZeltoConnectedError::invalidResponse();
        // The key is copied out first because the entry it belongs to is moved from in the next
        // statement.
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
    // The values fill the fields in the order they are declared; the three quantities share a
    // type, so swapping two would still compile.
    return {requiredString(json, "productDocumentId"), optionalInteger(json, "physicalQuantity"),
            optionalInteger(json, "reservedQuantity"), optionalInteger(json, "availableQuantity")};
}
