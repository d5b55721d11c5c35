#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "domain/ZeltoDecimal.h"

// The body of the create-order request of a connected sale.
struct ZeltoConnectedSaleCreateRequest {
    struct Customer {
        QString documentId;
        bool operator==(const Customer&) const = default;
    };
    struct Payment {
        QString method;
        // Pesos, exact.
        ZeltoDecimal amount;
        std::optional<QString> transactionId;
        std::optional<bool> confirmed;
        std::optional<int64_t> attachmentId;

        // The amount in whole cents within 0…10^12, or nothing.
        std::optional<int64_t> amountCents() const;
        // The payment's cents when it holds its rules; invalidIntent otherwise.
        int64_t validate() const;
        bool operator==(const Payment&) const = default;
    };

    std::vector<ZeltoConnectedSaleItem> lines;
    std::optional<Customer> customer;
    std::vector<Payment> payments;
    int64_t expectedTotalCents = 0;
    QString expectedQuoteHash;
    QString notes;
    QString idempotencyKey;
    bool cod = false;
    bool allowOutOfStock = false;
    std::optional<ZeltoConnectedServeHandoff> serveHandoff;
    std::optional<ZeltoConnectedKioskHandoff> kioskHandoff;
    std::optional<QString> discountApprovalId;

    // Cents of every payment but store credit.
    int64_t paidCents() const;
    // Cents of the first cash and first store-credit payment, 0 without one.
    int64_t cashAmountCents() const;
    int64_t creditAmountCents() const;

    // The whole-request check; throws ZeltoConnectedSaleWireError.
    void validate() const;

    bool operator==(const ZeltoConnectedSaleCreateRequest&) const = default;
};

// Every member in field order, absent optionals left out (never null), the
// amount as its exact decimal.
JsonValue toJson(const ZeltoConnectedSaleCreateRequest& request);

// The nine required keys and the three optional ones (missing or null).
template <>
ZeltoConnectedSaleCreateRequest ZeltoConnectedJson::fromJson<ZeltoConnectedSaleCreateRequest>(const JsonValue& json);
