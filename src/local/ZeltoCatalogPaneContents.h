#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QMultiHash>
#include <QStringList>

#include "domain/ZeltoOrderLine.h"
#include "domain/ZeltoProduct.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogSearchIndex.h"

// What the local catalog pane keeps of the catalog: a tile per product, the
// search index, the category and subcategory names its tabs show and where
// each product sits. It holds no copy of the products: the register's
// catalog may be hundreds of thousands of them, and a tile is a fraction of
// a product. A store change is taken product by product, so what a change
// left as it was costs a comparison, and a product added, changed or removed
// moves only its own tile, search keys and names.
class ZeltoCatalogPaneContents {
public:
    using Items = std::shared_ptr<std::vector<ZeltoCatalogItem>>;

    ZeltoCatalogPaneContents() = default;
    ZeltoCatalogPaneContents(const ZeltoCatalogPaneContents&) = delete;
    ZeltoCatalogPaneContents& operator=(const ZeltoCatalogPaneContents&) = delete;

    // Brings the contents to `products`; the first time, and after a change
    // that moved many products about, the catalog is taken whole.
    void take(const std::vector<ZeltoProduct>& products, bool allowsOutOfStock);
    // The quantities the tiles show for the lines of the current order.
    void takeOrder(const std::vector<ZeltoOrderLine>& lines);

    size_t size() const { return m_rows.size(); }
    // The tiles, in catalog order; changed in place by the next take.
    const Items& items() const { return m_items; }

    // Distinct names in the order the tabs show them.
    const QStringList& categories() const { return m_categories.names(); }
    bool hasCategory(const QString& name) const { return m_categories.contains(name); }
    // The subcategories of one category, or of the whole catalog.
    const QStringList& subcategories(const std::optional<QString>& category) const;

    // Where the products are that the search `query` finds among those of
    // `category` and `subcategory` (each, when given), in catalog order.
    std::vector<uint32_t> matches(const QString& query, const std::optional<QString>& category,
                                  const std::optional<QString>& subcategory) const;
    // The product a scanned code names: a barcode anywhere in the catalog
    // first, then a SKU in any case; the first of several.
    std::optional<uint32_t> scanned(const QString& code) const;

private:
    // Distinct names with the number of products that carry each, in the
    // order the tabs show them; kept up to date product by product. Names
    // that come and go are noted and put in place together by `settle`.
    class NameTally {
    public:
        // A catalog taken whole: each name counted in the order met, then
        // all ordered by their collation `ranks` (names that collate alike
        // keep the order they were met in).
        void clear();
        void count(const QString& name);
        void order(const QHash<QString, int>& ranks);
        void add(const QString& name, int64_t count);
        void remove(const QString& name, int64_t count);
        void settle();
        bool contains(const QString& name) const { return m_counts.contains(name); }
        const QStringList& names() const { return m_names; }

    private:
        QHash<QString, int64_t> m_counts;
        QStringList m_names;
        std::vector<QString> m_came;
        std::vector<QString> m_went;
    };
    // Where each product id sits, made the first time an order needs it
    // (opening on an empty order makes none). Ids are unique in a sound
    // catalog; the places of an id a damaged catalog repeats are kept apart.
    class Places {
    public:
        void clear();
        void build(const std::vector<ZeltoCatalogItem>& items);
        // While not made, these do nothing.
        void insert(const QString& id, uint32_t position);
        void remove(const QString& id, uint32_t position);
        // Every place at or after `from` moved by `by`.
        void shift(uint32_t from, int by);
        template <class Visit> void forEach(const QString& id, Visit&& visit) const
        {
            const auto found = m_single.constFind(id);
            if (found == m_single.cend())
                return;
            if (*found != kRepeated) {
                visit(*found);
                return;
            }
            const auto [first, last] = m_repeated.equal_range(id);
            for (auto it = first; it != last; ++it)
                visit(*it);
        }

    private:
        static constexpr uint32_t kRepeated = UINT32_MAX;
        bool m_built = false;
        QHash<QString, uint32_t> m_single;
        QMultiHash<QString, uint32_t> m_repeated;
    };
    // The texts a product's tile and tabs were made from, told apart by
    // where their characters are: a text the store left alone is the very
    // text the pane holds (shared, and so unchanged), so an unchanged
    // product is known without reading its texts. The pane holds each text
    // named here, in its tile or its row.
    struct Seen {
        // Id, name, SKU, barcode, category, subcategory, image (none: null).
        std::array<const QChar*, 7> texts{};
        static constexpr size_t kCategory = 4;
        static constexpr size_t kSubcategory = 5;
        static constexpr size_t kImage = 6;
        int64_t priceCents = 0;
        std::optional<int64_t> stock;
        bool service = false;
    };
    // What a product's tile does not show and its tabs and scan need.
    struct Row {
        QString barcode;
        QString category;
        QString subcategory;
    };
    // Products that left one classification for another, a run of equal
    // ones counted once: renaming a category moves every product in it.
    struct Moved {
        QString category;
        QString subcategory;
        int64_t count = 0;
    };

    // The first product of each barcode and of each case-folded SKU, made
    // when a scan first needs them and let go by a change that moves
    // products or changes a code. A sale changes neither, so a scan is a
    // look-up instead of a walk over the whole catalog.
    void forgetCodes();

    void assign(const std::vector<ZeltoProduct>& products);
    // One product brought up to date in place, added before `position`, or
    // taken away; the classifications it left and took are noted.
    void refresh(uint32_t position, const ZeltoProduct& product);
    void insert(uint32_t position, const ZeltoProduct& product);
    void erase(uint32_t position);
    static void note(std::vector<Moved>& moves, const QString& category, const QString& subcategory);
    void settleNames();
    // Whether the search index follows the next change of an article's
    // searched texts: while few change it does, past that it is made again
    // once, at the end of the take.
    bool followsInIndex(bool atTheEnd);
    void clearOrderMarks();

    ZeltoCatalogItem itemOf(const ZeltoProduct& product) const;
    // The same, in a tile just made.
    void fill(ZeltoCatalogItem& item, const ZeltoProduct& product) const;
    // The product's texts' places and figures; the pane takes those texts.
    static Seen seenOf(const ZeltoProduct& product);
    // Whether the product is the one seen, by the places of its texts.
    static bool sameAsSeen(const Seen& seen, const ZeltoProduct& product);
    // Whether the tile shows what it showed, its searched texts aside.
    bool showsAsBefore(uint32_t position, const ZeltoProduct& product) const;

    Items m_items = std::make_shared<std::vector<ZeltoCatalogItem>>();
    std::vector<Row> m_rows;
    std::vector<Seen> m_seen;
    bool m_allowsOutOfStock = false;
    ZeltoCatalogSearchIndex m_index;
    int m_indexChanges = 0;
    bool m_indexBehind = false;
    // The tiles that show a quantity in the order.
    Places m_positions;
    std::vector<uint32_t> m_inOrder;
    NameTally m_categories;
    NameTally m_allSubcategories;
    QHash<QString, NameTally> m_subcategoriesByCategory;
    std::vector<Moved> m_gone;
    std::vector<Moved> m_come;
    mutable std::optional<QHash<QString, uint32_t>> m_barcodes;
    mutable std::optional<QHash<QString, uint32_t>> m_skus;
};
