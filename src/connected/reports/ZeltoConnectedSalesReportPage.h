#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "connected/reports/ZeltoConnectedReportFilters.h"
#include "domain/ZeltoConnectedScope.h"

// One page of a sales report's reply, the source of its CSV export: its
// orders, its paging and the snapshot of the query it answers.
struct ZeltoConnectedSalesReportPage {
    struct Snapshot {
        int64_t version = 0;
        QString tenantId;
        QString branchDocumentId;
        QString fromDay;
        QString toDay;
        QString status;
        QString paymentMethod;
        QString query;
        QString asOf;
        QString timezone;
        QString currency;
        QString locale;

        bool operator==(const Snapshot&) const = default;
    };

    struct Pagination {
        int64_t page = 0;
        int64_t pageSize = 0;
        int64_t pageCount = 0;
        int64_t total = 0;

        bool operator==(const Pagination&) const = default;
    };

    struct Row {
        QString documentId;
        QString orderNumber;
        QString date;
        QString status;
        QString customerName;
        std::optional<int64_t> subtotalCents;
        std::optional<int64_t> taxCents;
        std::optional<int64_t> totalCents;
        std::optional<int64_t> paidCents;
        std::optional<int64_t> tipCents;
        std::optional<int64_t> remainingCents;
        QStringList paymentMethods;
        bool imported = false;

        bool operator==(const Row&) const = default;
    };

    std::vector<Row> data;
    Pagination pagination;
    Snapshot report;

    bool operator==(const ZeltoConnectedSalesReportPage&) const = default;

    // Page `number` of the report of `filters` for `scope`, read whole:
    // {"data": [rows], "meta": {"pagination", "report"}} with every field
    // there and of its type, describing the request (version 1, company,
    // branch, days, filters and search, a readable "asOf", a known zone, its
    // own page number, a page size of 1 to 100 that holds its rows) within
    // 50,000 orders and 500 pages, each row with a document, an order number,
    // a readable date and amounts from 0 to 2^53 - 1. Throws
    // ZeltoConnectedError::invalidResponse for what does not read and
    // ZeltoError with the report's Spanish sentence for a page of another
    // query or one too large.
    static ZeltoConnectedSalesReportPage decode(const QByteArray& reply, const ZeltoConnectedReportFilters& filters,
                                                const ZeltoConnectedScope& scope, int64_t number);
};
