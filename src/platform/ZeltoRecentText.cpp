/*
 * Converts UTF-8 to QString through a ring of eight recent texts, a miss overwriting the oldest.
 */
#include "platform/ZeltoRecentText.h"

#include <algorithm>

namespace {

QString fromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

QString ZeltoRecentText::text(std::string_view utf8)
{
    // At 33 misses the quarter is 8: 7 hits end lookups for good, since neither counter moves
    // again.
    if (m_misses > kPatience && m_hits < m_misses / 4)
        return fromUtf8(utf8);
    for (size_t i = 0; i < m_filled; ++i) {
        if (m_seen[i].utf8 == utf8) {
            ++m_hits;
            return m_seen[i].text;
        }
    }
    ++m_misses;
    QString made = fromUtf8(utf8);
    m_seen[m_next] = {utf8, made};
    m_next = (m_next + 1) % m_seen.size();
    m_filled = std::max(m_filled, m_next == 0 ? m_seen.size() : m_next);
    return made;
}
