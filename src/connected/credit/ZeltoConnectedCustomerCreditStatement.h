#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// A customer's account statement as the service computes it: the orders
// that still owe, in the service's order, and the totals. Believed only
// when every amount is in range and every total adds up to the cent.
struct ZeltoConnectedCustomerCreditStatement {
    struct Business {
        QString name;
        QString branchName;
        bool operator==(const Business&) const = default;
    };
    struct Customer {
        QString documentId;
        QString name;
        std::optional<QString> reference;
        bool operator==(const Customer&) const = default;
    };
    struct Order {
        QString documentId;
        QString orderNumber;
        // As received; the sheet formats it when it reads as a time.
        QString date;
        QString status;
        int64_t totalCents = 0;
        int64_t paidCents = 0;
        int64_t remainingCents = 0;
        bool operator==(const Order&) const = default;
    };
    struct Summary {
        int64_t orderCount = 0;
        int64_t orderOutstandingCents = 0;
        int64_t accountBalanceCents = 0;
        int64_t totalDebtCents = 0;
        bool operator==(const Summary&) const = default;
    };

    QString generatedAt;
    QString currency;
    QString locale;
    QString timezone;
    Business business;
    Customer customer;
    std::vector<Order> orders;
    Summary summary;

    // The statement reply {"data": statement} for `customerID`, refused
    // whole with statement when any rule fails or it does not decode.
    static ZeltoConnectedCustomerCreditStatement decode(const QByteArray& reply, const QString& customerID);
    // Adds in order; statement as soon as a running total leaves 0 to 10^12.
    static int64_t sum(const std::vector<int64_t>& values);

    bool operator==(const ZeltoConnectedCustomerCreditStatement&) const = default;
};
