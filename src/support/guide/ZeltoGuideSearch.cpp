/*
 * Filters the guide's catalogue by mode and typed query. The query is folded and cut into terms,
 * and each available lesson's joined text is folded the same way before the terms are looked up in
 * it. Chapters are rebuilt with just their matching lessons, so the catalogue itself is not
 * changed.
 */
#include "support/guide/ZeltoGuideSearch.h"

#include <QStringList>

#include "platform/ZeltoText.h"
#include "support/guide/ZeltoGuideCatalog.h"

namespace {

QStringList terms(const QString& query)
{
    const QString folded = ZeltoText::folded(query);
    QStringList found;
    qsizetype start = -1;
    // Runs one past the last character so that a term ending the query is closed too. With "ab
    // cd", i = 2 closes "ab", i = 3 finds no open term, and i = 6, the size, closes "cd".
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool boundary = i == folded.size() || folded.at(i).isSpace();
        if (boundary && start >= 0) {
            found.append(folded.mid(start, i - start));
            start = -1;
        } else if (!boundary && start < 0) {
            start = i;
        }
    }
    return found;
}

// Built for every call on purpose: the fields are joined with single spaces,
// and a term never holds one, so no term matches across two fields.
QString searchText(const ZeltoGuideChapter& chapter, const ZeltoGuideLesson& lesson)
{
    QStringList parts{chapter.title, lesson.title, lesson.summary};
    parts += lesson.keywords;
    parts += lesson.steps;
    return ZeltoText::folded(parts.join(QLatin1Char(' ')));
}

}  // namespace

namespace ZeltoGuideSearch {

std::vector<ZeltoGuideChapter> chapters(ZeltoGuideMode mode, const QString& query)
{
    const QStringList wanted = terms(query);
    std::vector<ZeltoGuideChapter> result;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters()) {
        ZeltoGuideChapter kept{chapter.id, chapter.title, chapter.symbol, {}};
        for (const ZeltoGuideLesson& lesson : chapter.lessons) {
            if (!lesson.isAvailable(mode))
                continue;
            bool matches = true;
            if (!wanted.isEmpty()) {
                const QString text = searchText(chapter, lesson);
                for (const QString& term : wanted)
                    if (!text.contains(term)) {
                        // One missing term is enough to drop the lesson.
                        matches = false;
                        break;
                    }
            }
            if (matches)
                kept.lessons.push_back(lesson);
        }
        if (!kept.lessons.empty())
            result.push_back(std::move(kept));
    }
    return result;
}

}  // namespace ZeltoGuideSearch
