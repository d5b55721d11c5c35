#include "local/ZeltoCatalogPaneContents.h"

#include <algorithm>
#include <utility>

#include <QCollator>
#include <QLocale>

#include "domain/ZeltoMoney.h"

namespace {

// How far on either side of a difference the walk looks for the product
// that went or came, and how many products may go or come in the middle of
// the catalog before taking it whole is cheaper: each one there moves every
// tile after it.
constexpr size_t kLookAhead = 8;
constexpr size_t kMovesInTheMiddle = 16;
// Past this many articles whose searched texts changed or moved, the index
// is made again once rather than changed article by article.
constexpr int kIndexChanges = 16;
// Names a tally puts in place or takes out one by one; more at once go in
// one pass over the names.
constexpr size_t kFew = 16;

// File-browser order: case ignored, runs of digits compared by value.
// Without a language of its own (the "C" locale) the collator would compare
// code units, so the business's locale orders instead.
const QCollator& naturalOrder()
{
    static const QCollator collator = [] {
        const QLocale system;
        QCollator made{system.language() == QLocale::C ? ZeltoMoney::locale() : system};
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

bool naturallyBefore(const QString& a, const QString& b)
{
    return naturalOrder().compare(a, b) < 0;
}

// The place of each of the `distinct` names in the collation order, names
// that collate alike sharing one. A collation key per name, compared as
// bytes, sorts tens of thousands of names where comparing the names
// themselves pair by pair took seconds.
QHash<QString, int> collationRanks(const QStringList& distinct)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(distinct.size()));
    for (const QString& name : distinct)
        keys.push_back(naturalOrder().sortKey(name));
    std::vector<uint32_t> order(keys.size());
    for (uint32_t at = 0; at < order.size(); ++at)
        order[at] = at;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    QHash<QString, int> ranks;
    ranks.reserve(distinct.size());
    int rank = 0;
    for (size_t at = 0; at < order.size(); ++at) {
        if (at > 0 && keys[order[at - 1]].compare(keys[order[at]]) != 0)
            ++rank;
        ranks.insert(distinct[order[at]], rank);
    }
    return ranks;
}

const QString& subcategoryOf(const ZeltoProduct& product)
{
    static const QString none;
    return product.inventoryDetails ? product.inventoryDetails->subcategory : none;
}

bool isService(const ZeltoProduct& product)
{
    return product.kind() == ZeltoInventoryProductKind::service;
}

ZeltoCatalogSearchIndex::Key keyOf(const ZeltoProduct& product)
{
    return {product.id, product.name, product.sku, product.barcode};
}

// A walk over the catalog reads a few fields of each product, spread over a
// kilobyte; the processor does not see them coming, so the product this many
// places on is asked for while this one is read. It halves the walk over a
// store change.
constexpr size_t kReadAhead = 8;

void readAhead(const ZeltoProduct& product)
{
    const char* start = reinterpret_cast<const char*>(&product);
    const char* details = reinterpret_cast<const char*>(&product.inventoryDetails);
    // From the id to the details' kind and subcategory...
    for (const char* line = start; line < details + 64; line += 64)
        __builtin_prefetch(line);
    // ...and the end of the details, which says whether there are any.
    __builtin_prefetch(details + sizeof(product.inventoryDetails) - 1);
}

const QChar* placeOf(const QString& text)
{
    return text.constData();
}

// Equal texts, told at once when they are one shared text.
bool sameText(const QString& a, const QString& b)
{
    return (placeOf(a) == placeOf(b) && a.size() == b.size()) || a == b;
}

// Takes the text `from` unless `to` already shares it: a renamed category
// changes one text of each product it holds, not all of them.
void share(QString& to, const QString& from)
{
    if (placeOf(to) != placeOf(from) || to.size() != from.size())
        to = from;
}

}  // namespace

