#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalError.h"

QString ZeltoConnectedTerminalWire::receiptsPath(const QString& orderID)
{
    if (!ZeltoConnectedCheckoutCustomerWire::validID(orderID))
        throw ZeltoConnectedTerminalError::invalidRequest();
    return QStringLiteral("/api/mobile/pos/orders/") + orderID + QStringLiteral("/credit-payments");
}
