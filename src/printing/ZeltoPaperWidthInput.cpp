/*
 * Converts paper widths between typed text and numbers, strictly on the way in and with surplus
 * zeros removed on the way out.
 */
#include "printing/ZeltoPaperWidthInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "domain/ZeltoMoney.h"

namespace ZeltoPaperWidthInput {

namespace {

// Compares with ASCII digits because QChar::isDigit() also accepts those of other scripts.
// Refusing an empty piece is what rejects "57." and ".5".
bool isDigits(QStringView piece)
{
    return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
}

}  // namespace

std::optional<double> parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Empty pieces are kept so that isDigits() sees them; "1,000.5" gives three pieces and is
    // refused by the count.
    const QStringList pieces = trimmed.split(QRegularExpression(QStringLiteral("[.,]")), Qt::KeepEmptyParts);
    if (pieces.size() < 1 || pieces.size() > 2)
        return std::nullopt;
    for (const QString& piece : pieces)
        if (!isDigits(piece))
            return std::nullopt;
    const QByteArray joined = pieces.join(u'.').toLatin1();
    const double value = std::strtod(joined.constData(), nullptr);
    // A very long row of digits overflows to infinity, which is no width.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString editable(double width)
{
    QString text = QString::number(width, 'g', QLocale::FloatingPointShortest);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QString display(double width)
{
    QLocale locale = ZeltoMoney::locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(width, 'f', 8);
    const QChar point = locale.decimalPoint().front();
    // 80 is written "80.00000000", loses its zeros down to "80." and then the point. Without a
    // point, the loop would turn "80" into "8".
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

}  // namespace ZeltoPaperWidthInput