void ZeltoCatalogPaneContents::take(const std::vector<ZeltoProduct>& products, bool allowsOutOfStock)
{
    // Positions may move below: the order's marks go first and come back
    // with takeOrder.
    clearOrderMarks();
    if (allowsOutOfStock != m_allowsOutOfStock) {
        m_allowsOutOfStock = allowsOutOfStock;
        for (ZeltoCatalogItem& item : *m_items)
            item.allowsOutOfStock = allowsOutOfStock;
    }
    if (m_rows.empty() || products.empty()) {
        assign(products);
        return;
    }

    m_indexChanges = 0;
    m_indexBehind = false;
    m_gone.clear();
    m_come.clear();
    const std::vector<ZeltoCatalogItem>& items = *m_items;
    uint32_t at = 0;
    size_t next = 0;
    size_t moves = 0;
    while (at < size() && next < products.size()) {
        const ZeltoProduct& product = products[next];
        if (next + kReadAhead < products.size())
            readAhead(products[next + kReadAhead]);
        // Most of a catalog is as it was: known by its texts' places.
        if (sameAsSeen(m_seen[at], product)) {
            ++at;
            ++next;
            continue;
        }
        if (m_seen[at].texts[0] == placeOf(product.id) || items[at].id == product.id) {
            refresh(at++, product);
            ++next;
            continue;
        }
        // Products added or removed here, unless the catalog was reordered:
        // the id missing on one side turns up a few places on, on the other.
        size_t removed = 0;
        size_t added = 0;
        for (size_t step = 1; step <= kLookAhead && removed == 0 && added == 0; ++step) {
            if (at + step < size() && items[at + step].id == product.id)
                removed = step;
            else if (next + step < products.size() && products[next + step].id == items[at].id)
                added = step;
        }
        moves += removed + added;
        if ((removed == 0 && added == 0) || moves > kMovesInTheMiddle) {
            assign(products);
            return;
        }
        for (; removed > 0; --removed)
            erase(at);
        for (; added > 0; --added)
            insert(at++, products[next++]);
    }
    while (size() > at)
        erase(uint32_t(size() - 1));
    for (; next < products.size(); ++next)
        insert(uint32_t(size()), products[next]);
    settleNames();
    if (m_indexBehind) {
        std::vector<ZeltoCatalogSearchIndex::Key> keys;
        keys.reserve(size());
        for (uint32_t position = 0; position < size(); ++position)
            keys.push_back({items[position].id, items[position].name, items[position].sku, m_rows[position].barcode});
        m_index.update(std::move(keys));
    }
}

void ZeltoCatalogPaneContents::assign(const std::vector<ZeltoProduct>& products)
{
    std::vector<ZeltoCatalogItem>& items = *m_items;
    const size_t count = products.size();
    items.clear();
    items.reserve(count);
    m_rows.clear();
    m_rows.reserve(count);
    m_seen.clear();
    m_seen.reserve(count);
    m_positions.clear();
    forgetCodes();
    m_inOrder.clear();
    m_gone.clear();
    m_come.clear();
    m_categories.clear();
    m_allSubcategories.clear();
    m_subcategoriesByCategory.clear();
    std::vector<ZeltoCatalogSearchIndex::Key> keys;
    keys.reserve(count);
    for (uint32_t position = 0; position < count; ++position) {
        const ZeltoProduct& product = products[position];
        if (position + kReadAhead < count)
            readAhead(products[position + kReadAhead]);
        fill(items.emplace_back(), product);
        m_rows.push_back({product.barcode, product.category, subcategoryOf(product)});
        m_seen.push_back(seenOf(product));
        keys.push_back(keyOf(product));
        const Row& row = m_rows.back();
        m_categories.count(row.category);
        m_allSubcategories.count(row.subcategory);
        if (!row.category.isEmpty())
            m_subcategoriesByCategory[row.category].count(row.subcategory);
    }
    m_categories.order(collationRanks(m_categories.names()));
    const QHash<QString, int> subcategoryRanks = collationRanks(m_allSubcategories.names());
    m_allSubcategories.order(subcategoryRanks);
    for (NameTally& tally : m_subcategoriesByCategory)
        tally.order(subcategoryRanks);
    m_index.update(std::move(keys));
    m_indexBehind = false;
}

