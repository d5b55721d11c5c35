/*
 * Checks that catalog pane contents carried through a series of edits answer exactly as contents
 * built from the final catalog alone. A made-up shop is changed by one case from a shared table,
 * handed over with take and then takeOrder, and compared with a new object given the same products
 * and lines. The table runs twice: each case on its own register, then all in sequence on one,
 * where results of earlier edits pile up. Because such a comparison cannot notice an error both
 * objects share, two further tests check scans and order marks against ids written out by hand.
 */
#include <algorithm>
#include <functional>

#include "local/ZeltoCatalogPaneContents.h"

#include <gtest/gtest.h>

namespace {

// Given to every thirteenth product of the shop and to the product that gains a picture in the
// table of changes.
const QString kImage = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");

// Sixty articles over five categories (one of them "pan" beside "Panadería",
// one empty) and seven subcategories, a few services and pictures. Every
// text is its own copy, as products typed one by one hold them.
std::vector<ZeltoProduct> shop()
{
    // The lists have lengths 6, 5 and 7, so the texts cycle at different rates. As 5 and 7 share
    // no factor, each pairing of category and subcategory, the empty ones included, occurs within
    // numbers 0 to 34.
    const char* names[] = {"Café americano", "Té verde", "Pan dulce", "Concha", "Galleta de nuez", "Agua mineral"};
    const char* categories[] = {"Bebidas", "Panadería", "pan", "Abarrotes", ""};
    const char* subcategories[] = {"Fríos", "Calientes", "Dulce", "Salado", "", "Línea 2", "Línea 10"};
    std::vector<ZeltoProduct> products;
    for (int number = 0; number < 60; ++number) {
        ZeltoProduct product;
        // Number 13 becomes id p13, name "Té verde 13", SKU-13 and barcode 7500013. It lies in
        // "Abarrotes" and "Línea 10", costs 1325 cents and has 4 in stock. Ids and barcodes are
        // padded with zeros, SKUs are not, so the tests write "p05" but "sku-2".
        product.id = QStringLiteral("p%1").arg(number, 2, 10, QLatin1Char('0'));
        product.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[number % 6])).arg(number);
        product.sku = QStringLiteral("SKU-%1").arg(number);
        product.barcode = QStringLiteral("750%1").arg(number, 4, 10, QLatin1Char('0'));
        product.category = QString::fromUtf8(categories[number % 5]);
        product.priceCents = 1'000 + number * 25;
        // Stock runs from 0 to 8 and is zero for the seven numbers divisible by 9, which gives the
        // catalog products that have run out.
        product.stock = number % 9;
        // The details have to exist before the subcategory is written through them. copiedTexts
        // also dereferences them unchecked, so a product built for these tests needs them.
        product.inventoryDetails = ZeltoProductInventoryDetails();
        product.inventoryDetails->subcategory = QString::fromUtf8(subcategories[number % 7]);
        if (number % 11 == 0)
            product.inventoryDetails->kind = ZeltoInventoryProductKind::service;
        if (number % 13 == 0)
            product.image = kImage;
        products.push_back(std::move(product));
    }
    return products;
}

ZeltoOrderLine line(const ZeltoProduct& product, int64_t quantity)
{
    ZeltoOrderLine made;
    made.product = product;
    made.quantity = quantity;
    return made;
}

const ZeltoProduct& withID(const std::vector<ZeltoProduct>& products, const char* id)
{
    // The id must be in the list, because the result of the search is dereferenced directly. The
    // reference points into the caller's vector and holds only until that vector is changed.
    return *std::find_if(products.begin(), products.end(),
                         [&](const ZeltoProduct& product) { return product.id == QLatin1String(id); });
}

// Every text of the product made anew with the same characters, as a
// reload of the stored business makes them.
ZeltoProduct copiedTexts(ZeltoProduct product)
{
    // Plain assignment of a QString would share the same characters. Building one from pointer and
    // length allocates new storage, so the texts stay equal while their addresses differ, which is
    // what separates a reload from an untouched catalog.
    const auto copy = [](QString& text) { text = QString(text.constData(), text.size()); };
    copy(product.id);
    copy(product.name);
    copy(product.sku);
    copy(product.barcode);
    copy(product.category);
    copy(product.inventoryDetails->subcategory);
    if (product.image)
        copy(*product.image);
    return product;
}

