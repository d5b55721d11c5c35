/*
 * Checks both ends of an order-document call: the id before it goes into a path, and the reply
 * before the sending counts as done.
 */
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"

namespace ZeltoConnectedOrderDocumentRequest {

QString id(const QString& text)
{
    if (!ZeltoConnectedCheckoutCustomerWire::validID(text))
        throw ZeltoConnectedError::invalidScope();
    return text;
}

void confirmDelivery(const QByteArray& reply, ZeltoConnectedDeliveryChannel channel)
{
    const JsonValue json = parseJson(reply);
    ZeltoConnectedJson::object(json, "delivery");
    const bool success = ZeltoConnectedJson::requiredBool(json, "success");
    const QStringList channels = ZeltoConnectedJson::requiredStrings(json, "channels");
    // Success alone is not enough: a reply of true whose channels lack the one asked for is
    // refused like a false one.
    if (!success || !channels.contains(rawValue(channel)))
        throw ZeltoConnectedError::invalidResponse();
}

}  // namespace ZeltoConnectedOrderDocumentRequest