void ZeltoCatalogPaneContents::refresh(uint32_t position, const ZeltoProduct& product)
{
    const Seen now = seenOf(product);
    Seen& seen = m_seen[position];
    Row& row = m_rows[position];
    // A renamed category or subcategory changes only these of its products.
    if (now.texts[Seen::kCategory] != seen.texts[Seen::kCategory] || now.texts[Seen::kSubcategory] != seen.texts[Seen::kSubcategory]) {
        const QString& subcategory = subcategoryOf(product);
        if (row.category != product.category || row.subcategory != subcategory) {
            note(m_gone, row.category, row.subcategory);
            note(m_come, product.category, subcategory);
        }
        share(row.category, product.category);
        share(row.subcategory, subcategory);
    }
    const bool sameTile = now.priceCents == seen.priceCents && now.stock == seen.stock && now.service == seen.service
                          && std::equal(now.texts.cbegin(), now.texts.cbegin() + Seen::kCategory, seen.texts.cbegin())
                          && now.texts[Seen::kImage] == seen.texts[Seen::kImage];
    if (!sameTile) {
        ZeltoCatalogItem& item = (*m_items)[position];
        const bool codesChanged = item.sku != product.sku || row.barcode != product.barcode;
        const bool keysChanged = codesChanged || item.name != product.name;
        if (codesChanged)
            forgetCodes();
        if (keysChanged || !showsAsBefore(position, product)) {
            item = itemOf(product);
        } else {
            // The same texts, now shared with the store's, so that the next
            // change knows this product by their places again.
            share(item.id, product.id);
            share(item.name, product.name);
            share(item.sku, product.sku);
            if (item.image)
                share(item.image->value, *product.image);
        }
        share(row.barcode, product.barcode);
        if (keysChanged && followsInIndex(false))
            m_index.replace(position, keyOf(product));
    }
    seen = now;
}

void ZeltoCatalogPaneContents::insert(uint32_t position, const ZeltoProduct& product)
{
    std::vector<ZeltoCatalogItem>& items = *m_items;
    const bool appended = position == size();
    if (!appended)
        m_positions.shift(position, 1);
    forgetCodes();
    items.insert(items.begin() + position, itemOf(product));
    m_rows.insert(m_rows.begin() + position, Row{product.barcode, product.category, subcategoryOf(product)});
    m_seen.insert(m_seen.begin() + position, seenOf(product));
    m_positions.insert(product.id, position);
    note(m_come, product.category, subcategoryOf(product));
    if (followsInIndex(appended))
        m_index.insert(position, keyOf(product));
}

void ZeltoCatalogPaneContents::erase(uint32_t position)
{
    std::vector<ZeltoCatalogItem>& items = *m_items;
    const bool last = position + 1 == size();
    m_positions.remove(items[position].id, position);
    forgetCodes();
    if (!last)
        m_positions.shift(position + 1, -1);
    note(m_gone, m_rows[position].category, m_rows[position].subcategory);
    items.erase(items.begin() + position);
    m_rows.erase(m_rows.begin() + position);
    m_seen.erase(m_seen.begin() + position);
    if (followsInIndex(last))
        m_index.erase(position);
}

bool ZeltoCatalogPaneContents::followsInIndex(bool atTheEnd)
{
    if (m_indexBehind)
        return false;
    if (!atTheEnd && ++m_indexChanges > kIndexChanges)
        m_indexBehind = true;
    return !m_indexBehind;
}

void ZeltoCatalogPaneContents::note(std::vector<Moved>& moves, const QString& category, const QString& subcategory)
{
    if (!moves.empty() && sameText(moves.back().category, category) && sameText(moves.back().subcategory, subcategory))
        ++moves.back().count;
    else
        moves.push_back({category, subcategory, 1});
}

