#include "connected/session/ZeltoCashWireValue.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace ZeltoCashWireValue {

std::optional<QDateTime> date(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|([+-])(\d{2}):?(\d{2}))?$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    int milliseconds = 0;
    if (match.hasCaptured(7))
        milliseconds = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == u'-' ? -1 : 1);
    }
    const QDateTime moment(day, time, QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

}  // namespace ZeltoCashWireValue
