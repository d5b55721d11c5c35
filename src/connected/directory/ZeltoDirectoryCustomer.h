#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/directory/ZeltoDirectoryPagination.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"

// One customer of the branch's CRM as the service returns it, under the
// service's own key names.
struct ZeltoDirectoryCustomer {
    static constexpr int64_t kLargestCreditCents = 1'000'000'000'000;

    struct Address {
        std::optional<QString> street;
        std::optional<QString> city;
        std::optional<QString> state;
        std::optional<QString> postal_code;
        std::optional<QString> country;

        bool operator==(const Address&) const = default;
    };

    struct Branch {
        QString documentId;

        bool operator==(const Branch&) const = default;
    };

    // One of the customer's recent orders.
    struct Order {
        QString documentId;
        QString order_number;
        QString order_status;
        // Pesos, exactly as the service wrote them.
        ZeltoDecimal total;
        // As the service writes it.
        QString createdAt;

        bool operator==(const Order&) const = default;
    };

    QString documentId;
    QString name;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> whatsapp;
    std::optional<QString> tax_customer_type;
    std::optional<bool> tax_exempt;
    std::optional<int64_t> credit_limit;
    std::optional<int64_t> credit_balance;
    std::optional<QString> tenant_customer_id;
    std::optional<Address> address;
    std::optional<Branch> branch;
    std::optional<std::vector<Order>> orders;
    std::optional<ZeltoDirectoryPagination> ordersMeta;

    const QString& id() const { return documentId; }
    // May be shown for `branchID`: a service id, of that branch, with a name
    // and credit figures within 0…10^12 cents (absent counting as 0).
    bool isValid(const QString& branchID) const;
    // The customer as connected orders carry it.
    ZeltoConnectedCheckoutCustomer checkoutCustomer() const;

    bool operator==(const ZeltoDirectoryCustomer&) const = default;
};

// Keys as the field names; other keys ignored; a wrong JSON type anywhere
// throws JsonError.
template <>
ZeltoDirectoryCustomer ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomer>(const JsonValue& json);
// The same five keys, absent fields left out.
JsonValue toJson(const ZeltoDirectoryCustomer::Address& address);
