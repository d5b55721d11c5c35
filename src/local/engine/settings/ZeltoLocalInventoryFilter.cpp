#include "local/engine/settings/ZeltoLocalInventoryFilter.h"

#include <algorithm>
#include <set>

#include "local/engine/ZeltoLocalText.h"
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"
#include "platform/ZeltoText.h"

namespace {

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
        return status == Status::available || status == Status::replenish;
    case Stock::replenish:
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

std::vector<ZeltoProduct> ZeltoLocalInventoryFilter::apply(const std::vector<ZeltoProduct>& products) const
{
    const QString trimmedQuery = ZeltoLocalText::trimmed(query);
    std::vector<ZeltoProduct> kept;
    for (const ZeltoProduct& product : products) {
        if (category && product.category != *category)
            continue;
        if (kind && product.kind() != *kind)
            continue;
        if (!keepsStock(stock, product))
            continue;
        if (!trimmedQuery.isEmpty() && !ZeltoText::contains(searchText(product), trimmedQuery))
            continue;
        kept.push_back(product);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ZeltoProduct& a, const ZeltoProduct& b) { return namePrecedes(a.name, b.name); });
    return kept;
}

std::vector<QString> ZeltoLocalInventoryFilter::categories(const std::vector<ZeltoProduct>& products)
{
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