// The contents brought along change by change show what contents made for
// the final catalog show: tiles, names, searches, scans and the order.
void expectAsFresh(const ZeltoCatalogPaneContents& taken, const std::vector<ZeltoProduct>& products,
                   const std::vector<ZeltoOrderLine>& lines, bool allowsOutOfStock)
{
    // The reference object sees just the final state, products first and order second, the
    // sequence in which Register hands them over. It has no earlier state that could leak into its
    // answers.
    ZeltoCatalogPaneContents fresh;
    fresh.take(products, allowsOutOfStock);
    fresh.takeOrder(lines);
    EXPECT_EQ(*taken.items(), *fresh.items());
    EXPECT_EQ(taken.categories(), fresh.categories());
    // Subcategories are asked for without a category and then for each one, so a list left over
    // from before the change shows up even when the overall list is right.
    EXPECT_EQ(taken.subcategories(std::nullopt), fresh.subcategories(std::nullopt));
    for (const QString& category : fresh.categories())
        EXPECT_EQ(taken.subcategories(category), fresh.subcategories(category)) << category.toStdString();
    // Searches run unfiltered, within the first category, and within that category's first
    // subcategory. The guards keep front() from being called on an empty list, as happens when
    // every product is gone.
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> filters{{std::nullopt, std::nullopt}};
    if (!fresh.categories().isEmpty()) {
        const QString category = fresh.categories().front();
        filters.emplace_back(category, std::nullopt);
        if (!fresh.subcategories(category).isEmpty())
            filters.emplace_back(category, fresh.subcategories(category).front());
    }
    for (const auto& [category, subcategory] : filters)
        for (const QString& query : {QString(), QStringLiteral("c"), QStringLiteral("pan"), QStringLiteral("CAFE"),
                                     QStringLiteral("nuevo"), QStringLiteral("sku-1"), QStringLiteral("7500")})
            EXPECT_EQ(taken.matches(query, category, subcategory), fresh.matches(query, category, subcategory))
                << query.toStdString();
    // The lower-cased SKU makes the scan depend on matching without regard to case. Where two
    // products share a code, both objects must settle on the same one.
    for (const ZeltoProduct& product : products)
        for (const QString& code : {product.barcode, product.sku.toLower()})
            EXPECT_EQ(taken.scanned(code), fresh.scanned(code)) << code.toStdString();
    EXPECT_EQ(taken.scanned(QStringLiteral("nada")), std::nullopt);
}

using Change = std::function<void(std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine>& lines)>;

// A case edits the vectors in place. The flag goes to take separately, so a case can change
// nothing but that flag.
struct Case {
    const char* name;
    Change change;
    bool allowsOutOfStock = false;
};

