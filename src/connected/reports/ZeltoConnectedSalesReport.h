#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedReportFilters.h"
#include "connected/session/ZeltoCancelToken.h"
#include "domain/ZeltoConnectedScope.h"

// Every order of a sales report, collected page by page against the query
// the first page answered, into one CSV file: the whole file or a failure,
// never part of one.
namespace ZeltoConnectedSalesReport {

struct Export {
    // UTF-8 with a byte order mark, CR LF between lines, none after the last.
    QByteArray data;
    // Orders written, the header not counted.
    int64_t count = 0;

    bool operator==(const Export&) const = default;
};

// One report page's reply bytes for a page number and, past page 1, the
// instant the first page was taken at; it ends early, throwing
// ZeltoCancelled, once its token is cancelled.
using LoadPage = std::function<QCoro::Task<QByteArray>(int64_t page, std::optional<QString> asOf, ZeltoCancelToken)>;

// An instant of the report replies: ISO 8601 date and time with "Z" or an
// offset, fractional seconds or none; nothing for any other text.
std::optional<QDateTime> parseDate(const QString& text);

// Asks page 1, then every later page pinned to page 1's "asOf", one request
// at a time, until the page count the first page gave. `validateScope`
// runs before and after every request and before the file is made; its
// failure ends the collection unchanged, as do the loader's. Every page must
// describe the request (version 1, company, branch, days, filters and
// search, a readable "asOf", a known zone, its own page number, a page size
// of 1 to 100 that holds its rows), report at most 50,000 orders in at most
// 500 pages and, past page 1, the very snapshot, total, page count and page
// size of page 1. Rows must be valid, each order once, no page before the
// last empty, and the total exactly reached. `progress` is told the orders
// accepted and the total after each page. Throws ZeltoCancelled once
// `cancel` is cancelled, at the latest when the request in flight returns.
QCoro::Task<Export> collect(ZeltoConnectedReportFilters filters, ZeltoConnectedScope scope,
                            std::function<void()> validateScope, LoadPage load,
                            std::function<void(int64_t accepted, int64_t total)> progress,
                            ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedSalesReport
