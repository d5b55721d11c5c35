#include "connected/sale/wire/ZeltoConnectedSaleWire.h"

#include <initializer_list>
#include <string_view>

#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "platform/JsonStreamWriter.h"

namespace {

bool keysWithin(const JsonValue& object, std::initializer_list<std::string_view> allowed)
{
    if (!object.isObject())
        return false;
    for (const auto& [key, value] : object.object())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            return false;
    return true;
}

bool arrayOfObjectsWithin(const JsonValue* list, std::initializer_list<std::string_view> allowed)
{
    if (!list || !list->isArray())
        return false;
    for (const JsonValue& item : list->array())
        if (!keysWithin(item, allowed))
            return false;
    return true;
}

// A key named twice could be read one way here and another by the service.
bool namesEveryKeyOnce(const JsonValue& value)
{
    if (value.isObject())
        return !value.hasDuplicateKeys()
            && std::all_of(value.object().begin(), value.object().end(),
                           [](const auto& member) { return namesEveryKeyOnce(member.second); });
    if (value.isArray())
        return std::all_of(value.array().begin(), value.array().end(), namesEveryKeyOnce);
    return true;
}

}  // namespace

ZeltoConnectedSaleCreateRequest ZeltoConnectedSaleWire::intent(const QByteArray& data, bool stockException)
{
    try {
        const JsonValue json = parseJson(data);
        const bool shaped =
            keysWithin(json, {"lines", "customer", "payments", "expectedTotalCents", "expectedQuoteHash", "notes",
                              "idempotencyKey", "cod", "allowOutOfStock", "serveHandoff", "kioskHandoff",
                              "discountApprovalId"})
            && arrayOfObjectsWithin(json.find("lines"), {"id", "sku", "name", "price", "qty", "taxCategory",
                                                         "discountCents", "costCents"})
            && arrayOfObjectsWithin(json.find("payments"), {"amount", "method", "transactionId", "confirmed",
                                                            "attachmentId"});
        const JsonValue* customer = json.isObject() ? json.find("customer") : nullptr;
        if (!shaped || !namesEveryKeyOnce(json) || (customer && customer->isObject() && (customer->object().size() != 1 || !customer->contains("documentId"))))
            throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
        auto request = ZeltoConnectedJson::fromJson<ZeltoConnectedSaleCreateRequest>(json);
        if (request.allowOutOfStock != stockException)
            throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
        request.validate();
        return request;
    } catch (...) {
        throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidIntent);
    }
}

bool ZeltoConnectedSaleWire::validReference(const QString& text, const QString& method)
{
    const QString trimmed = text.trimmed();
    const qsizetype longest = method == QLatin1String("transfer") ? 64 : 100;
    return trimmed.size() >= 3 && trimmed.size() <= longest
        && std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QByteArray ZeltoConnectedSaleWire::encode(const ZeltoConnectedSaleCreateRequest& request)
{
    JsonStreamWriter json({.sortedKeys = true, .escapeSlashes = true});
    json.value(toJson(request));
    return json.takeBytes();
}