void ZeltoCatalogPaneContents::settleNames()
{
    if (m_gone.empty() && m_come.empty())
        return;
    // Additions first: a name that only moves between products never leaves
    // the tabs on the way.
    QStringList touched;
    for (const Moved& added : m_come) {
        m_categories.add(added.category, added.count);
        m_allSubcategories.add(added.subcategory, added.count);
        if (!added.category.isEmpty()) {
            m_subcategoriesByCategory[added.category].add(added.subcategory, added.count);
            touched.append(added.category);
        }
    }
    for (const Moved& removed : m_gone) {
        m_categories.remove(removed.category, removed.count);
        m_allSubcategories.remove(removed.subcategory, removed.count);
        const auto tally = m_subcategoriesByCategory.find(removed.category);
        if (tally != m_subcategoriesByCategory.end()) {
            tally->remove(removed.subcategory, removed.count);
            touched.append(removed.category);
        }
    }
    m_categories.settle();
    m_allSubcategories.settle();
    touched.removeDuplicates();
    for (const QString& category : std::as_const(touched)) {
        if (!m_categories.contains(category))
            m_subcategoriesByCategory.remove(category);
        else
            m_subcategoriesByCategory[category].settle();
    }
    m_gone.clear();
    m_come.clear();
}

void ZeltoCatalogPaneContents::takeOrder(const std::vector<ZeltoOrderLine>& lines)
{
    clearOrderMarks();
    std::vector<ZeltoCatalogItem>& items = *m_items;
    if (!lines.empty())
        m_positions.build(items);
    for (const ZeltoOrderLine& line : lines)
        m_positions.forEach(line.id(), [&](uint32_t position) {
            items[position].quantityInOrder += line.quantity;
            m_inOrder.push_back(position);
        });
}

void ZeltoCatalogPaneContents::clearOrderMarks()
{
    std::vector<ZeltoCatalogItem>& items = *m_items;
    for (const uint32_t position : m_inOrder)
        if (position < items.size())
            items[position].quantityInOrder = 0;
    m_inOrder.clear();
}

const QStringList& ZeltoCatalogPaneContents::subcategories(const std::optional<QString>& category) const
{
    static const QStringList none;
    if (!category)
        return m_allSubcategories.names();
    const auto found = m_subcategoriesByCategory.constFind(*category);
    return found == m_subcategoriesByCategory.cend() ? none : found->names();
}

std::vector<uint32_t> ZeltoCatalogPaneContents::matches(const QString& query, const std::optional<QString>& category,
                                                        const std::optional<QString>& subcategory) const
{
    if (!category && !subcategory)
        return m_index.matches(query);
    return m_index.matches(query, [&](uint32_t position) {
        const Row& row = m_rows[position];
        return (!category || row.category == *category) && (!subcategory || row.subcategory == *subcategory);
    });
}

std::optional<uint32_t> ZeltoCatalogPaneContents::scanned(const QString& code) const
{
    // Made from the last product to the first, so that of several products
    // with one code the first is the one kept.
    const auto firstOfEach = [this](auto codeAt) {
        QHash<QString, uint32_t> firsts;
        firsts.reserve(qsizetype(size()));
        for (uint32_t position = uint32_t(size()); position-- > 0;)
            firsts.insert(codeAt(position), position);
        return firsts;
    };
    if (!m_barcodes)
        m_barcodes = firstOfEach([this](uint32_t position) { return m_rows[position].barcode; });
    if (const auto found = m_barcodes->constFind(code); found != m_barcodes->cend())
        return *found;
    if (!m_skus)
        m_skus = firstOfEach([this](uint32_t position) { return (*m_items)[position].sku.toCaseFolded(); });
    if (const auto found = m_skus->constFind(code.toCaseFolded()); found != m_skus->cend())
        return *found;
    return std::nullopt;
}

