#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// A created order read back from the service and found to be exactly the
// sale that was asked for.
struct ZeltoConnectedSaleReceipt {
    struct Payment {
        std::optional<QString> documentID;
        QString method;
        QString status;
        int64_t amountCents = 0;
        std::optional<QString> purpose;
        std::optional<QString> transactionID;
        std::optional<int64_t> attachmentID;
        bool operator==(const Payment&) const = default;
    };

    QString documentID;
    // The folio.
    QString orderNumber;
    QString status;
    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t totalCents = 0;
    int64_t paidCents = 0;
    int64_t remainingCents = 0;
    std::vector<Payment> payments;
    std::optional<QDateTime> date;

    bool operator==(const ZeltoConnectedSaleReceipt&) const = default;
};

// What a card-terminal charge proved: the amount charged and the provider's
// transaction id.
struct ZeltoConnectedSaleTerminalEvidence {
    int64_t amountCents = 0;
    QString transactionID;
    bool operator==(const ZeltoConnectedSaleTerminalEvidence&) const = default;
};

// The create-order reply: the order the service made, and whether it
// recognised the request as a repeat of one it had applied.
struct ZeltoConnectedSaleCreated {
    QString documentID;
    std::optional<QString> orderNumber;
    bool deduplicated = false;
    bool operator==(const ZeltoConnectedSaleCreated&) const = default;
};

// Field names as keys, absent members left out, the date as seconds since
// 1 January 2001 UTC.
JsonValue toJson(const ZeltoConnectedSaleReceipt& receipt);

template <>
ZeltoConnectedSaleReceipt ZeltoConnectedJson::fromJson<ZeltoConnectedSaleReceipt>(const JsonValue& json);
