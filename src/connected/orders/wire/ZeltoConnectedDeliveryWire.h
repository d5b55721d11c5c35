#pragma once

#include <vector>

#include <QByteArray>

#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"

// The delivery orders' replies, read whole; anything else is
// ZeltoConnectedDeliveryError invalidResponse.
namespace ZeltoConnectedDeliveryWire {

struct Listing {
    bool enabled = false;
    std::vector<ZeltoConnectedDeliveryOrder> orders;
};

// The branch's listing {"enabled", "orders"}, read straight into orders (a
// busy branch lists thousands, every 15 s): each order valid, no id twice,
// and no order at all while delivery is off.
Listing listing(const QByteArray& body);

// The order an action's reply answers with {"order": {...}}.
ZeltoConnectedDeliveryOrder answered(const QByteArray& body);

}  // namespace ZeltoConnectedDeliveryWire
