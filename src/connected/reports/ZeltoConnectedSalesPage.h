#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedSaleSummary.h"
#include "connected/session/ZeltoCancelToken.h"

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

    // One order-list read of the page wanted, filtered by `status`, as its
    // reply bytes; it ends early, throwing ZeltoCancelled, once its token is
    // cancelled.
    using ReadByStatus = std::function<QCoro::Task<QByteArray>(ZeltoConnectedSaleSummary::Status, ZeltoCancelToken)>;

    // The orders with a balance still open, newest first: a `pending` read
    // and a `cod_pending` read of `page`, started together. A failure of
    // either fails the whole page (the pending read's when both fail) after
    // the other read was cancelled and has ended. Kept are the rows of those
    // two statuses whose paid and remaining amounts are given, add up to the
    // total and leave at least one cent open, each order once; rows without
    // a date come last. The page count is the larger one; no total.
    static QCoro::Task<ZeltoConnectedSalesPage> pending(int64_t page, ReadByStatus read, ZeltoCancelToken cancel = {});
};
