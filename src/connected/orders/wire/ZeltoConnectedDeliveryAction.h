#pragma once

#include <QString>

// What the register answers to a delivery platform's order.
enum class ZeltoConnectedDeliveryAction { accept, reject, handoff };

// "accept", "reject" or "handoff".
inline QString rawValue(ZeltoConnectedDeliveryAction action)
{
    switch (action) {
    case ZeltoConnectedDeliveryAction::accept:
        return QStringLiteral("accept");
    case ZeltoConnectedDeliveryAction::reject:
        return QStringLiteral("reject");
    case ZeltoConnectedDeliveryAction::handoff:
        return QStringLiteral("handoff");
    }
    return {};
}
