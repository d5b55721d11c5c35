#pragma once

#include <vector>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleLine.h"

// A kiosk order reserved by this register and handed to its checkout.
struct ZeltoConnectedKioskCheckout {
    ZeltoConnectedKioskHandoff handoff;
    ZeltoConnectedKioskOrder order;
    std::vector<ZeltoConnectedSaleItem> items;
    std::vector<ZeltoConnectedSaleLine> lines;
    // Sent as the sale's notes.
    QString note;

    bool operator==(const ZeltoConnectedKioskCheckout&) const = default;
};
