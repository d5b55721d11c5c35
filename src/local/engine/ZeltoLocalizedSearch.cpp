#include "local/engine/ZeltoLocalizedSearch.h"

namespace ZeltoLocalizedSearch {

QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed) {
        // Accents and other combining marks follow their base letter after
        // decomposition; dropping them leaves the bare letter.
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
            || category == QChar::Mark_SpacingCombining)
            continue;
        result.append(c);
    }
    return result.toCaseFolded();
}

bool contains(const QString& text, const QString& query)
{
    if (query.isEmpty())
        return true;
    return folded(text).contains(folded(query));
}

}  // namespace ZeltoLocalizedSearch
