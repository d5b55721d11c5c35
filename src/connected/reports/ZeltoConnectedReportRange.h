#pragma once

#include <QString>

// The days of the sales overview, as the sales section formed and bounded
// them.
struct ZeltoConnectedReportRange {
    QString fromDay;
    QString toDay;

    bool operator==(const ZeltoConnectedReportRange&) const = default;
};
