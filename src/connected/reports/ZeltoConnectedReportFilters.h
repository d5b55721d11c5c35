#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/reports/ZeltoConnectedReportRange.h"
#include "connected/reports/ZeltoConnectedReportStatus.h"
#include "connected/reports/ZeltoConnectedReportTender.h"

// What one sales report asks for: the days, a folio search and the two
// filters.
struct ZeltoConnectedReportFilters {
    ZeltoConnectedReportRange range;
    // Trimmed, at most 200 UTF-16 units; empty for no search.
    QString query;
    ZeltoConnectedReportStatus status = ZeltoConnectedReportStatus::all;
    ZeltoConnectedReportTender paymentMethod = ZeltoConnectedReportTender::all;

    bool operator==(const ZeltoConnectedReportFilters&) const = default;

    // The search trimmed of white space at both ends; over 200 units it is
    // refused with ZeltoError::invalid.
    static ZeltoConnectedReportFilters make(ZeltoConnectedReportRange range, const QString& query,
                                            ZeltoConnectedReportStatus status,
                                            ZeltoConnectedReportTender paymentMethod);

    // The query of one report page: "fromDay", "toDay", "report" 1, "page",
    // "pageSize" 100, "q", "status", "paymentMethod" (each present, empty
    // for no search or no filter), then "asOf" when given. A page outside
    // 1…500 or an `asOf` that is no instant can only come from a reply that
    // broke the export's rules: ZeltoConnectedError::invalidResponse.
    ZeltoConnectedQuery parameters(int64_t page, const std::optional<QString>& asOf) const;
};
