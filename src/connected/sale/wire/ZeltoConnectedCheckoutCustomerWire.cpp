#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"

#include "connected/session/ZeltoConnectedServiceID.h"

bool ZeltoConnectedCheckoutCustomerWire::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text);
}
