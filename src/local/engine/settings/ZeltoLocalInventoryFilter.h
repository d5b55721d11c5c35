#pragma once

#include <vector>

#include "domain/ZeltoProduct.h"

// The local inventory's search and filters, and the order in which it lists
// what they keep.
struct ZeltoLocalInventoryFilter {
    enum class Stock { all, available, replenish, empty, untracked };
    static constexpr std::array<Stock, 5> kStockCases{Stock::all, Stock::available, Stock::replenish, Stock::empty,
                                                      Stock::untracked};

    // As typed; trimmed when applied.
    QString query;
    // Exactly this category text, or every category.
    std::optional<QString> category;
    // A product without inventory details is a product.
    std::optional<ZeltoInventoryProductKind> kind;
    Stock stock = Stock::all;

    // A catalog made ready for filtering again and again: the articles in
    // name order with their search texts folded, done once per change of
    // the catalog rather than at every keystroke.
    class Prepared {
    public:
        explicit Prepared(const std::vector<ZeltoProduct>& products);
        // In name order.
        const std::vector<ZeltoProduct>& products() const { return m_products; }
        // Whether this was prepared from exactly `products`, in their order,
        // without keeping a second copy to compare with.
        bool isOf(const std::vector<ZeltoProduct>& products) const;

    private:
        friend struct ZeltoLocalInventoryFilter;
        std::vector<ZeltoProduct> m_products;
        std::vector<QString> m_folded;
        // Where each of `m_products` stood in the catalog given.
        std::vector<size_t> m_from;
    };

    // The products kept by every filter and the search, sorted by name; equal
    // names keep their order.
    std::vector<ZeltoProduct> apply(const std::vector<ZeltoProduct>& products) const;
    // The same, as places in the prepared catalog, valid while it lives: a
    // keystroke in a large catalog copies no article.
    std::vector<const ZeltoProduct*> apply(const Prepared& catalog) const;

    // The distinct category texts of the products, as stored (a text of
    // spaces included, the empty one left out), in name order.
    static std::vector<QString> categories(const std::vector<ZeltoProduct>& products);

    // Name order: as a Mexican reader orders them ignoring case and accents,
    // and, where that cannot tell them apart, by code points.
    static bool namePrecedes(const QString& a, const QString& b);

    bool operator==(const ZeltoLocalInventoryFilter&) const = default;
};

// "all", "available", "replenish", "empty", "untracked".
std::string_view rawValue(ZeltoLocalInventoryFilter::Stock stock);
template <>
std::optional<ZeltoLocalInventoryFilter::Stock> fromRaw<ZeltoLocalInventoryFilter::Stock>(std::string_view raw);
// "Cualquier existencia", "Con existencias", "Por reponer", "Sin existencias"
// or "Sin seguimiento".
QString title(ZeltoLocalInventoryFilter::Stock stock);
