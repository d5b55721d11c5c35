#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedScope.h"

// The service's record of one payment on account, after a submission or in
// the order's payment history. Decoded only; amounts are cents.
struct ZeltoConnectedOrderReceipt {
    struct Payment {
        QString documentId;
        QString transactionId;
        int64_t amount = 0;
        // The service's raw method.
        QString method;
        QString status;
        QString purpose;
        std::optional<QString> reference;
        // As sent, not parsed.
        std::optional<QString> createdAt;

        bool operator==(const Payment&) const = default;
    };
    struct Order {
        QString documentId;
        QString orderNumber;
        int64_t total = 0;
        int64_t paid = 0;
        int64_t remaining = 0;

        bool operator==(const Order&) const = default;
    };
    struct Branch {
        QString documentId;
        bool operator==(const Branch&) const = default;
    };
    struct Tenant {
        QString tenantId;
        bool operator==(const Tenant&) const = default;
    };

    Payment payment;
    Order order;
    Branch branch;
    Tenant tenant;

    // The payment's document id: a history row's identity.
    const QString& id() const { return payment.documentId; }

    // Of this order, branch and company.
    bool matches(const QString& orderID, const ZeltoConnectedScope& scope) const;
    // Proves that `request`, recorded with the order total `totalCents`,
    // was applied: its order and scope, a valid payment id, the total
    // unchanged and balanced, the transaction, amount, a completed status
    // of a checkout or credit settlement, the method and, for card and
    // transfer, the very reference. Checked in that order.
    bool verifies(const ZeltoConnectedOrderPayment& request, const QString& orderID, const ZeltoConnectedScope& scope,
                  int64_t totalCents) const;

    bool operator==(const ZeltoConnectedOrderReceipt&) const = default;
};

// The four objects required with their required keys; amounts by the order
// wire's amount rule. A missing key or a wrong type throws JsonError, an
// amount out of range or a bad digit string invalidResponse.
template <>
ZeltoConnectedOrderReceipt ZeltoConnectedJson::fromJson<ZeltoConnectedOrderReceipt>(const JsonValue& json);
