#include "platform/ZeltoText.h"

#include <memory>

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/ucol.h>

namespace ZeltoText {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// The "es_MX" collation at its first level, where only base letters count.
// Opened once; comparing only reads it, so every thread may share it.
const UCollator* primaryCollator()
{
    static const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> opened(ucol_open("es_MX", &status));
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorClose>();
        ucol_setStrength(opened.get(), UCOL_PRIMARY);
        return opened;
    }();
    return collator.get();
}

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

int compareIgnoringCaseAndAccents(const QString& a, const QString& b)
{
    const UCollator* collator = primaryCollator();
    if (!collator)
        // Without the collation data the folded forms still ignore case and
        // accents, in plain code unit order.
        return folded(a).compare(folded(b));
    static_assert(sizeof(UChar) == sizeof(QChar));
    const UCollationResult result =
        ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.constData()), int32_t(a.size()),
                     reinterpret_cast<const UChar*>(b.constData()), int32_t(b.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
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

QString leadingCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

}  // namespace ZeltoText
