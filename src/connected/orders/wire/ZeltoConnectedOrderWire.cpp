#include "connected/orders/wire/ZeltoConnectedOrderWire.h"

#include "connected/session/ZeltoConnectedServiceID.h"

bool ZeltoConnectedOrderWire::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text);
}
