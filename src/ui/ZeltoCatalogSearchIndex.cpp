#include "ui/ZeltoCatalogSearchIndex.h"

#include <algorithm>

#include <QHash>
#include <QStringMatcher>

#include "platform/ZeltoText.h"

void ZeltoCatalogSearchIndex::update(std::vector<Key> keys)
{
    std::vector<QString> ids;
    std::vector<QString> texts;
    ids.reserve(keys.size());
    texts.reserve(keys.size());
    QString folded;
    folded.reserve(m_folded.size());
    std::vector<qsizetype> starts;
    starts.reserve(keys.size() + 1);
    starts.push_back(0);

    // Found by position while the catalog keeps its order, by id otherwise.
    QHash<QString, size_t> oldPositions;
    auto previous = [&](size_t position, const Key& key) -> std::optional<size_t> {
        if (position < m_ids.size() && m_ids[position] == key.id)
            return position;
        if (oldPositions.isEmpty())
            for (size_t old = 0; old < m_ids.size(); ++old)
                oldPositions.insert(m_ids[old], old);
        const auto found = oldPositions.constFind(key.id);
        if (found == oldPositions.cend())
            return std::nullopt;
        return *found;
    };

    for (size_t position = 0; position < keys.size(); ++position) {
        Key& key = keys[position];
        const std::optional<size_t> old = previous(position, key);
        if (old && m_texts[*old] == key.texts)
            folded.append(QStringView(m_folded).sliced(m_starts[*old], m_starts[*old + 1] - m_starts[*old]));
        else
            folded.append(ZeltoText::folded(key.texts)).append(QChar(kSeparator));
        starts.push_back(folded.size());
        ids.push_back(std::move(key.id));
        texts.push_back(std::move(key.texts));
    }
    m_ids = std::move(ids);
    m_texts = std::move(texts);
    m_folded = std::move(folded);
    m_starts = std::move(starts);
}

std::vector<uint32_t> ZeltoCatalogSearchIndex::matches(const QString& query,
                                                       const std::function<bool(uint32_t)>& accept) const
{
    std::vector<uint32_t> found;
    const QString needle = ZeltoText::folded(query);
    if (needle.isEmpty()) {
        for (uint32_t position = 0; position < uint32_t(m_ids.size()); ++position)
            if (!accept || accept(position))
                found.push_back(position);
        return found;
    }
    if (needle.contains(QChar(kSeparator)))
        return found;

    const QStringView haystack(m_folded);
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    auto next = [&](qsizetype from) {
        return needle.size() == 1 ? haystack.indexOf(needle.front(), from) : matcher.indexIn(haystack, from);
    };
    auto startsEnd = m_starts.cend() - 1;
    auto cursor = m_starts.cbegin();
    for (qsizetype hit = next(0); hit >= 0;) {
        // The article holding the hit: the last one starting at or before it.
        cursor = std::upper_bound(cursor, startsEnd, hit) - 1;
        const auto position = uint32_t(cursor - m_starts.cbegin());
        if (!accept || accept(position))
            found.push_back(position);
        ++cursor;
        if (cursor == startsEnd)
            break;
        hit = next(*cursor);
    }
    return found;
}
