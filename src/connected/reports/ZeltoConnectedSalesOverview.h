#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoConnectedScope.h"
#include "domain/ZeltoDecimal.h"

// The branch's sales summary for a range of days, as the service's home
// read answers it.
struct ZeltoConnectedSalesOverview {
    struct Period {
        QString fromUtc;
        QString toUtc;
        bool operator==(const Period&) const = default;
    };
    struct Metrics {
        int64_t paidOrders = 0;
        int64_t revenueCents = 0;
        int64_t avgTicketCents = 0;
        int64_t receivablesCents = 0;
        bool operator==(const Metrics&) const = default;
    };
    struct Trends {
        // A fraction: 0.125 is 12.5 %. Exact, from the number as sent.
        std::optional<ZeltoDecimal> revenuePct;
        bool operator==(const Trends&) const = default;
    };
    struct Product {
        QString name;
        std::optional<QString> sku;
        // Exact, from the number as sent; fractions allowed.
        ZeltoDecimal qty;
        int64_t revenueCents = 0;
        bool operator==(const Product&) const = default;
    };
    struct Summary {
        Period period;
        std::optional<Metrics> metrics;
        std::optional<Trends> trends;
        std::vector<Product> topProducts;
        bool operator==(const Summary&) const = default;
    };
    struct Meta {
        QString tenantId;
        QString branchDocumentId;
        QString timezone;
        QString locale;
        QString currencyCode;
        bool canViewSensitiveData = false;
        // The "section" of every part the service failed to produce.
        std::vector<QString> sectionErrors;
        bool operator==(const Meta&) const = default;
    };

    Summary data;
    Meta meta;

    bool operator==(const ZeltoConnectedSalesOverview&) const = default;

    // {"data": {"period": {"fromUtc", "toUtc"}, "metrics"?, "trends"?
    // {"revenuePct"?}, "topProducts": [{"name", "sku"?, "qty",
    // "revenueCents"}]}, "meta": {"tenantId", "branchDocumentId",
    // "timezone", "locale", "currencyCode", "permissions":
    // {"canViewSensitiveData"}, "sectionErrors": [{"section"}]}}. Counts and
    // cents are whole numbers; a missing key or a value of another type
    // throws ZeltoConnectedError::invalidResponse.
    static ZeltoConnectedSalesOverview decode(const QByteArray& reply);

    // Refuses, with ZeltoConnectedError::invalidResponse, a summary of
    // another company or branch, a period that is no instant, a product
    // with a negative quantity or amount, or a negative metric.
    void validate(const ZeltoConnectedScope& scope) const;

    // Whether the service reported the part named `section` failed.
    bool failed(const QString& section) const;
};
