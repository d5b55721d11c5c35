#include "platform/ZeltoText.h"

#include <QTextBoundaryFinder>

namespace ZeltoText {

QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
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