void ZeltoCatalogPaneContents::forgetCodes()
{
    m_barcodes.reset();
    m_skus.reset();
}

ZeltoCatalogItem ZeltoCatalogPaneContents::itemOf(const ZeltoProduct& product) const
{
    ZeltoCatalogItem item;
    fill(item, product);
    return item;
}

void ZeltoCatalogPaneContents::fill(ZeltoCatalogItem& item, const ZeltoProduct& product) const
{
    item.allowsOutOfStock = m_allowsOutOfStock;
    item.id = product.id;
    item.name = product.name;
    item.sku = product.sku;
    item.price = ZeltoMoney::formatted(product.priceCents);
    item.isService = isService(product);
    item.stock = item.isService ? std::nullopt : product.stock;
    if (product.image)
        item.image = ZeltoCatalogImageSource::local(*product.image);
}

ZeltoCatalogPaneContents::Seen ZeltoCatalogPaneContents::seenOf(const ZeltoProduct& product)
{
    Seen seen;
    seen.texts = {placeOf(product.id),       placeOf(product.name),     placeOf(product.sku),
                  placeOf(product.barcode),  placeOf(product.category), placeOf(subcategoryOf(product)),
                  product.image ? placeOf(*product.image) : nullptr};
    seen.priceCents = product.priceCents;
    seen.stock = product.stock;
    seen.service = isService(product);
    return seen;
}

bool ZeltoCatalogPaneContents::sameAsSeen(const Seen& seen, const ZeltoProduct& product)
{
    return seen.texts[0] == placeOf(product.id) && seen.texts[1] == placeOf(product.name)
           && seen.texts[2] == placeOf(product.sku) && seen.texts[3] == placeOf(product.barcode)
           && seen.texts[Seen::kCategory] == placeOf(product.category)
           && seen.texts[Seen::kSubcategory] == placeOf(subcategoryOf(product))
           && seen.texts[Seen::kImage] == (product.image ? placeOf(*product.image) : nullptr)
           && seen.priceCents == product.priceCents && seen.stock == product.stock
           && seen.service == isService(product);
}

bool ZeltoCatalogPaneContents::showsAsBefore(uint32_t position, const ZeltoProduct& product) const
{
    const ZeltoCatalogItem& item = (*m_items)[position];
    const Seen& seen = m_seen[position];
    return seen.priceCents == product.priceCents && seen.stock == product.stock
           && seen.service == isService(product)
           && (product.image ? item.image && item.image->value == *product.image : !item.image);
}

void ZeltoCatalogPaneContents::NameTally::clear()
{
    m_counts.clear();
    m_names.clear();
    m_came.clear();
    m_went.clear();
}

void ZeltoCatalogPaneContents::NameTally::count(const QString& name)
{
    if (name.isEmpty())
        return;
    int64_t& count = m_counts[name];
    if (count++ == 0)
        m_names.append(name);
}

void ZeltoCatalogPaneContents::NameTally::order(const QHash<QString, int>& ranks)
{
    std::vector<std::pair<int, QString>> ranked;
    ranked.reserve(size_t(m_names.size()));
    for (const QString& name : std::as_const(m_names))
        ranked.emplace_back(ranks.value(name), name);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_names.clear();
    for (auto& [rank, name] : ranked)
        m_names.append(std::move(name));
}

void ZeltoCatalogPaneContents::NameTally::add(const QString& name, int64_t count)
{
    if (name.isEmpty())
        return;
    int64_t& held = m_counts[name];
    if (held == 0)
        m_came.push_back(name);
    held += count;
}

void ZeltoCatalogPaneContents::NameTally::remove(const QString& name, int64_t count)
{
    const auto found = m_counts.find(name);
    if (found == m_counts.end())
        return;
    *found -= count;
    if (*found > 0)
        return;
    m_counts.erase(found);
    m_went.push_back(name);
}

