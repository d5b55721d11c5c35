#pragma once

#include <chrono>

#include <QDateTime>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

// The one source of time for feature code: wall time, a monotonic clock that
// keeps counting while the machine sleeps, and waits. Tests inject a fake
// that they advance by hand.
class ZeltoClock {
public:
    virtual ~ZeltoClock() = default;
    // Wall time in UTC.
    virtual QDateTime now() const = 0;
    // Time since an arbitrary fixed point, including suspended time.
    virtual std::chrono::nanoseconds monotonic() const = 0;
    // Resumes after `duration`; cancelled with the task that awaits it.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;

    // The real clock (system wall time, CLOCK_BOOTTIME, Qt timers).
    static ZeltoClock& system();
};

// A point in time as the local business document stores it: seconds since
// 1 January 2001 00:00 UTC, fractions kept exactly as read.
struct ZeltoDate {
    double secondsSinceReference = 0;

    static ZeltoDate fromDateTime(const QDateTime& dateTime);
    static ZeltoDate now(const ZeltoClock& clock) { return fromDateTime(clock.now()); }
    // Rounded to the millisecond, which is what QDateTime holds; an invalid
    // QDateTime for a number no count of milliseconds holds (nor NaN).
    QDateTime toDateTime() const;
    // Whether this is a moment of a calendar year from 1 to 9999: a number
    // past those (read from a file someone changed, say) is no date anything
    // of a business was made on.
    bool isCalendarDate() const;

    auto operator<=>(const ZeltoDate&) const = default;
};

namespace ZeltoTimeZone {

constexpr const char* kDefaultBranchZone = "America/Mexico_City";
// The branch's zone by IANA name; the default zone when the name is unknown.
QTimeZone branch(const QString& ianaName = QString::fromLatin1(kDefaultBranchZone));
// The calendar day of `moment` in `zone`.
QDate businessDay(const QDateTime& moment, const QTimeZone& zone);
// The first instant of `day` in `zone`.
QDateTime startOfDay(QDate day, const QTimeZone& zone);
// The zone the local modes read and show every time in: the toolbar clock,
// the lists and their day filters, receipts, tickets and the cash close. A
// local business names no zone of its own, so it is this computer's: a shop
// in Tijuana sees Tijuana time everywhere, never one place in Mexico City
// time and another in its own.
QTimeZone local();

}  // namespace ZeltoTimeZone
