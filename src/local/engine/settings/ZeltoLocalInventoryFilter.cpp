/*
 * Narrows a product catalog by category, kind, stock state and search text, and lists what is left
 * in name order. The costly work, sorting and folding the search texts, is done once in Prepared;
 * apply() then makes a single pass over it, so its result is in order without another sort.
 * Catalog text and query both go through ZeltoText::folded, which is what lets them meet, and
 * products and categories share the order of namePrecedes().
 */
#include "local/engine/settings/ZeltoLocalInventoryFilter.h"

#include <algorithm>
#include <set>

#include "local/engine/ZeltoLocalText.h"
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"
#include "platform/ZeltoText.h"

namespace {

// rawValue() indexes this by the enumerator's value and fromRaw() searches it, so the entries must
// stand in the order of Stock: Stock::empty is 3 and reads "empty". A new case needs its text at
// the same position.
constexpr std::array<std::string_view, 5> kStockRaw{"all", "available", "replenish", "empty", "untracked"};

using Status = ZeltoLocalInventoryStockStatus::Kind;

bool keepsStock(ZeltoLocalInventoryFilter::Stock stock, const ZeltoProduct& product)
{
    using Stock = ZeltoLocalInventoryFilter::Stock;
    const Status status = ZeltoLocalInventoryStockStatus(product).kind;
    switch (stock) {
    case Stock::all:
        return true;
    case Stock::available:
        // A product due for restocking still has units: stock 3 with a reorder point of 5 has the
        // status replenish and is kept by this filter as well as by the next.
        return status == Status::available || status == Status::replenish;
    case Stock::replenish:
        // The status would not do here, since empty wins over replenish in it: stock 0 with a
        // reorder point of 5 has the status empty, yet belongs among the articles to restock.
        return ZeltoLocalInventoryStockStatus::needsReplenishment(product);
    case Stock::empty:
        return status == Status::empty;
    case Stock::untracked:
        return status == Status::untracked;
    }
    return false;
}

QString searchText(const ZeltoProduct& product)
{
    // The space keeps one field from running into the next: "ab" followed by "cd" is not found by
    // "bc".
    return QStringList{product.name, product.sku, product.barcode, product.category, product.subcategory()}.join(
        u' ');
}

// Plain code point order, which UTF-16 code units get wrong past U+FFFF.
bool codePointPrecedes(const QString& a, const QString& b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace

ZeltoLocalInventoryFilter::Prepared::Prepared(const std::vector<ZeltoProduct>& products)
{
    // Positions are sorted rather than products, so that the permutation can be kept for isOf().
    // For the names "b", "a" it ends as 1, 0.
    std::vector<size_t> order(products.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return namePrecedes(products[a].name, products[b].name); });
    m_products.reserve(products.size());
    m_folded.reserve(products.size());
    // Slot i of m_products, m_folded and m_from must describe the same article, as apply() and
    // isOf() read them by one index.
    for (size_t index : order) {
        m_products.push_back(products[index]);
        m_folded.push_back(ZeltoText::folded(searchText(products[index])));
    }
    m_from = std::move(order);
}

bool ZeltoLocalInventoryFilter::Prepared::isOf(const std::vector<ZeltoProduct>& products) const
{
    // Must come first: m_from holds positions in the catalog given at construction, which are in
    // range only for a catalog of the same size.
    if (products.size() != m_products.size())
        return false;
    for (size_t i = 0; i < m_products.size(); ++i)
        if (!(products[m_from[i]] == m_products[i]))
            return false;
    return true;
}

std::vector<ZeltoProduct> ZeltoLocalInventoryFilter::apply(const std::vector<ZeltoProduct>& products) const
{
    const Prepared catalog(products);
    std::vector<ZeltoProduct> kept;
    // The pointers lead into `catalog`, which ends with this call, so the products are copied out.
    for (const ZeltoProduct* product : apply(catalog))
        kept.push_back(*product);
    return kept;
}

std::vector<const ZeltoProduct*> ZeltoLocalInventoryFilter::apply(const Prepared& catalog) const
{
    const QString trimmedQuery = ZeltoLocalText::trimmed(query);
    const QString needle = ZeltoText::folded(trimmedQuery);
    std::vector<const ZeltoProduct*> kept;
    kept.reserve(catalog.m_products.size());
    for (size_t i = 0; i < catalog.m_products.size(); ++i) {
        const ZeltoProduct& product = catalog.m_products[i];
        // An unset category lets everything through, while one set to the empty text keeps only
        // products without a category.
        if (category && product.category != *category)
            continue;
        if (kind && product.kind() != *kind)
            continue;
        if (stock != Stock::all && !keepsStock(stock, product))
            continue;
        // The query is sought as one piece: "red mug" does not find "mug red". A query of spaces
        // alone was trimmed to nothing and filters nothing.
        if (!needle.isEmpty() && !catalog.m_folded[i].contains(needle))
            continue;
        kept.push_back(&product);
    }
    return kept;
}

std::vector<QString> ZeltoLocalInventoryFilter::categories(const std::vector<ZeltoProduct>& products)
{
    // Only identical texts merge here, so spellings that differ in case or accents stay separate
    // entries. The set's own order is replaced by the sort below.
    std::set<QString> distinct;
    for (const ZeltoProduct& product : products)
        if (!product.category.isEmpty())
            distinct.insert(product.category);
    std::vector<QString> sorted(distinct.begin(), distinct.end());
    std::stable_sort(sorted.begin(), sorted.end(), namePrecedes);
    return sorted;
}

bool ZeltoLocalInventoryFilter::namePrecedes(const QString& a, const QString& b)
{
    const int order = ZeltoText::compareIgnoringCaseAndAccents(a, b);
    if (order != 0)
        return order < 0;
    // If "Ana" and "ana" tie above, 65 against 97 puts "Ana" first, whatever order they came in.
    return codePointPrecedes(a, b);
}

std::string_view rawValue(ZeltoLocalInventoryFilter::Stock stock)
{
    return kStockRaw[size_t(stock)];
}

template <>
std::optional<ZeltoLocalInventoryFilter::Stock> fromRaw<ZeltoLocalInventoryFilter::Stock>(std::string_view raw)
{
    return rawLookup<ZeltoLocalInventoryFilter::Stock>(kStockRaw, raw);
}

QString title(ZeltoLocalInventoryFilter::Stock stock)
{
    using Stock = ZeltoLocalInventoryFilter::Stock;
    switch (stock) {
    case Stock::all:
        return QStringLiteral("Cualquier existencia");
    case Stock::available:
        return QStringLiteral("Con existencias");
    case Stock::replenish:
        return QStringLiteral("Por reponer");
    case Stock::empty:
        return QStringLiteral("Sin existencias");
    case Stock::untracked:
        break;
    }
    return QStringLiteral("Sin seguimiento");
}
