#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"

#include "connected/session/ZeltoConnectedServiceID.h"

bool ZeltoConnectedDeliveryOrder::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}