// The sequence matters, since one test applies all the cases to a single register. Indexes used by
// a later case must still exist after the earlier ones have run, so check the sizes when adding,
// removing or moving a case.
const std::vector<Case>& changes()
{
    static const std::vector<Case> cases = {
        {"a sale: a stock figure, the order emptied",
         [](auto& products, auto& lines) {
             products[10].stock = 0;
             // On the single register the order stays empty from here until the case with the
             // repeated id adds a line. The cases between meet a filled order only when run on
             // their own.
             lines.clear();
         }},
        {"a price", [](auto& products, auto&) { products[20].priceCents += 100; }},
        {"a name, a SKU and a barcode",
         [](auto& products, auto&) {
             products[3].name = QStringLiteral("Cuerno nuevo");
             products[4].sku = QStringLiteral("NUEVO-4");
             products[5].barcode = QStringLiteral("7509999");
         }},
        {"a picture given, one taken away",
         [](auto& products, auto&) {
             products[1].image = kImage;
             products[13].image.reset();
         }},
        {"a product becomes a service",
         [](auto& products, auto&) { products[7].inventoryDetails->kind = ZeltoInventoryProductKind::service; }},
        {"a product added with a category and a subcategory of its own",
         [](auto& products, auto&) {
             // The numeral in "Línea 9" tells orderings apart: by number it falls between the
             // shop's "Línea 2" and "Línea 10", by plain characters after both.
             ZeltoProduct added = products[2];
             added.id = QStringLiteral("nuevo");
             added.name = QStringLiteral("Rosca nueva");
             added.category = QStringLiteral("Temporada");
             added.inventoryDetails->subcategory = QStringLiteral("Línea 9");
             products.push_back(added);
         }},
        {"a product removed from before an ordered one",
         [](auto& products, auto&) { products.erase(products.begin() + 30); }},
        {"two products removed together", [](auto& products, auto&) { products.erase(products.begin() + 5, products.begin() + 7); }},
        {"a product put first",
         [](auto& products, auto&) {
             // The copy keeps SKU-0, so two products now carry that SKU, and every older product
             // moves one place later.
             ZeltoProduct first = products[0];
             first.id = QStringLiteral("primero");
             first.barcode = QStringLiteral("7501111");
             products.insert(products.begin(), first);
         }},
        {"a category renamed",
         [](auto& products, auto&) {
             // The twelve products of this category end up sharing the characters of one string,
             // whereas shop() made a separate copy for each.
             const QString renamed = QStringLiteral("Bebidas frías");
             for (ZeltoProduct& product : products)
                 if (product.category == QStringLiteral("Bebidas"))
                     product.category = renamed;
         }},
        {"a subcategory renamed to the lower-case twin of itself",
         [](auto& products, auto&) {
             for (ZeltoProduct& product : products)
                 if (product.inventoryDetails->subcategory == QStringLiteral("Dulce"))
                     product.inventoryDetails->subcategory = QStringLiteral("dulce");
         }},
        {"the lower-case twin of a category gone",
         [](auto& products, auto&) {
             // The twelve "pan" products join the twelve already in "Panadería", so one category
             // disappears while the number of products stays the same.
             for (ZeltoProduct& product : products)
                 if (product.category == QStringLiteral("pan"))
                     product.category = QStringLiteral("Panadería");
         }},
        {"the same texts made anew, as by a reload",
         [](auto& products, auto&) {
             for (ZeltoProduct& product : products)
                 product = copiedTexts(product);
         }},
        {"the catalog reversed", [](auto& products, auto&) { std::reverse(products.begin(), products.end()); }},
        {"twenty products removed here and there",
         [](auto& products, auto&) {
             // The list shrinks as it goes, so index 2k + 1 hits original position 3k + 1: places
             // 1, 4, 7 and on to 58 in a new shop. That takes out p10 and p40, the two ordered
             // products, while their lines stay in the order. At least 40 products are needed at
             // the start.
             for (int removed = 0; removed < 20; ++removed)
                 products.erase(products.begin() + 2 * removed + 1);
         }},
        {"twenty names changed",
         [](auto& products, auto&) {
             // The last index touched is 38. On the single register the catalog goes from 60 to
             // 61, 60, 58 and 59, then to 39 after the twenty removals, so this loop just fits.
             // One more removal earlier in the table would put it past the end.
             for (size_t at = 0; at < 20; ++at)
                 products[at * 2].name += QStringLiteral(" bis");
         }},
        {"an id the catalog repeats, in the order",
         [](auto& products, auto& lines) {
             // In a new shop this is p30. The twin keeps its id and SKU and differs by barcode, so
             // the added order line names an id held by two tiles.
             ZeltoProduct twin = products[products.size() / 2];
             twin.barcode = QStringLiteral("7502222");
             products.push_back(twin);
             lines.push_back(line(twin, 1));
         }},
        {"out of stock allowed", [](auto&, auto&) {}, true},
        {"every product gone",
         [](auto& products, auto& lines) {
             products.clear();
             lines.clear();
         }},
    };
    return cases;
}

// The shop with two lines in its order, as the pane first takes it.
struct Register {
    // Members are initialized in the order they are declared, and the lines copy from the
    // products, so products must stay above lines. p10 has 1 in stock and is ordered twice, p40
    // has 4 and is ordered once.
    std::vector<ZeltoProduct> products = shop();
    std::vector<ZeltoOrderLine> lines{line(products[10], 2), line(products[40], 1)};
    ZeltoCatalogPaneContents contents;

    Register()
    {
        contents.take(products, false);
        contents.takeOrder(lines);
    }

    // The case's change made as the store makes it and handed over.
    void follow(const Case& c)
    {
        // The edit comes before both hand-overs, and the comparison gets the same vectors and flag
        // that the contents were given.
        c.change(products, lines);
        contents.take(products, c.allowsOutOfStock);
        contents.takeOrder(lines);
        expectAsFresh(contents, products, lines, c.allowsOutOfStock);
    }
};

TEST(ZeltoCatalogPaneContentsTest, EachStoreChangeShowsWhatContentsMadeForTheNewCatalogShow)
{
    for (const Case& c : changes()) {
        SCOPED_TRACE(c.name);
        // The temporary lives for this statement only, so each case starts from the untouched shop
        // and its two-line order.
        Register().follow(c);
    }
}

// The same changes one after another, as a day at the register brings them.
TEST(ZeltoCatalogPaneContentsTest, ChangesOneAfterAnotherKeepShowingAFreshCatalog)
{
    Register day;
    for (const Case& c : changes()) {
        SCOPED_TRACE(c.name);
        day.follow(c);
    }
}

