/*
 * Checks and writes the day keys of cash shifts, in zero-padded digits.
 */
#include "connected/cash/ZeltoCashDay.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

bool ZeltoCashDay::isValid(const QString& text)
{
    // \z, unlike $, refuses a trailing newline; QDate then refuses days such as 2023-02-29.
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})\\z"));
    const auto match = pattern.match(text);
    return match.hasMatch()
        && QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid();
}

QString ZeltoCashDay::key(const QDateTime& instant, const QTimeZone& zone)
{
    // The zone decides the day: 02:30 UTC on 2024-03-01 is "2024-02-29" at UTC-5.
    const QDate day = instant.toTimeZone(zone).date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}
