#include "platform/ZeltoText.h"

#include <QTextBoundaryFinder>

namespace ZeltoText {

namespace {

QString foldedRun(QStringView run)
{
    const QString decomposed = run.toString().normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    // By code point, so that a mark outside the Basic Multilingual Plane
    // goes as well.
    for (const char32_t codePoint : decomposed.toUcs4()) {
        if (QChar::category(codePoint) == QChar::Mark_NonSpacing)
            continue;
        result.append(QChar::fromUcs4(codePoint));
    }
    return result.toCaseFolded();
}

}  // namespace

QString folded(const QString& text)
{
    // A catalog folds every name it holds, and most of a name is ASCII: an
    // ASCII character neither decomposes nor reorders the marks around it,
    // so only the runs of other characters take the full treatment, with
    // the same result as folding the whole text that way.
    QString result;
    result.reserve(text.size());
    const QChar* characters = text.constData();
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length;) {
        const char16_t unit = characters[at].unicode();
        if (unit < 0x80) {
            result.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit));
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        while (end < length && characters[end].unicode() >= 0x80)
            ++end;
        result.append(foldedRun(QStringView(characters + at, end - at)));
        at = end;
    }
    return result;
}

bool contains(const QString& text, const QString& query)
{
    if (query.isEmpty())
        return true;
    return folded(text).contains(folded(query));
}

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

}  // namespace ZeltoText
