/*
 * Checks, writes and reads back the request for one payment on account. New intents come through
 * make, which throws on bad input; decoded rebuilds a stored one and tests only its shape and
 * method.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditIntent.h"

#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonStreamWriter.h"

using Intent = ZeltoConnectedCustomerCreditIntent;
using Method = ZeltoConnectedCustomerCreditMethod;
using Error = ZeltoConnectedCustomerCreditError;

bool Intent::validReference(const QString& trimmed)
{
    // Length counts UTF-16 units, so two characters outside the basic plane count as 4 and pass.
    if (trimmed.size() < 3 || trimmed.size() > 200)
        return false;
    // Whole code points are examined, since a surrogate half would not show the category of its
    // character.
    for (const char32_t point : trimmed.toUcs4()) {
        const QChar::Category category = QChar::category(point);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

Intent Intent::make(int64_t amountCents, Method method, const QString& reference, const QString& idempotencyKey)
{
    const QString trimmed = reference.trimmed();
    const bool amount = amountCents >= 1 && ZeltoConnectedOrderWire::Cents::valid(amountCents);
    // The lower bound counts UTF-8 bytes; the remaining limits on the key come from validID.
    const bool key = idempotencyKey.toUtf8().size() >= 8 && ZeltoConnectedOrderWire::validID(idempotencyKey);
    const bool transfer = method == Method::transfer;
    // A transfer with reference " A1 " trims to 2 units and throws; the same text with cash is
    // accepted and stored as empty.
    if (!amount || !key || (transfer && !validReference(trimmed)))
        throw Error(Error::Case::input);
    return {amountCents, method, transfer ? trimmed : QString(), idempotencyKey, true};
}

QByteArray Intent::encoded() const
{
    JsonStreamWriter writer;
    writer.beginObject();
    writer.key("amountCents");
    writer.integer(amountCents);
    writer.key("method");
    writer.string(ZeltoConnectedCustomerCreditMethods::rawValue(method));
    // Written even when empty, because decoded requires the key.
    writer.key("reference");
    writer.string(reference);
    writer.key("idempotencyKey");
    writer.string(idempotencyKey);
    writer.key("confirmed");
    writer.boolean(confirmed);
    writer.endObject();
    return writer.takeBytes();
}

Intent Intent::decoded(const JsonValue& json)
{
    using namespace ZeltoConnectedJson;
    object(json, "intent");
    const auto method = ZeltoConnectedCustomerCreditMethods::fromRaw(requiredString(json, "method"));
    if (!method)
        throw JsonError("unknown payment method");
    return {requiredInteger(json, "amountCents"), *method, requiredString(json, "reference"),
            requiredString(json, "idempotencyKey"), requiredBool(json, "confirmed")};
}
