#include "connected/session/ZeltoCashWireValue.h"

#include <QTimeZone>

namespace ZeltoCashWireValue {

namespace {

// Reads the text from left to right; every step either takes what it
// expects or leaves the position where it was.
class Cursor {
public:
    explicit Cursor(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    bool take(char16_t expected)
    {
        if (atEnd() || m_text[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    bool isDigit() const { return !atEnd() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9'; }

    // Exactly `count` ASCII digits.
    bool digits(int count, int& value)
    {
        if (m_text.size() - m_at < count)
            return false;
        int read = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            read = read * 10 + (c - u'0');
        }
        m_at += count;
        value = read;
        return true;
    }

    // One or more ASCII digits, of which the first three count as
    // milliseconds ("5" is 500).
    bool fraction(int& milliseconds)
    {
        if (!isDigit())
            return false;
        milliseconds = 0;
        for (int place = 100; isDigit(); place /= 10, ++m_at)
            milliseconds += (m_text[m_at].unicode() - u'0') * place;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

}  // namespace

std::optional<QDateTime> date(QStringView text)
{
    // A line break may close the text, as a regular expression's "$" allows.
    Cursor cursor(text.endsWith(u'\n') ? text.chopped(1) : text);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!(cursor.digits(4, year) && cursor.take(u'-') && cursor.digits(2, month) && cursor.take(u'-')
          && cursor.digits(2, day) && cursor.take(u'T') && cursor.digits(2, hour) && cursor.take(u':')
          && cursor.digits(2, minute) && cursor.take(u':') && cursor.digits(2, second)))
        return std::nullopt;
    int milliseconds = 0;
    if (cursor.take(u'.') && !cursor.fraction(milliseconds))
        return std::nullopt;
    int offsetSeconds = 0;
    if (!cursor.take(u'Z')) {
        const bool ahead = cursor.take(u'+');
        if (ahead || cursor.take(u'-')) {
            int hours = 0;
            int minutes = 0;
            if (!cursor.digits(2, hours))
                return std::nullopt;
            cursor.take(u':');
            if (!cursor.digits(2, minutes))
                return std::nullopt;
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            offsetSeconds = (hours * 3600 + minutes * 60) * (ahead ? 1 : -1);
        }
    }
    if (!cursor.atEnd())
        return std::nullopt;
    const QDate calendarDay(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (!calendarDay.isValid() || !time.isValid())
        return std::nullopt;
    // Nearly every service date is in UTC, which needs no time zone.
    if (offsetSeconds == 0)
        return QDateTime(calendarDay, time, Qt::UTC);
    const QDateTime moment(calendarDay, time, QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

}  // namespace ZeltoCashWireValue
