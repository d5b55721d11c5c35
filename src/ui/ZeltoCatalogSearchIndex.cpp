#include "ui/ZeltoCatalogSearchIndex.h"

#include <algorithm>

#include <QHash>
#include <QStringMatcher>

#include "platform/ZeltoText.h"

namespace {

bool sameTexts(const ZeltoCatalogSearchIndex::Key& a, const ZeltoCatalogSearchIndex::Key& b)
{
    return a.name == b.name && a.sku == b.sku && a.barcode == b.barcode;
}

// An article's searched texts as the index keeps them, its separator last.
QString foldedKey(const ZeltoCatalogSearchIndex::Key& key)
{
    const QChar separator(ZeltoCatalogSearchIndex::kSeparator);
    return ZeltoText::folded(key.name + separator + key.sku + separator + key.barcode).append(separator);
}

void shift(std::vector<qsizetype>& starts, size_t from, qsizetype by)
{
    for (auto at = starts.begin() + qsizetype(from); at != starts.end(); ++at)
        *at += by;
}

}  // namespace

void ZeltoCatalogSearchIndex::update(std::vector<Key> keys)
{
    QString folded;
    folded.reserve(m_folded.size());
    std::vector<qsizetype> starts;
    starts.reserve(keys.size() + 1);
    starts.push_back(0);

    // Found by position while the catalog keeps its order, by id otherwise.
    QHash<QString, size_t> oldPositions;
    auto previous = [&](size_t position, const Key& key) -> std::optional<size_t> {
        if (position < m_keys.size() && m_keys[position].id == key.id)
            return position;
        if (oldPositions.isEmpty())
            for (size_t old = 0; old < m_keys.size(); ++old)
                oldPositions.insert(m_keys[old].id, old);
        const auto found = oldPositions.constFind(key.id);
        if (found == oldPositions.cend())
            return std::nullopt;
        return *found;
    };

    for (size_t position = 0; position < keys.size(); ++position) {
        const Key& key = keys[position];
        const std::optional<size_t> old = previous(position, key);
        if (old && sameTexts(m_keys[*old], key))
            folded.append(QStringView(m_folded).sliced(m_starts[*old], m_starts[*old + 1] - m_starts[*old]));
        else
            folded.append(foldedKey(key));
        starts.push_back(folded.size());
    }
    m_keys = std::move(keys);
    m_folded = std::move(folded);
    m_starts = std::move(starts);
}

void ZeltoCatalogSearchIndex::replace(uint32_t position, Key key)
{
    const qsizetype start = m_starts[position];
    const qsizetype length = m_starts[position + 1] - start;
    const QString text = foldedKey(key);
    m_folded.replace(start, length, text);
    shift(m_starts, position + 1, text.size() - length);
    m_keys[position] = std::move(key);
}

void ZeltoCatalogSearchIndex::insert(uint32_t position, Key key)
{
    const qsizetype start = m_starts[position];
    const QString text = foldedKey(key);
    m_folded.insert(start, text);
    m_starts.insert(m_starts.begin() + position, start);
    shift(m_starts, position + 1, text.size());
    m_keys.insert(m_keys.begin() + position, std::move(key));
}

void ZeltoCatalogSearchIndex::erase(uint32_t position)
{
    const qsizetype start = m_starts[position];
    const qsizetype length = m_starts[position + 1] - start;
    m_folded.remove(start, length);
    m_starts.erase(m_starts.begin() + position);
    shift(m_starts, position, -length);
    m_keys.erase(m_keys.begin() + position);
}

std::vector<uint32_t> ZeltoCatalogSearchIndex::matches(const QString& query,
                                                       const std::function<bool(uint32_t)>& accept) const
{
    std::vector<uint32_t> found;
    const QString needle = ZeltoText::folded(query);
    if (needle.isEmpty()) {
        for (uint32_t position = 0; position < uint32_t(m_keys.size()); ++position)
            if (!accept || accept(position))
                found.push_back(position);
        return found;
    }
    if (needle.contains(QChar(kSeparator)))
        return found;

    const QStringView haystack(m_folded);
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    // A short query is found fastest by looking for its first letter (a
    // vectorised scan) and comparing the rest where it appears.
    constexpr qsizetype kShortQuery = 4;
    const QChar first = needle.front();
    const QStringView rest = QStringView(needle).sliced(1);
    auto next = [&](qsizetype from) -> qsizetype {
        if (needle.size() > kShortQuery)
            return matcher.indexIn(haystack, from);
        for (qsizetype at = haystack.indexOf(first, from); at >= 0; at = haystack.indexOf(first, at + 1))
            if (haystack.sliced(at + 1).startsWith(rest))
                return at;
        return -1;
    };
    auto startsEnd = m_starts.cend() - 1;
    auto cursor = m_starts.cbegin();
    for (qsizetype hit = next(0); hit >= 0;) {
        // The article holding the hit: the last one starting at or before it,
        // searched for by doubling steps, as hits are often close together.
        ptrdiff_t step = 1;
        while (step < startsEnd - cursor && cursor[step] <= hit)
            step *= 2;
        cursor = std::upper_bound(cursor + step / 2, cursor + std::min(step, startsEnd - cursor), hit) - 1;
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
