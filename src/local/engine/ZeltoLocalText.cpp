/*
 * Trims typed text, scans it for characters that do not show, and makes identifiers. Both scans
 * stop at the first hit and find nothing in an empty text.
 */
#include "local/engine/ZeltoLocalText.h"

#include <QList>
#include <QUuid>

namespace ZeltoLocalText {

namespace {

bool isControlOrFormat(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isLineBreak(char32_t codePoint)
{
    // U+2028 and U+2029 have categories of their own, so the control and format test alone would
    // miss them.
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028
           || codePoint == 0x2029;
}

}  // namespace

QString trimmed(const QString& text)
{
    // QChar::isSpace is Unicode's White_Space: separators, tab, line breaks
    // and U+0085, exactly what the inputs strip.
    return text.trimmed();
}

bool hasControlCharacter(const QString& text)
{
    // Decoding joins surrogate pairs first, so a format character beyond U+FFFF is classified as
    // itself.
    for (const char32_t codePoint : QStringView(text).toUcs4())
        if (isControlOrFormat(codePoint))
            return true;
    return false;
}

bool hasLineBreakOrControl(const QString& text)
{
    for (const char32_t codePoint : QStringView(text).toUcs4())
        if (isLineBreak(codePoint) || isControlOrFormat(codePoint))
            return true;
    return false;
}

QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace ZeltoLocalText
