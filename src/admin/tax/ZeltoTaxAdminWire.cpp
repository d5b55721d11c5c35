#include "admin/tax/ZeltoTaxAdminWire.h"

#include <algorithm>

#include <QRegularExpression>
#include <QTimeZone>

#include "admin/tax/ZeltoTaxAdminFailure.h"

namespace ZeltoTaxAdminWire {

namespace {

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
    qsizetype index = 19;
    int milliseconds = 0;
    if (fraction) {
        if (!at(text, index, '.'))
            return std::nullopt;
        ++index;
        const qsizetype start = index;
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
    if (!calendarDay.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment = QDateTime(calendarDay, time, QTimeZone::utc()).addSecs(-offsetSeconds);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

const QRegularExpression& percentagePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,6})?$"));
    return pattern;
}

constexpr int kMaxCodes = 250;
constexpr qsizetype kMaxIDBytes = 200;

}  // namespace

std::optional<QDateTime> date(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (auto withFraction = parse(text, true))
        return withFraction;
    return parse(text, false);
}

JsonValue dateValue(const std::optional<QDateTime>& date)
{
    if (!date)
        return JsonValue();
    return JsonValue(date->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
}

ZeltoDecimal fraction(const QString& typed)
{
    const ZeltoTaxAdminFailure refused(QStringLiteral("Escribe una tasa de 0% a 100% con hasta seis decimales."));
    QString text = typed.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!percentagePattern().match(text).hasMatch())
        throw refused;
    const std::optional<ZeltoDecimal> percent = ZeltoDecimal::parse(text.toStdString());
    static const ZeltoDecimal hundred = *ZeltoDecimal::parse("100");
    if (!percent || *percent > hundred)
        throw refused;
    const std::optional<ZeltoDecimal> result = percent->shifted(-2);
    if (!result)
        throw refused;
    return *result;
}

QString percentText(const ZeltoDecimal& fraction)
{
    const std::optional<ZeltoDecimal> percent = fraction.shifted(2);
    return QString::fromStdString(percent ? percent->toString() : fraction.toString());
}

QStringList codes(const QString& text, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    QStringList result;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString code = piece.trimmed().toUpper();
        if (!code.isEmpty() && !result.contains(code))
            result.append(code);
    }
    const bool fits = result.size() <= kMaxCodes &&
                      std::all_of(result.cbegin(), result.cend(),
                                  [&](const QString& code) { return expression.match(code).hasMatch(); });
    if (!fits)
        throw ZeltoTaxAdminFailure(QStringLiteral("Usa códigos de país como MX y de estado como MX-NLE."));
    std::sort(result.begin(), result.end());
    return result;
}

bool validID(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxIDBytes)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                             u == '_';
        if (!allowed)
            return false;
    }
    return true;
}

QString requireText(const QString& text, const QString& label, int limit)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && trimmed.size() <= limit)
        return trimmed;
    throw ZeltoTaxAdminFailure(
        QStringLiteral("Revisa %1. El máximo es %2 caracteres.").arg(label, QString::number(limit)));
}

QByteArray encode(const JsonValue& object)
{
    JsonWriteOptions options;
    options.sortedKeys = true;
    return writeJsonBytes(object, options);
}

JsonValue object(const QByteArray& data)
{
    JsonValue value = parseJson(data);
    if (!value.isObject())
        throw ZeltoTaxAdminFailure(QStringLiteral("El formato recibido de Quembino no es válido."));
    return value;
}

}  // namespace ZeltoTaxAdminWire
