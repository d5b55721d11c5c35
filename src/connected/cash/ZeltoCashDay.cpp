#include "connected/cash/ZeltoCashDay.h"

#include <QDate>
#include <QRegularExpression>

bool ZeltoCashDay::isValid(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})\\z"));
    const auto match = pattern.match(text);
    return match.hasMatch()
        && QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid();
}
