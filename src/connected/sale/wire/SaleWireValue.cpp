/*
 * Answers yes or no for identifiers and quote hashes, judging the text exactly as given, with no
 * trimming or change of case.
 */
#include "connected/sale/wire/SaleWireValue.h"

#include <algorithm>

#include <QList>

namespace SaleWireValue {

bool isIdentifier(const QString& text, qsizetype minimum, qsizetype maximum)
{
    // The limits count bytes, not characters: "ñ" uses two of them.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < minimum || bytes > maximum)
        return false;
    // Surrogate halves are not controls: only whole-character categories count.
    for (const uint code : text.toUcs4()) {
        if (QChar::isSpace(code) || QChar::category(code) == QChar::Other_Control)
            return false;
    }
    return true;
}

bool isQuoteHash(const QString& text)
{
    // Upper-case digits fail, so equal hashes have one spelling.
    return text.size() == 64
        && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

}  // namespace SaleWireValue
