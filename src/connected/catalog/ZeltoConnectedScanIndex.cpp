/*
 * Answers a scanned code from four hash maps: barcodes, caseless SKUs, normalized identifiers and
 * numeric codes. The constructors pass each article's codes through addKeys, which stores its
 * position under every form; find derives the same forms from the scan and tries the maps in a
 * fixed order until one answers. Key building and look-up must therefore change a text in the same
 * way, or entries become unreachable. An empty m_products means that the index holds codes alone,
 * which changes how duplicates are judged and what a match carries.
 */
#include "connected/catalog/ZeltoConnectedScanIndex.h"

#include <algorithm>

#include <QRegularExpression>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "platform/ZeltoText.h"

ZeltoConnectedScanIndex::ZeltoConnectedScanIndex(std::vector<ZeltoConnectedProduct> products)
    : m_products(std::move(products))
{
    reserve(m_products.size());
    // Rising positions make Entry::first the earliest article with a key. The articles must
    // already be in m_products, because add compares them there.
    for (uint32_t i = 0; i < uint32_t(m_products.size()); ++i)
        addKeys(keysOf(m_products[i]), i);
}

ZeltoConnectedScanIndex::ZeltoConnectedScanIndex(std::vector<Keys> keys) : m_keys(std::move(keys))
{
    reserve(m_keys.size());
    for (uint32_t i = 0; i < uint32_t(m_keys.size()); ++i)
        addKeys(m_keys[i], i);
}

void ZeltoConnectedScanIndex::reserve(size_t articles)
{
    const auto count = qsizetype(articles);
    m_barcodes.reserve(count);
    m_skus.reserve(count);
    // An article can add two identifiers, so this map may still grow beyond the reserved room.
    m_identifiers.reserve(count);
    m_gtins.reserve(count);
}

ZeltoConnectedScanIndex::Keys ZeltoConnectedScanIndex::keysOf(const ZeltoConnectedProduct& product)
{
    // The values fill Keys by position, so their order must follow its members; several share a
    // type, and a swap would still compile.
    return {product.id(), product.barcode, product.sku, product.tenantProductID, product.legacyNumericGTIN};
}

std::vector<ZeltoConnectedScanIndex::Keys> ZeltoConnectedScanIndex::keys() const
{
    if (m_products.empty())
        return m_keys;
    std::vector<Keys> all;
    all.reserve(m_products.size());
    for (const ZeltoConnectedProduct& product : m_products)
        all.push_back(keysOf(product));
    return all;
}

void ZeltoConnectedScanIndex::addKeys(const Keys& keys, uint32_t index)
{
    if (keys.barcode)
        add(m_barcodes, keys.barcode->toUtf8(), index);
    add(m_skus, caseless(keys.sku.trimmed()), index);
    // A candidate whose form is empty finds nothing, so an empty key is
    // never asked for.
    const QString sku = normalizedIdentifier(keys.sku);
    const QString companyKey = normalizedIdentifier(keys.tenantProductID.value_or(QString()));
    if (!sku.isEmpty())
        add(m_identifiers, sku, index);
    // Adding the same form twice for one article would make it ambiguous with itself in an index
    // of codes alone. SKU "AB-1" and company key "ab1" both give "ab1", which is stored once.
    if (!companyKey.isEmpty() && companyKey != sku)
        add(m_identifiers, companyKey, index);
    if (keys.legacyNumericGTIN)
        add(m_gtins, withoutLeadingZeros(*keys.legacyNumericGTIN), index);
}

template <typename Key>
void ZeltoConnectedScanIndex::add(QHash<Key, Entry>& map, const Key& key, uint32_t index)
{
    // The first position is kept and later ones can only set the flag. Equal articles listed twice
    // stay unambiguous, but with codes alone any repeated key is ambiguous. If different articles
    // 0 and 3 share a key, its entry becomes {0, true}.
    const auto at = map.find(key);
    if (at == map.end())
        map.insert(key, Entry{index, false});
    else if (!at->ambiguous && (m_products.empty() || !(m_products[at->first] == m_products[index])))
        at->ambiguous = true;
}