void ZeltoCatalogPaneContents::NameTally::settle()
{
    // Names that went: looked up one by one while few, else one pass.
    if (m_went.size() <= kFew) {
        for (const QString& name : m_went) {
            if (m_counts.contains(name))
                continue;
            // Names the collator cannot tell apart ("Pan" and "pan") sit
            // together.
            const auto [first, last] = std::equal_range(m_names.cbegin(), m_names.cend(), name, naturallyBefore);
            const auto exact = std::find(first, last, name);
            if (exact != last)
                m_names.removeAt(exact - m_names.cbegin());
        }
    } else {
        m_names.removeIf([this](const QString& name) { return !m_counts.contains(name); });
    }
    m_went.clear();

    // Names that came (and stayed), each after the names it cannot be told
    // from: put in place one by one while few; else sorted among themselves
    // by collation key and merged, with the same outcome.
    if (m_came.size() <= kFew) {
        for (const QString& name : m_came)
            if (m_counts.contains(name))
                m_names.insert(std::upper_bound(m_names.cbegin(), m_names.cend(), name, naturallyBefore)
                                   - m_names.cbegin(),
                               name);
        m_came.clear();
        return;
    }
    std::vector<std::pair<QCollatorSortKey, QString>> came;
    came.reserve(m_came.size());
    for (QString& name : m_came)
        if (m_counts.contains(name))
            came.emplace_back(naturalOrder().sortKey(name), std::move(name));
    m_came.clear();
    if (came.empty())
        return;
    std::stable_sort(came.begin(), came.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList merged;
    merged.reserve(m_names.size() + qsizetype(came.size()));
    auto from = m_names.cbegin();
    for (auto& [key, name] : came) {
        const auto place = std::upper_bound(from, m_names.cend(), name, naturallyBefore);
        for (; from != place; ++from)
            merged.append(*from);
        merged.append(std::move(name));
    }
    for (; from != m_names.cend(); ++from)
        merged.append(*from);
    m_names = std::move(merged);
}

void ZeltoCatalogPaneContents::Places::clear()
{
    m_built = false;
    m_single.clear();
    m_repeated.clear();
}

void ZeltoCatalogPaneContents::Places::build(const std::vector<ZeltoCatalogItem>& items)
{
    if (m_built)
        return;
    m_single.reserve(qsizetype(items.size()));
    m_built = true;
    for (uint32_t position = 0; position < items.size(); ++position)
        insert(items[position].id, position);
}

void ZeltoCatalogPaneContents::Places::insert(const QString& id, uint32_t position)
{
    if (!m_built)
        return;
    // One look-up: a new id is told by the table growing.
    const qsizetype before = m_single.size();
    uint32_t& place = m_single[id];
    if (m_single.size() != before) {
        place = position;
        return;
    }
    if (place != kRepeated) {
        m_repeated.insert(id, place);
        place = kRepeated;
    }
    m_repeated.insert(id, position);
}

void ZeltoCatalogPaneContents::Places::remove(const QString& id, uint32_t position)
{
    if (!m_built)
        return;
    const auto found = m_single.find(id);
    if (found == m_single.end())
        return;
    if (*found != kRepeated) {
        if (*found == position)
            m_single.erase(found);
        return;
    }
    m_repeated.remove(id, position);
    // Once more alone, the id goes back among the others.
    if (m_repeated.count(id) == 1) {
        *found = m_repeated.value(id);
        m_repeated.remove(id);
    }
}

void ZeltoCatalogPaneContents::Places::shift(uint32_t from, int by)
{
    if (!m_built)
        return;
    for (auto it = m_single.begin(); it != m_single.end(); ++it)
        if (*it != kRepeated && *it >= from)
            *it = uint32_t(int64_t(*it) + by);
    for (auto it = m_repeated.begin(); it != m_repeated.end(); ++it)
        if (*it >= from)
            *it = uint32_t(int64_t(*it) + by);
}
