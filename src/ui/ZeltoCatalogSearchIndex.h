#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

// Searching a catalog while the person types: each article's searched texts
// are folded (case and accents ignored) once, when the article changes, and
// kept end to end in one text, so a keystroke is one pass over it.
class ZeltoCatalogSearchIndex {
public:
    // Separates the searched texts of one article; no query matches across it.
    static constexpr char16_t kSeparator = u'\n';

    // The searched texts of one article; an empty one matches nothing.
    struct Key {
        QString id;
        QString name;
        QString sku;
        QString barcode;
    };

    // Replaces the articles, in order. An article whose id and texts are
    // those of one already indexed keeps its folded form.
    void update(std::vector<Key> keys);

    // One article's texts replaced, one article put before `position`, one
    // taken away: the others keep their folded forms, moved along.
    void replace(uint32_t position, Key key);
    void insert(uint32_t position, Key key);
    void erase(uint32_t position);

    qsizetype size() const { return qsizetype(m_keys.size()); }

    // The positions of the articles whose folded texts contain the folded
    // `query`, in order, among those `accept` lets through (every one without
    // it). An empty query matches every accepted article.
    std::vector<uint32_t> matches(const QString& query, const std::function<bool(uint32_t)>& accept = {}) const;

private:
    std::vector<Key> m_keys;
    // Every folded key followed by kSeparator, and where each one starts
    // (with the end of the last as a final entry).
    QString m_folded;
    std::vector<qsizetype> m_starts{0};
};
