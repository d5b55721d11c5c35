/*
 * Parses date texts by hand, byte by byte, and turns them into ZeltoDate values. The small readers
 * share one cursor, `at`, which moves forward as parts are recognised; a reading counts only if
 * the cursor ends exactly at the end of the text. Texts with an offset are computed arithmetically
 * in UTC, while wall-clock texts go through Qt's time zone data. Failed readings travel as empty
 * optionals inside the file, and only the two public functions turn them into a Failure.
 */
#include "migration/windows/ZeltoWindowsDates.h"

#include <cstdint>
#include <optional>
#include <string>

#include <QDateTime>
#include <QTimeZone>

#include "migration/windows/ZeltoWindowsBackupFailure.h"

namespace ZeltoWindowsDates {

namespace {

// Reads `count` ASCII digits at `at`, moving past them.
std::optional<int> digits(const std::string& text, size_t& at, size_t count)
{
    // The length is tested for the whole group first, and the cursor moves only after every digit
    // has been read, so a failed call leaves it where it was.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

// Moves the cursor only on a match, which lets moment() probe for an optional "." or "Z" and carry
// on at the same place.
bool literal(const std::string& text, size_t& at, char expected)
{
    if (at >= text.size() || text[at] != expected)
        return false;
    ++at;
    return true;
}

// Fields as written, with no zone attached; the caller decides which zone they belong to.
struct WallClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "yyyy-MM-ddTHH:mm" and, with `seconds`, ":ss"; a valid calendar day and
// time of day.
std::optional<WallClock> wallClock(const std::string& text, size_t& at, bool seconds)
{
    WallClock clock;
    const std::optional<int> year = digits(text, at, 4);
    if (!year || !literal(text, at, '-'))
        return std::nullopt;
    const std::optional<int> month = digits(text, at, 2);
    if (!month || !literal(text, at, '-'))
        return std::nullopt;
    const std::optional<int> day = digits(text, at, 2);
    if (!day || !literal(text, at, 'T'))
        return std::nullopt;
    const std::optional<int> hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ':'))
        return std::nullopt;
    const std::optional<int> minute = digits(text, at, 2);
    if (!minute)
        return std::nullopt;
    // Without `seconds` the value stays 0, so "2024-05-01T09:30" reads as 09:30:00.
    std::optional<int> second = 0;
    if (seconds && (!literal(text, at, ':') || !(second = digits(text, at, 2))))
        return std::nullopt;
    clock = {*year, *month, *day, *hour, *minute, *second};
    // digits() yields no negative numbers, so only upper limits are needed for the time. A leap
    // second written as 60 is refused, and so is year 0000, which QDate does not have.
    if (!QDate::isValid(clock.year, clock.month, clock.day) || clock.hour > 23 || clock.minute > 59
        || clock.second > 59)
        return std::nullopt;
    return clock;
}

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of year
    // 306; day of era is then 135,080, and 4 * 146,097 + 135,080 - 719,468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::optional<ZeltoDate> moment(const QString& text)
{
    const std::string utf8 = text.toStdString();
    // 20 bytes is the shortest form, whole seconds with "Z". The upper limit also bounds the
    // fraction: at most 14 digits before "Z", or 10 before an offset.
    if (utf8.size() < 20 || utf8.size() > 35)
        return std::nullopt;
    size_t at = 0;
    const std::optional<WallClock> clock = wallClock(utf8, at, true);
    if (!clock)
        return std::nullopt;
    int64_t milliseconds = 0;
    if (literal(utf8, at, '.')) {
        // Digits past the millisecond are read and dropped.
        size_t count = 0;
        while (at < utf8.size() && utf8[at] >= '0' && utf8[at] <= '9') {
            // Only the first three digits count and short fractions are filled up below: ".5"
            // gives 500 and ".1239" gives 123.
            if (count < 3)
                milliseconds = milliseconds * 10 + (utf8[at] - '0');
            ++count;
            ++at;
        }
        // A point with no digit after it is refused.
        if (count == 0)
            return std::nullopt;
        for (; count < 3; ++count)
            milliseconds *= 10;
    }
    int64_t offsetMinutes = 0;
    if (!literal(utf8, at, 'Z')) {
        if (at >= utf8.size() || (utf8[at] != '+' && utf8[at] != '-'))
            return std::nullopt;
        const int sign = utf8[at] == '-' ? -1 : 1;
        ++at;
        const std::optional<int> hours = digits(utf8, at, 2);
        const std::optional<int> minutes = hours ? digits(utf8, at, 2) : std::nullopt;
        if (!minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        // "+0530" gives 330 and "-0600" gives -360. The offset is subtracted below, so 12:00 at
        // -0600 becomes 18:00 UTC.
        offsetMinutes = sign * (*hours * 60 + *minutes);
    }
    // Anything left after the zone makes the whole text invalid.
    if (at != utf8.size())
        return std::nullopt;
    const int64_t seconds = daysFromCivil(clock->year, clock->month, clock->day) * 86'400 + clock->hour * 3'600
                            + clock->minute * 60 + clock->second - offsetMinutes * 60;
    return ZeltoDate::fromDateTime(QDateTime::fromMSecsSinceEpoch(seconds * 1'000 + milliseconds, QTimeZone::utc()));
}

}  // namespace

ZeltoDate date(const QString& text)
{
    if (const std::optional<ZeltoDate> read = moment(text))
        return *read;
    throw ZeltoWindowsBackup::Failure::incompatible(QStringLiteral("Una fecha original no tiene el formato esperado."));
}

// The two forms cannot be confused: a moment needs at least 20 bytes, a wall-clock time has 16 or
// 19.
ZeltoDate userSaleDate(const QString& text)
{
    if (const std::optional<ZeltoDate> read = moment(text))
        return *read;
    const auto refuse = [] {
        return ZeltoWindowsBackup::Failure::incompatible(
            QStringLiteral("La fecha de venta original no tiene el formato esperado."));
    };
    const std::string utf8 = text.toStdString();
    // Every length other than 16 is read with seconds; one that is not 19 then fails in wallClock
    // or at the end-of-text test.
    const bool withSeconds = utf8.size() != 16;
    size_t at = 0;
    const std::optional<WallClock> clock = wallClock(utf8, at, withSeconds);
    if (!clock || at != utf8.size())
        throw refuse();
    const QTimeZone mexicoCity(QByteArrayLiteral("America/Mexico_City"));
    // The zone comes from the time zone data available to Qt. Without it the date is refused, not
    // read in some other zone.
    if (!mexicoCity.isValid())
        throw refuse();
    const QDateTime local(QDate(clock->year, clock->month, clock->day), QTime(clock->hour, clock->minute, clock->second),
                          mexicoCity);
    // Written back in the same zone, a time the clocks skipped lands on
    // another hour and is refused.
    const QDateTime back = local.toTimeZone(mexicoCity);
    if (!local.isValid() || back.date() != QDate(clock->year, clock->month, clock->day)
        || back.time() != QTime(clock->hour, clock->minute, clock->second))
        throw refuse();
    return ZeltoDate::fromDateTime(local);
}

}  // namespace ZeltoWindowsDates
