/*
 * Turns a payment request into JSON and reads the same JSON back. body() is write() on a fresh
 * writer, so a request sent on its own and one embedded in a larger document come from the same
 * code. Reading uses the same keys, so a key changed in write() must change in fromJson() too.
 */
#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"

#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "platform/JsonStreamWriter.h"

void write(JsonStreamWriter& writer, const ZeltoConnectedOrderPayment& payment)
{
    writer.beginObject();
    writer.key("amountCents");
    writer.integer(payment.amountCents);
    writer.key("method");
    writer.string(ZeltoConnectedOrderPaymentMethods::rawValue(payment.method));
    // An absent optional leaves its key out and is not written as null; the reader takes both as
    // optional.
    if (payment.reference) {
        writer.key("reference");
        writer.string(*payment.reference);
    }
    if (payment.attachmentID) {
        writer.key("attachmentID");
        writer.integer(*payment.attachmentID);
    }
    writer.key("idempotencyKey");
    writer.string(payment.idempotencyKey);
    writer.key("transactionID");
    writer.string(payment.transactionID);
    writer.key("confirmed");
    // A constant, since the struct has no such field: building the request stands for the
    // confirmation, and the reader refuses false.
    writer.boolean(true);
    writer.endObject();
}

QByteArray body(const ZeltoConnectedOrderPayment& payment)
{
    JsonStreamWriter writer;
    write(writer, payment);
    return writer.takeBytes();
}

template <>
ZeltoConnectedOrderPayment ZeltoConnectedJson::fromJson<ZeltoConnectedOrderPayment>(const JsonValue& json)
{
    object(json, "payment");
    // Tested before the other fields, so an unconfirmed request gives the storage error even if
    // its amount or method is also unreadable.
    if (!requiredBool(json, "confirmed"))
        throw ZeltoConnectedOrderError(ZeltoConnectedOrderError::Case::storage);
    ZeltoConnectedOrderPayment payment;
    payment.amountCents = requiredInteger(json, "amountCents");
    const QString method = requiredString(json, "method");
    const auto known = ZeltoConnectedOrderPaymentMethods::fromRaw(method);
    if (!known)
        throw JsonError("\"method\": unknown payment method");
    payment.method = *known;
    payment.reference = optionalString(json, "reference");
    payment.attachmentID = optionalInteger(json, "attachmentID");
    payment.idempotencyKey = requiredString(json, "idempotencyKey");
    payment.transactionID = requiredString(json, "transactionID");
    return payment;
}
