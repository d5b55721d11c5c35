#pragma once

#include <QByteArray>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"

// The checks of the account's order-document operations.
namespace ZeltoConnectedOrderDocumentRequest {

// The id unchanged when it is a service id (it then needs no escaping in a
// path); invalidScope otherwise.
QString id(const QString& text);

// Accepts the reply of a document sending only when it says "success" true
// and names the channel used; invalidResponse otherwise, JsonError when it
// does not decode.
void confirmDelivery(const QByteArray& reply, ZeltoConnectedDeliveryChannel channel);

}  // namespace ZeltoConnectedOrderDocumentRequest
