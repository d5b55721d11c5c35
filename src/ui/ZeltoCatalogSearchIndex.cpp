#include "ui/ZeltoCatalogSearchIndex.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QHash>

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

// Where `letter` is in `text`, at or after `from`; -1 when nowhere. Eight
// characters are compared at a time, without a call per search: a
// one-letter query stops in nearly every article.
qsizetype findLetter(QStringView text, qsizetype from, char16_t letter)
{
    const char16_t* characters = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i letters = _mm_set1_epi16(short(letter));
    for (; at + 8 <= size; at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + at));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(here, letters));
        if (mask != 0)
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; at < size; ++at)
        if (characters[at] == letter)
            return at;
    return -1;
}

// Where `first` followed by `second` begins in `text`, at or after `from`;
// -1 when nowhere. Eight characters are compared at a time.
qsizetype findPair(QStringView text, qsizetype from, char16_t first, char16_t second)
{
    const char16_t* characters = text.utf16();
    // The last place a pair can begin.
    const qsizetype last = text.size() - 2;
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i seconds = _mm_set1_epi16(short(second));
    for (; at + 8 <= last + 1; at += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + at));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + at + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(here, firsts), _mm_cmpeq_epi16(after, seconds)));
        if (mask != 0)
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; at <= last; ++at)
        if (characters[at] == first && characters[at + 1] == second)
            return at;
    return -1;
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
    // A one-letter query is found by a scan for that letter; a longer one by
    // a scan for its first two letters side by side, which few places pass
    // (a scan for the first letter alone stopped at every "c" of the
    // catalog), the rest compared where they do.
    const QStringView rest = QStringView(needle).sliced(std::min<qsizetype>(2, needle.size()));
    auto next = [&](qsizetype from) -> qsizetype {
        if (needle.size() == 1)
            return findLetter(haystack, from, needle[0].unicode());
        for (qsizetype at = findPair(haystack, from, needle[0].unicode(), needle[1].unicode()); at >= 0;
             at = findPair(haystack, at + 1, needle[0].unicode(), needle[1].unicode()))
            if (haystack.sliced(at + 2).startsWith(rest))
                return at;
        return -1;
    };
    const size_t count = m_keys.size();
    size_t article = 0;
    for (qsizetype hit = next(0); hit >= 0;) {
        // The article holding the hit: hits come in order, so this walk
        // passes each article once, however far apart the hits are.
        while (m_starts[article + 1] <= hit)
            ++article;
        if (!accept || accept(uint32_t(article)))
            found.push_back(uint32_t(article));
        if (++article == count)
            break;
        hit = next(m_starts[article]);
    }
    return found;
}
