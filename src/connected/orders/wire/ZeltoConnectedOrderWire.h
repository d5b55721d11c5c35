#pragma once

#include <QString>

// The order follow-up's rules for what it sends about an order.
namespace ZeltoConnectedOrderWire {

// A service id: 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

}  // namespace ZeltoConnectedOrderWire
