/*
 * Reduces three instants to days in one zone, checks them as days, and keeps the outer two as text
 * for the query.
 */
#include "connected/reports/ZeltoConnectedReportRange.h"

#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"

namespace {

QString dayText(QDate day)
{
    // QDate's ISO form is always ASCII digits of the Gregorian calendar.
    return day.toString(Qt::ISODate);
}

}  // namespace

ZeltoConnectedReportRange ZeltoConnectedReportRange::make(const QDateTime& from, const QDateTime& to,
                                                          const QTimeZone& zone, const QDateTime& now)
{
    const QDate first = ZeltoTimeZone::businessDay(from, zone);
    const QDate last = ZeltoTimeZone::businessDay(to, zone);
    const QDate today = ZeltoTimeZone::businessDay(now, zone);
    // daysTo gives 0 for an invalid date, so validity has to be tested separately from length. The
    // difference leaves out one end: 2024-01-01 to 2024-12-31 gives 365 and passes, to 2025-01-01
    // gives 366 and is refused.
    if (!first.isValid() || !last.isValid() || !today.isValid() || first > last || last > today
        || first.daysTo(last) >= 366)
        throw ZeltoError::invalid(QStringLiteral("Selecciona un intervalo de hasta 366 días, sin fechas futuras."));
    return {dayText(first), dayText(last)};
}

ZeltoConnectedQuery ZeltoConnectedReportRange::query() const
{
    return {{QStringLiteral("fromDay"), fromDay}, {QStringLiteral("toDay"), toDay}};
}
