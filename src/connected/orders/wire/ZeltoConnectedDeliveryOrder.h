#pragma once

#include <QString>

// An order of the delivery inbox.
struct ZeltoConnectedDeliveryOrder {
    // 1 to 128 bytes of ASCII letters, digits, "-" and "_".
    static bool validID(const QString& text);
};
