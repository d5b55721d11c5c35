#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"

// The articles of one full catalog read, keyed once for every rule by which
// a scanned code names an article, so that a scan is a few hash look-ups
// instead of eight walks over the whole list. It answers exactly what
// ZeltoConnectedCatalogClient::resolveScan answers over the same list, in the
// same order of rules, ambiguities included. A plain value: nothing here
// reads the service or knows how old its articles are.
//
// An index may also be made of the codes alone (an earlier read's, kept on
// disk): it says which article a code named then, by its document id, and
// holds no article.
class ZeltoConnectedScanIndex {
public:
    // The codes of one article that the rules compare, and its document id.
    struct Keys {
        QString id;
        std::optional<QString> barcode;
        QString sku;
        std::optional<QString> tenantProductID;
        std::optional<QString> legacyNumericGTIN;

        bool operator==(const Keys&) const = default;
    };

    // The rule that found an article, 1 to 8, in the order they are tried;
    // the article itself only in an index made of articles.
    struct Match {
        const ZeltoConnectedProduct* product = nullptr;
        QString id;
        int step = 0;
    };

    // The codes a scanned text is tried as: the text trimmed, and the same
    // without a scanner's symbology prefix ("]", a letter, a digit) when
    // that leaves something different and not empty.
    struct Candidates {
        QString trimmed;
        std::optional<QString> stripped;
    };

    ZeltoConnectedScanIndex() = default;
    explicit ZeltoConnectedScanIndex(std::vector<ZeltoConnectedProduct> products);
    // Of codes alone, one entry an article: no two entries are the same
    // article, so a code two of them carry is ambiguous.
    explicit ZeltoConnectedScanIndex(std::vector<Keys> keys);

    // The article the code names and the rule that found it, or none; throws
    // ZeltoConnectedCatalogError::ambiguousScan when the first rule that
    // finds something finds two different articles.
    std::optional<Match> find(const QString& code) const;
    const std::vector<ZeltoConnectedProduct>& products() const { return m_products; }
    // Every article's codes, in the order the index was made of them.
    std::vector<Keys> keys() const;
    static Keys keysOf(const ZeltoConnectedProduct& product);

    // The forms both the index and the walk of resolveScan compare.
    static Candidates candidates(const QString& code);
    // Lower case under canonical equivalence: SKUs ignoring case only.
    static QString caseless(const QString& text);
    // Case- and accent-blind, punctuation and blanks left out: "AB-12 ñ" and
    // "ab12n" have the same form.
    static QString normalizedIdentifier(const QString& text);
    static QString withoutLeadingZeros(const QString& text);
    // 6 to 160 ASCII digits without their leading zeros; none otherwise.
    static std::optional<QString> numericKey(const QString& candidate);

private:
    // The first article in catalog order with a key, and whether a later
    // one with the same key is a different article.
    struct Entry {
        uint32_t first = 0;
        bool ambiguous = false;
    };
    void reserve(size_t articles);
    void addKeys(const Keys& keys, uint32_t index);
    template <typename Key>
    void add(QHash<Key, Entry>& map, const Key& key, uint32_t index);
    template <typename Key>
    std::optional<Match> look(const QHash<Key, Entry>& map, const Key& key, int step) const;

    // The articles, or else their codes alone.
    std::vector<ZeltoConnectedProduct> m_products;
    std::vector<Keys> m_keys;
    // UTF-8 bytes of the barcode: compared byte for byte.
    QHash<QByteArray, Entry> m_barcodes;
    QHash<QString, Entry> m_skus;
    // Normalised SKU and company key, an article once even when both match.
    QHash<QString, Entry> m_identifiers;
    QHash<QString, Entry> m_gtins;
};
