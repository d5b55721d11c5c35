#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <QString>

// The last texts made for one field of a list read from a document. Lists
// repeat many of their texts from row to row (a series, a customer, the
// name of a dish), and a shared string costs no allocation. A field whose
// texts hardly ever repeat (ids, UUIDs, dates) stops being looked up once
// that is clear.
class ZeltoRecentText {
public:
    // The text of `utf8`, shared with an earlier one of the same bytes when
    // it is among the last few. The bytes of the earlier texts must outlive
    // this object (they point into the reader's text).
    QString text(std::string_view utf8);

private:
    static constexpr size_t kPatience = 32;
    struct Seen {
        std::string_view utf8;
        QString text;
    };
    std::array<Seen, 8> m_seen;
    size_t m_next = 0;
    size_t m_filled = 0;
    size_t m_hits = 0;
    size_t m_misses = 0;
};
