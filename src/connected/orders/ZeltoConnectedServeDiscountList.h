#pragma once

#include <QString>

// Which discount approvals to read: the operator's own requests, or those
// waiting for the operator's decision.
enum class ZeltoConnectedServeDiscountList { mine, pending };

// "mine" or "pending".
inline QString rawValue(ZeltoConnectedServeDiscountList list)
{
    return list == ZeltoConnectedServeDiscountList::mine ? QStringLiteral("mine") : QStringLiteral("pending");
}
