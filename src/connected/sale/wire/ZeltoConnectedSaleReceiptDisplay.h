#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedCheckoutMethod.h"

// What the receipt panel shows after a verified connected sale.
struct ZeltoConnectedSaleReceiptDisplay {
    QString folio;
    int64_t totalCents = 0;
    // Cash handed over, as recorded with the sale.
    int64_t receivedCents = 0;
    // Received cash minus the cash applied to the order.
    int64_t changeCents = 0;
    ZeltoConnectedCheckoutMethod method = ZeltoConnectedCheckoutMethod::cash;
    std::optional<int64_t> paidCents;
    // Still owed after this sale (after a deposit, say).
    int64_t remainingCents = 0;
    // The order's document id, for its documents.
    std::optional<QString> documentID;
    // A sale paid in more than one tender: each payment, in the order the
    // cashier gave them, with the name the order's payments read as.
    struct Payment {
        QString title;
        int64_t cents = 0;
        bool operator==(const Payment&) const = default;
    };
    std::vector<Payment> payments;

    bool operator==(const ZeltoConnectedSaleReceiptDisplay&) const = default;
};
