/*
 * Turns a date and time in strict ISO 8601 form into a UTC instant. Fixed positions are read up to
 * the seconds, then an index moves over the fraction and the offset and must end exactly at the
 * end of the text.
 */
#include "admin/tax/ZeltoTaxAdminWire.h"

#include <QTimeZone>

namespace ZeltoTaxAdminWire {

namespace {

// Takes ASCII digits only. On failure value may hold a partial number, so it is to be used only
// after true.
bool digits(const QString& text, qsizetype from, qsizetype count, int& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

bool at(const QString& text, qsizetype index, char expected)
{
    return index < text.size() && text[index] == QLatin1Char(expected);
}

// One pass of the strict extended form; `fraction` says whether the
// seconds must carry a fraction or must not.
std::optional<QDateTime> parse(const QString& text, bool fraction)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || !at(text, 4, '-') || !digits(text, 5, 2, month) || !at(text, 7, '-') ||
        !digits(text, 8, 2, day) || !at(text, 10, 'T') || !digits(text, 11, 2, hour) || !at(text, 13, ':') ||
        !digits(text, 14, 2, minute) || !at(text, 16, ':') || !digits(text, 17, 2, second))
        return std::nullopt;
    // "2024-05-01T10:20:30" fills positions 0 to 18, so the fraction or the offset starts at 19.
    qsizetype index = 19;
    int milliseconds = 0;
    if (fraction) {
        if (!at(text, index, '.'))
            return std::nullopt;
        ++index;
        const qsizetype start = index;
        // The weight falls from 100 to 10, 1 and then 0: ".5" gives 500 and ".1239" gives 123.
        int scale = 100;
        while (index < text.size() && text[index] >= QLatin1Char('0') && text[index] <= QLatin1Char('9')) {
            // Instants are kept to the millisecond; further digits are read and dropped.
            milliseconds += (text[index].unicode() - '0') * scale;
            scale /= 10;
            ++index;
        }
        if (index == start)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (at(text, index, 'Z')) {
        ++index;
    } else if (at(text, index, '+') || at(text, index, '-')) {
        const int sign = text[index] == QLatin1Char('-') ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!digits(text, index + 1, 2, hours))
            return std::nullopt;
        qsizetype next = index + 3;
        // The colon is optional, so "+05:30" and "+0530" both give 19800 seconds.
        if (at(text, next, ':'))
            ++next;
        if (!digits(text, next, 2, minutes) || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        index = next + 2;
    } else {
        return std::nullopt;
    }
    if (index != text.size())
        return std::nullopt;
    const QDate calendarDay(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    // Digits alone do not make a date: 30 February, hour 24 and second 60 are refused here.
    if (!calendarDay.isValid() || !time.isValid())
        return std::nullopt;
    // The offset is taken away to reach UTC: 10:00 at -06:00 has -21600 seconds and becomes 16:00.
    const QDateTime moment = QDateTime(calendarDay, time, QTimeZone::utc()).addSecs(-offsetSeconds);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

}  // namespace

std::optional<QDateTime> date(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // At most one pass can succeed: the first demands a '.' after the seconds, where the second
    // accepts only 'Z' or a sign.
    if (auto withFraction = parse(text, true))
        return withFraction;
    return parse(text, false);
}

}  // namespace ZeltoTaxAdminWire
