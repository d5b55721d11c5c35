#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>

#include "connected/reports/ZeltoConnectedSaleSummary.h"

// One page of the branch's sales list, as the screens use it.
struct ZeltoConnectedSalesPage {
    // In the order the service sent them.
    std::vector<ZeltoConnectedSaleSummary> sales;
    // Always the page that was asked for.
    int64_t page = 1;
    int64_t pageCount = 1;
    std::optional<int64_t> total;

    bool operator==(const ZeltoConnectedSalesPage&) const = default;

    // The reply of one order-list read for `page`: {"data": [sales],
    // "meta": {"pagination": {"page", "pageCount", "total"}}}, "meta" and
    // "pagination" optional (without them the page counts as the last).
    // A page is taken whole or refused whole: one bad row, more than 30
    // rows, an id twice, a "page" other than the one asked for or a
    // negative count throws ZeltoConnectedError::invalidResponse.
    static ZeltoConnectedSalesPage decode(const QByteArray& data, int64_t page);
};
