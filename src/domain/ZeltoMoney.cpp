#include "domain/ZeltoMoney.h"

namespace {

// Where a locale's currency form puts the amount: what comes before and
// after it, for a positive amount and a negative one.
struct CurrencyPattern {
    QString positivePrefix;
    QString positiveSuffix;
    // A locale without a negative pattern of its own gets "$-1" from Qt; its
    // convention is the sign in front of the whole amount.
    bool signInFront = false;
    QString negativePrefix;
    QString negativeSuffix;
};

// Qt only formats whole numbers in currency form, so the pattern is taken
// from a placeholder amount of one unit, whose place the exact digits take.
void splitAt(const QString& pattern, const QString& placeholder, QString& prefix, QString& suffix)
{
    const qsizetype at = pattern.lastIndexOf(placeholder);
    if (at < 0) {
        prefix = pattern;
        suffix.clear();
        return;
    }
    prefix = pattern.left(at);
    suffix = pattern.mid(at + placeholder.size());
}

CurrencyPattern patternOf(const QLocale& locale, const QString& symbol)
{
    CurrencyPattern pattern;
    const QString one = locale.toString(qlonglong(1));
    splitAt(locale.toCurrencyString(qlonglong(1), symbol), one, pattern.positivePrefix, pattern.positiveSuffix);
    const QString negativePattern = locale.toCurrencyString(qlonglong(-1), symbol);
    pattern.signInFront = negativePattern.contains(locale.toString(qlonglong(-1)));
    if (pattern.signInFront) {
        pattern.negativePrefix = locale.negativeSign() + pattern.positivePrefix;
        pattern.negativeSuffix = pattern.positiveSuffix;
    } else {
        splitAt(negativePattern, one, pattern.negativePrefix, pattern.negativeSuffix);
    }
    return pattern;
}

QString formatWith(const CurrencyPattern& pattern, const QLocale& locale, int64_t cents)
{
    const bool negative = cents < 0;
    // Through unsigned so INT64_MIN keeps its magnitude.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    const auto fraction = int(magnitude % 100);
    const QChar tens(u'0' + fraction / 10);
    const QChar units(u'0' + fraction % 10);
    return (negative ? pattern.negativePrefix : pattern.positivePrefix) + locale.toString(qulonglong(magnitude / 100))
           + locale.decimalPoint() + tens + units + (negative ? pattern.negativeSuffix : pattern.positiveSuffix);
}

QString formatIn(const QLocale& locale, int64_t cents, const QString& symbol)
{
    return formatWith(patternOf(locale, symbol), locale, cents);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

namespace ZeltoMoney {

const QLocale& locale()
{
    static const QLocale money(QStringLiteral("es_MX"));
    return money;
}

std::optional<int64_t> cents(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype dot = trimmed.indexOf(u'.');
    const qsizetype pesosLength = dot < 0 ? trimmed.size() : dot;
    if (pesosLength < 1 || pesosLength > 9)
        return std::nullopt;
    const qsizetype centsLength = dot < 0 ? 0 : trimmed.size() - dot - 1;
    if (centsLength > 2)
        return std::nullopt;
    int64_t pesos = 0;
    for (qsizetype i = 0; i < pesosLength; ++i) {
        if (!isAsciiDigit(trimmed[i]))
            return std::nullopt;
        pesos = pesos * 10 + (trimmed[i].unicode() - u'0');
    }
    // The cents are read as the typed digits padded on the right: "5" is 50.
    int64_t fraction = 0;
    for (qsizetype i = 0; i < 2; ++i) {
        fraction *= 10;
        if (i < centsLength) {
            const QChar c = trimmed[dot + 1 + i];
            if (!isAsciiDigit(c))
                return std::nullopt;
            fraction += c.unicode() - u'0';
        }
    }
    return pesos * 100 + fraction;
}

QString input(int64_t cents)
{
    const bool negative = cents < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(cents) : uint64_t(cents);
    // Written backwards into one buffer: an export formats every price.
    char16_t text[24];
    char16_t* start = std::end(text);
    uint64_t rest = magnitude;
    *--start = char16_t(u'0' + rest % 10);
    rest /= 10;
    *--start = char16_t(u'0' + rest % 10);
    rest /= 10;
    *--start = u'.';
    do {
        *--start = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative)
        *--start = u'-';
    return QString(reinterpret_cast<const QChar*>(start), std::end(text) - start);
}

QString formatted(int64_t cents)
{
    // Taken once: a catalog formats a price for each of its articles.
    static const CurrencyPattern pattern = patternOf(locale(), locale().currencySymbol(QLocale::CurrencySymbol));
    return formatWith(pattern, locale(), cents);
}

QString formatted(int64_t cents, const std::optional<QString>& currencyCode,
                  const std::optional<QString>& localeIdentifier)
{
    if (!currencyCode)
        return formatted(cents);
    const QString code = currencyCode->toUpper();
    if (code.size() != 3)
        return formatted(cents);
    for (QChar c : code)
        if (c < u'A' || c > u'Z')
            return formatted(cents);
    const QLocale target = localeIdentifier ? QLocale(*localeIdentifier) : locale();
    // The locale's own currency keeps its symbol; any other currency is named
    // by its code, kept apart from the digits by a no-break space as the
    // locale conventions ask for letters next to numbers ("USD 1,234.56").
    if (target.currencySymbol(QLocale::CurrencyIsoCode) == code)
        return formatIn(target, cents, target.currencySymbol(QLocale::CurrencySymbol));
    QString result = formatIn(target, cents, code);
    const qsizetype at = result.indexOf(code);
    const qsizetype after = at + code.size();
    if (after < result.size() && result[after].isDigit())
        result.insert(after, QChar(0x00A0));
    else if (at > 0 && result[at - 1].isDigit())
        result.insert(at, QChar(0x00A0));
    return result;
}

int64_t percentage(int64_t amount, int64_t basisPoints)
{
    return (amount * basisPoints + kBasisPointsPerUnit / 2) / kBasisPointsPerUnit;
}

QString percentText(int64_t basisPoints)
{
    QString text = QString::number(basisPoints / 100);
    if (const int64_t hundredths = basisPoints % 100) {
        QString decimals = QString::number(hundredths).rightJustified(2, u'0');
        if (decimals.endsWith(u'0'))
            decimals.chop(1);
        text += u'.' + decimals;
    }
    return text + u'%';
}

TaxSplit splitIncludedTax(int64_t amount, int64_t rateBasisPoints)
{
    const int64_t divisor = kBasisPointsPerUnit + rateBasisPoints;
    const int64_t net = (amount * kBasisPointsPerUnit + divisor / 2) / divisor;
    return TaxSplit{net, amount - net};
}

}  // namespace ZeltoMoney
