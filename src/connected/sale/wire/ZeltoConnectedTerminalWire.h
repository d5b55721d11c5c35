#pragma once

#include <QString>

// Card-terminal requests and replies.
namespace ZeltoConnectedTerminalWire {

// "/api/mobile/pos/orders/" + order id + "/credit-payments"; throws
// ZeltoConnectedTerminalError::invalidRequest for an id that is not a
// service id.
QString receiptsPath(const QString& orderID);

}  // namespace ZeltoConnectedTerminalWire