template <typename Key>
std::optional<ZeltoConnectedScanIndex::Match> ZeltoConnectedScanIndex::look(const QHash<Key, Entry>& map,
                                                                            const Key& key, int step) const
{
    const auto at = map.constFind(key);
    if (at == map.cend())
        return std::nullopt;
    // The exception ends the whole search, so a later rule cannot settle a code that is ambiguous
    // here.
    if (at->ambiguous)
        throw ZeltoConnectedCatalogError::ambiguousScan();
    if (m_products.empty())
        return Match{nullptr, m_keys[at->first].id, step};
    // The match points into m_products, so the pointer must not outlive this index.
    const ZeltoConnectedProduct& product = m_products[at->first];
    return Match{&product, product.id(), step};
}

std::optional<ZeltoConnectedScanIndex::Match> ZeltoConnectedScanIndex::find(const QString& code) const
{
    const Candidates codes = candidates(code);
    if (codes.trimmed.isEmpty())
        return std::nullopt;
    const auto byBarcode = [&](const QString& candidate, int step) {
        return look(m_barcodes, candidate.toUtf8(), step);
    };
    const auto bySKU = [&](const QString& candidate, int step) { return look(m_skus, caseless(candidate), step); };
    const auto byKey = [&](const QString& candidate, int step) -> std::optional<Match> {
        const QString wanted = normalizedIdentifier(candidate);
        if (wanted.isEmpty())
            return std::nullopt;
        return look(m_identifiers, wanted, step);
    };
    const auto byGTIN = [&](const QString& candidate, int step) -> std::optional<Match> {
        const auto wanted = numericKey(candidate);
        if (!wanted)
            return std::nullopt;
        return look(m_gtins, *wanted, step);
    };
    const QString& trimmed = codes.trimmed;
    const auto& stripped = codes.stripped;
    // The step numbers are more than labels: ZeltoConnectedScanLookup::confirmed compares the step
    // found here with the one from a fresh article, so each rule needs its own stable number.
    if (auto found = byBarcode(trimmed, 1))
        return found;
    if (stripped)
        if (auto found = byBarcode(*stripped, 2))
            return found;
    if (auto found = bySKU(trimmed, 3))
        return found;
    if (auto found = byKey(trimmed, 4))
        return found;
    if (stripped) {
        if (auto found = bySKU(*stripped, 5))
            return found;
        // This can succeed where step 5 fails: "]E0 AB" leaves " AB", which matches no trimmed
        // SKU, but the normalized form drops the blank and gives "ab".
        if (auto found = byKey(*stripped, 6))
            return found;
    }
    if (auto found = byGTIN(trimmed, 7))
        return found;
    // A code with a prefix cannot match in step 7, since "]" is not a digit. For "]E0012345678905"
    // this step looks up "12345678905".
    if (stripped)
        return byGTIN(*stripped, 8);
    return std::nullopt;
}

ZeltoConnectedScanIndex::Candidates ZeltoConnectedScanIndex::candidates(const QString& code)
{
    static const QRegularExpression symbology(QStringLiteral("^\\][A-Za-z][0-9]"));
    Candidates result{code.trimmed(), std::nullopt};
    QString stripped = result.trimmed;
    // The anchor limits removal to one prefix at the start: "]A0]B1X" becomes "]B1X".
    stripped.remove(symbology);
    // Not trimmed again: blanks after the prefix belong to the code.
    if (stripped != result.trimmed && !stripped.isEmpty())
        result.stripped = std::move(stripped);
    return result;
}

QString ZeltoConnectedScanIndex::caseless(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

QString ZeltoConnectedScanIndex::normalizedIdentifier(const QString& text)
{
    const QString folded = ZeltoText::folded(text);
    QString kept;
    kept.reserve(folded.size());
    // Whole code points are tested because a letter stored as a surrogate pair would be lost if
    // its halves were judged separately.
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetter(c) || QChar::isMark(c) || QChar::isNumber(c))
            kept.append(QChar::fromUcs4(c));
    }
    return kept;
}

QString ZeltoConnectedScanIndex::withoutLeadingZeros(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == u'0')
        ++first;
    return text.mid(first);
}

std::optional<QString> ZeltoConnectedScanIndex::numericKey(const QString& candidate)
{
    // Length is checked before the zeros go: "000012" is accepted and gives "12", while "12"
    // itself is refused.
    if (candidate.size() < 6 || candidate.size() > 160
        || !std::all_of(candidate.begin(), candidate.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return withoutLeadingZeros(candidate);
}
