#pragma once

#include <map>

#include "domain/ZeltoOrder.h"
#include "domain/ZeltoPayment.h"
#include "domain/ZeltoTotals.h"

// A completed sale of the local register.
struct ZeltoSale {
    struct Cancellation {
        ZeltoDate date;
        QString reason;

        bool operator==(const Cancellation&) const = default;
    };

    QUuid id;
    // The order as sold.
    ZeltoOrder order;
    // The totals as computed at the sale.
    ZeltoTotals totals;
    ZeltoPayment payment;
    // The cash shift during which the sale was recorded.
    QUuid shiftID;
    ZeltoDate createdAt;
    // Business name of the free local edition at the time of sale.
    std::optional<QString> businessName;
    std::optional<QString> receiptBusinessName;
    std::optional<QString> receiptFooter;
    std::optional<QString> receiptOperatorName;
    // Only on sales taken over from the Windows edition.
    std::optional<QString> receiptBranchName;
    std::optional<QString> receiptRegisterName;
    std::optional<bool> receiptUsesLegacyTaxTotals;
    // Units taken from stock per product id when the sale was recorded.
    std::optional<std::map<QString, int64_t>> stockDebits;
    std::optional<Cancellation> cancellation;

    bool isCanceled() const { return cancellation.has_value(); }
    // "Cancelada" or "Pagada".
    QString statusTitle() const;
    // The order's chosen date of sale, else when the sale was recorded.
    ZeltoDate saleDate() const { return order.saleDate ? *order.saleDate : createdAt; }
    // Heading of the receipt; nothing lets the caller print its own default.
    std::optional<QString> receiptTitle() const { return receiptBusinessName ? receiptBusinessName : businessName; }

    bool operator==(const ZeltoSale&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoSale::Cancellation& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSale::Cancellation& value);
void writeJson(JsonStreamWriter& json, const ZeltoSale& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSale& value);
