/*
 * Checks dates counted in seconds from the start of 2001 UTC, the calendar day a moment falls on
 * in a given zone, clocks that coroutines sleep on, and the data folder's permissions. Dates are
 * compared with fixed UTC moments, in both directions. The clock tests start several coroutines
 * that append to one shared log on waking, so the log shows the order of waking. FakeClock moves
 * when the test calls advance, while the system clock needs the Qt event loop to run.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QTest>

#include <qcoro/qcorotask.h>

#include "platform/ZeltoClock.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeClock.h"
#include "support/ScopedTimeZone.h"

#include <sys/stat.h>

namespace {

// Builds expected moments in UTC, so that the results do not depend on the zone of the computer
// running the tests.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

TEST(ZeltoDate, CountsSecondsFromTheStartOf2001)
{
    EXPECT_EQ(ZeltoDate::fromDateTime(utc(2001, 1, 1, 0, 0)).secondsSinceReference, 0.0);
    EXPECT_EQ(ZeltoDate::fromDateTime(utc(2026, 1, 1, 0, 0)).secondsSinceReference, 788918400.0);
    // Moments before the reference count backwards: one minute before 2001 is -60.
    EXPECT_EQ(ZeltoDate::fromDateTime(utc(2000, 12, 31, 23, 59)).secondsSinceReference, -60.0);
    // A quarter of a second is exact in binary, so 250 ms can be compared for equality both ways.
    EXPECT_EQ(ZeltoDate{788918400.25}.toDateTime(), utc(2026, 1, 1, 0, 0, 0, 250));
    EXPECT_EQ(ZeltoDate::fromDateTime(utc(2026, 1, 1, 0, 0, 0, 250)).secondsSinceReference, 788918400.25);
}

// A date read from a file that someone changed may be any number: only a
// moment of years 1 to 9999 is a date, and no number is converted past what
// a count of milliseconds holds.
TEST(ZeltoDate, ANumberPastTheCalendarIsNoDateAndIsNeverConvertedPastWhatATimeHolds)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double seconds;
        // Kept apart from time because a moment just outside years 1 to 9999 still converts, yet
        // is not a calendar date.
        bool calendarDate;
        // The time it converts to, when it converts to one.
        QDateTime time;
    };
    // The rows fall into three bands: inside the calendar, just outside it but convertible, and
    // beyond conversion, where the QDateTime is invalid. 9.3e15 seconds make 9.3e18 milliseconds,
    // slightly more than the 9.22e18 that a signed 64-bit count holds.
    const Case cases[] = {
        {"2026", 788918400.25, true, utc(2026, 1, 1, 0, 0, 0, 250)},
        {"the first moment of year 1", -63113904000.0, true, utc(1, 1, 1, 0, 0)},
        {"a millisecond before it", -63113904000.001, false, utc(1, 1, 1, 0, 0).addMSecs(-1)},
        {"the last millisecond of 9999", 252423993599.999, true, utc(9999, 12, 31, 23, 59, 59, 999)},
        {"year 10000", 252423993600.0, false, QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"past any count of milliseconds", 1e300, false, QDateTime()},
        {"before any count of milliseconds", -1e300, false, QDateTime()},
        {"at the edge of a count of milliseconds", 9.3e15, false, QDateTime()},
        {"infinity", infinity, false, QDateTime()},
        {"not a number", std::nan(""), false, QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoDate date{c.seconds};
        EXPECT_EQ(date.isCalendarDate(), c.calendarDate);
        EXPECT_EQ(date.toDateTime().isValid(), c.time.isValid());
        if (c.time.isValid()) {
            EXPECT_EQ(date.toDateTime(), c.time);
        }
    }
}

TEST(ZeltoTimeZone, BusinessDayFollowsTheBranchZone)
{
    const QTimeZone mexico = ZeltoTimeZone::branch();
    ASSERT_TRUE(mexico.isValid());
    EXPECT_EQ(mexico.id(), QByteArray("America/Mexico_City"));
    // 05:30 UTC is still the evening before in Mexico City (UTC-6, no DST since 2022).
    EXPECT_EQ(ZeltoTimeZone::businessDay(utc(2026, 3, 15, 5, 30), mexico), QDate(2026, 3, 14));
    // An hour later it is 00:30 in Mexico City, so the business day has changed; that day began at
    // 06:00 UTC, as the next check expects.
    EXPECT_EQ(ZeltoTimeZone::businessDay(utc(2026, 3, 15, 6, 30), mexico), QDate(2026, 3, 15));
    EXPECT_EQ(ZeltoTimeZone::startOfDay(QDate(2026, 3, 15), mexico), utc(2026, 3, 15, 6, 0));
    // An unknown zone name falls back to the default branch zone instead of giving an invalid one.
    EXPECT_EQ(ZeltoTimeZone::branch(QStringLiteral("Nowhere/Invalid")).id(), QByteArray("America/Mexico_City"));
}

TEST(ZeltoTimeZone, TheLocalModesUseThisComputersZone)
{
    struct Case {
        const char* zone;
        QDate day;
    };
    // 07:50 UTC on the 15th: 23:50 on the 14th in Tijuana (UTC-8 then).
    const QDateTime moment = utc(2026, 1, 15, 7, 50);
    // The same moment is 01:50 in Mexico City and 08:50 in Madrid, both already on the 15th, so
    // only Tijuana gives another day.
    const Case cases[] = {
        {"America/Tijuana", QDate(2026, 1, 14)},
        {"America/Mexico_City", QDate(2026, 1, 15)},
        {"Europe/Madrid", QDate(2026, 1, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Has to stay in scope for both checks below, since each asks for the local zone anew.
        const ScopedTimeZone computer(c.zone);
        EXPECT_EQ(ZeltoTimeZone::local().id(), QByteArray(c.zone));
        EXPECT_EQ(ZeltoTimeZone::businessDay(moment, ZeltoTimeZone::local()), c.day);
    }
}

// A QCoro task starts at the call and runs up to its first co_await, so the sleep is registered
// before the caller continues. Clock and log are held by reference and must outlive the coroutine,
// even when its task is dropped.
QCoro::Task<> sleepThenRecord(ZeltoClock& clock, int milliseconds, std::vector<int>& log)
{
    co_await clock.sleep(std::chrono::milliseconds(milliseconds));
    log.push_back(milliseconds);
}

// The second sleep is requested only after the first has woken, so its deadline counts from that
// moment. The log gets total times, 100 and 200.
QCoro::Task<> sleepTwice(ZeltoClock& clock, std::vector<int>& log)
{
    co_await clock.sleep(std::chrono::milliseconds(100));
    log.push_back(100);
    co_await clock.sleep(std::chrono::milliseconds(100));
    log.push_back(200);
}

TEST(FakeClock, WakesSleepersInDeadlineOrderOnlyWhenDue)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    std::vector<int> log;
    auto late = sleepThenRecord(clock, 300, log);
    auto early = sleepThenRecord(clock, 50, log);
    auto twice = sleepTwice(clock, log);
    // Three and not four: sleepTwice has asked only for its first sleep so far.
    EXPECT_EQ(clock.pendingSleeps(), 3);

    clock.advance(std::chrono::milliseconds(49));
    EXPECT_TRUE(log.empty());
    // This one step goes from 49 to 249 ms and must also serve a sleep requested on the way.
    // sleepTwice wakes at 100 and asks for 100 more, due at 200. That works only if the clock
    // reads 100 when it resumes; had it already jumped to 249, the second deadline would be 349.
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(log, (std::vector<int>{50, 100, 200}));
    // 249 + 51 lands exactly on 300, so a sleep is due at its deadline and not only after it.
    clock.advance(std::chrono::milliseconds(51));
    EXPECT_EQ(log, (std::vector<int>{50, 100, 200, 300}));
    EXPECT_EQ(clock.now(), start.addMSecs(300));
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

// The real clock waits on a Qt timer of the sleeping thread: sleepers wake
// in the order of their deadlines, and, as with QCoro's own wait, a sleep
// whose task its owner dropped still wakes.
TEST(SystemClock, SleepersWakeInDeadlineOrderDroppedOnesToo)
{
    ZeltoClock& clock = ZeltoClock::system();
    std::vector<int> log;
    auto late = sleepThenRecord(clock, 60, log);
    {
        // Only the task object ends at the brace. The suspended coroutine still refers to clock
        // and log, which is why the test waits for all five entries before log goes away.
        auto dropped = sleepThenRecord(clock, 30, log);
    }
    auto twice = sleepTwice(clock, log);
    auto early = sleepThenRecord(clock, 1, log);
    EXPECT_TRUE(log.empty()) << "nothing wakes before the event loop turns";
    // Runs the event loop until the fifth entry arrives; the ten seconds are only an upper limit
    // for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 5; }, 10000));
    EXPECT_EQ(log, (std::vector<int>{1, 30, 60, 100, 200}));
}

TEST(ZeltoPaths, DataFoldersAreCreatedPrivateUnderTheXdgDataFolder)
{
    const QString folder = ZeltoPaths::dataFolder(QStringLiteral("Quembino Zelto/Demo"));
    EXPECT_TRUE(folder.startsWith(QString::fromUtf8(qgetenv("XDG_DATA_HOME"))));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Quembino Zelto/Demo")));
    struct stat info {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
