/*
 * Checks that a delivery request has the one recipient its channel needs, and writes the request
 * as JSON; toJson does not run that check itself.
 */
#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"

#include <QRegularExpression>

bool ZeltoConnectedDeliveryRequest::validRecipient() const
{
    // \z refuses a trailing line break, which $ would let through.
    static const QRegularExpression phone(QStringLiteral("\\A\\+?[0-9]{8,15}\\z"));
    static const QRegularExpression address(QStringLiteral("\\A[^\\s@]+@[^\\s@.]+(?:\\.[^\\s@.]+)+\\z"));
    switch (channel) {
    case ZeltoConnectedDeliveryChannel::whatsapp:
        // The other channel's field must be absent; even an empty string there fails.
        return toWhatsapp && phone.match(*toWhatsapp).hasMatch() && !toEmail;
    case ZeltoConnectedDeliveryChannel::email:
        return toEmail && toEmail->toUtf8().size() <= 254 && address.match(*toEmail).hasMatch() && !toWhatsapp;
    }
    return false;
}

JsonValue toJson(const ZeltoConnectedDeliveryRequest& request)
{
    JsonValue json(JsonValue::Object{{"channel", rawValue(request.channel)}});
    if (request.toEmail)
        json.append("toEmail", *request.toEmail);
    if (request.toWhatsapp)
        json.append("toWhatsapp", *request.toWhatsapp);
    if (request.contactName)
        json.append("contactName", *request.contactName);
    return json;
}
