#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "connected/session/ZeltoConnectedReadRoute.h"

// The days of the sales overview and of the report export, as the sales
// section formed and bounded them.
struct ZeltoConnectedReportRange {
    QString fromDay;
    QString toDay;

    bool operator==(const ZeltoConnectedReportRange&) const = default;

    // The calendar days of `from` and `to` in `zone`, written "yyyy-MM-dd"
    // with ASCII digits whatever the user's locale. Refused with
    // ZeltoError::invalid when the first day comes after the last, when the
    // last day is after the day of `now`, or when the days are 366 or more
    // apart (a leap year's 1 January to its 31 December is the longest
    // range).
    static ZeltoConnectedReportRange make(const QDateTime& from, const QDateTime& to, const QTimeZone& zone,
                                          const QDateTime& now);

    // "fromDay" then "toDay".
    ZeltoConnectedQuery query() const;
};
