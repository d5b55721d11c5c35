/*
 * Writes an intent as a JSON object and rebuilds it from those bytes. The request body travels as
 * Base64, so its exact bytes survive inside a JSON text, and an absent body stays distinct from an
 * empty one in both directions. Damaged input throws instead of giving a partial intent.
 */
#include "admin/tax/ZeltoTaxAdminIntent.h"

#include "admin/tax/ZeltoTaxAdminRecordJson.h"
#include "platform/ZeltoBase64.h"

QByteArray ZeltoTaxAdminIntent::encoded() const
{
    JsonValue json = JsonValue::emptyObject();
    json.append("id", JsonValue(id.toString(QUuid::WithoutBraces).toUpper()));
    json.append("resource", JsonValue(resource));
    json.append("method", JsonValue(method));
    if (documentID)
        json.append("documentID", JsonValue(*documentID));
    if (body)
        json.append("body", JsonValue(body->toBase64().toStdString()));
    JsonValue list = JsonValue::emptyArray();
    for (const QString& item : baseline)
        list.push(JsonValue(item));
    json.append("baseline", std::move(list));
    return writeJsonBytes(json);
}

ZeltoTaxAdminIntent ZeltoTaxAdminIntent::decode(const QByteArray& bytes)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue json = parseJson(bytes);
    const JsonValue& object = requireObject(json);
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::fromString(requiredText(object, "id"));
    // fromString answers a malformed text with a null UUID instead of failing, so the check has to
    // be made here.
    if (intent.id.isNull())
        throw JsonError("change intent: \"id\" is not a UUID");
    intent.resource = requiredText(object, "resource");
    intent.method = requiredText(object, "method");
    intent.documentID = optionalText(object, "documentID");
    if (const std::optional<QString> body = optionalText(object, "body")) {
        // An empty body is written as the empty text, which strict Base64 refuses.
        if (body->isEmpty()) {
            intent.body = QByteArray();
        } else {
            intent.body = ZeltoBase64::strictDecoded(body->toLatin1());
            if (!intent.body)
                throw JsonError("change intent: \"body\" is not Base64");
        }
    }
    // optionalTexts returns nothing for a missing or null list, and dereferencing that would be
    // undefined; this call throws first.
    requiredArray(object, "baseline");
    intent.baseline = *optionalTexts(object, "baseline");
    return intent;
}