// A scan looks its code up among the codes the contents noted at an earlier
// scan: each change below comes after one, and the code must find the
// product it names in the changed catalog, the first of several.
TEST(ZeltoCatalogPaneContentsTest, AScanFindsTheFirstProductOfItsCodeAfterEachChange)
{
    // Here the expected product is written as an id and not as an index, because an edit may move
    // it: with the first product removed, p59 sits at index 58.
    struct Case {
        const char* name;
        std::function<void(std::vector<ZeltoProduct>& products)> change;
        QString code;
        // The id of the product found; empty when none is.
        QString found;
    };
    const Case cases[] = {
        {"a sale leaves the codes as they were", [](auto& products) { products[10].stock = 0; },
         QStringLiteral("7500010"), QStringLiteral("p10")},
        {"an earlier product takes a later one's barcode",
         [](auto& products) { products[2].barcode = products[50].barcode; }, QStringLiteral("7500050"),
         QStringLiteral("p02")},
        {"a barcode changed: the old one names nothing",
         [](auto& products) { products[5].barcode = QStringLiteral("7509999"); }, QStringLiteral("7500005"),
         QString()},
        {"a barcode changed: the new one names its product",
         [](auto& products) { products[5].barcode = QStringLiteral("7509999"); }, QStringLiteral("7509999"),
         QStringLiteral("p05")},
        {"a SKU changed, scanned in another case",
         [](auto& products) { products[7].sku = QStringLiteral("Nuevo-7"); }, QStringLiteral("NUEVO-7"),
         QStringLiteral("p07")},
        {"a product put first with a later one's SKU",
         [](auto& products) {
             // Both this product and p30, now at index 31, match the scanned SKU once case is
             // ignored. The earlier one has to win.
             ZeltoProduct first = products[0];
             first.id = QStringLiteral("primero");
             first.barcode = QStringLiteral("7501111");
             first.sku = QStringLiteral("sku-30");
             products.insert(products.begin(), first);
         },
         QStringLiteral("SKU-30"), QStringLiteral("primero")},
        {"the first product removed: the last one's place moved",
         [](auto& products) { products.erase(products.begin()); }, QStringLiteral("7500059"),
         QStringLiteral("p59")},
        {"a product added at the end", [](auto& products) {
             ZeltoProduct added = products[3];
             added.id = QStringLiteral("nuevo");
             added.barcode = QStringLiteral("7508888");
             products.push_back(added);
         },
         QStringLiteral("7508888"), QStringLiteral("nuevo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZeltoProduct> products = shop();
        ZeltoCatalogPaneContents contents;
        contents.take(products, false);
        // The scans before the change note the codes.
        ASSERT_EQ(contents.scanned(QStringLiteral("7500001")), 1u);
        // Scanning a SKU as well as a barcode before the edit makes sure both kinds of code have
        // been looked up in the old catalog.
        ASSERT_EQ(contents.scanned(QStringLiteral("sku-2")), 2u);
        c.change(products);
        contents.take(products, false);
        const std::optional<uint32_t> found = contents.scanned(c.code);
        // A scan yields an index into items(), so it is turned into an id here. No result becomes
        // an empty string, which cannot equal an id from the shop.
        EXPECT_EQ(found ? (*contents.items())[*found].id : QString(), c.found);
    }
}

TEST(ZeltoCatalogPaneContentsTest, TheOrderMarksTheTilesOfItsProductsWhereverTheyMove)
{
    std::vector<ZeltoProduct> products = shop();
    const ZeltoProduct ordered = products[40];
    ZeltoCatalogPaneContents contents;
    contents.take(products, false);
    contents.takeOrder({line(ordered, 3)});

    // The removal moves p40 from index 40 to 39 and the insertion puts it back at 40, while p00 to
    // p11 end one place later than they began.
    products.erase(products.begin() + 12);
    products.insert(products.begin(), copiedTexts(withID(products, "p05")));
    // The copy of p05 gets its own id before the contents see it, so ids are unique in this
    // catalog.
    products.front().id = QStringLiteral("copia");
    contents.take(products, false);
    contents.takeOrder({line(ordered, 3)});

    std::vector<QString> marked;
    // Every tile is searched, so a mark left on a wrong product fails the test just as a missing
    // one does.
    for (const ZeltoCatalogItem& item : *contents.items())
        if (item.quantityInOrder > 0)
            marked.push_back(QStringLiteral("%1×%2").arg(item.id).arg(item.quantityInOrder));
    EXPECT_EQ(marked, std::vector<QString>{QStringLiteral("p40×3")});
}

}  // namespace
