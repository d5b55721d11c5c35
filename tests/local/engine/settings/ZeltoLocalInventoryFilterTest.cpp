/*
 * Checks the inventory list: which products a filter keeps and in what order, the stock state
 * shown for a product, tax titles and the CSV export. Products come from LocalTest helpers and are
 * then changed field by field. names() reduces a result to its names in order, so a comparison
 * covers sorting as well as selection. A catalog can go to apply() as it is or wrapped in a
 * Prepared, which holds the products that the result then points to.
 */
#include <gtest/gtest.h>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoLocalTaxTreatment.h"
#include "local/engine/settings/ZeltoLocalInventoryCSV.h"
#include "local/engine/settings/ZeltoLocalInventoryFilter.h"
#include "local/engine/settings/ZeltoLocalInventoryStockStatus.h"

namespace {

using Filter = ZeltoLocalInventoryFilter;
using Stock = ZeltoLocalInventoryFilter::Stock;

// A tracked product with the given thresholds.
ZeltoProduct tracked(const char* id, const char* name, int64_t stock, std::optional<int64_t> minimum = std::nullopt,
                     std::optional<int64_t> reorder = std::nullopt)
{
    ZeltoProduct product = LocalTest::product(id, name, 1'000, stock);
    // Details have to exist before the thresholds can be written through the arrow.
    product.inventoryDetails = ZeltoProductInventoryDetails();
    product.inventoryDetails->minimumStock = minimum;
    product.inventoryDetails->reorderPoint = reorder;
    return product;
}

QStringList names(const std::vector<ZeltoProduct>& products)
{
    QStringList result;
    for (const ZeltoProduct& product : products)
        result << product.name;
    return result;
}

TEST(ZeltoLocalInventoryFilterTest, KeepsWhatEveryFilterAndTheSearchAllow)
{
    ZeltoProduct cold = LocalTest::product("agua", "Agua fría", 1'500, 12);
    cold.inventoryDetails = ZeltoProductInventoryDetails();
    cold.inventoryDetails->subcategory = QStringLiteral("Frías");
    cold.barcode = QStringLiteral("7501234");
    ZeltoProduct cake = LocalTest::product("pastel", "Pastel", 9'000, std::nullopt);
    // Differs from the "Bebidas" of the other products by case alone, to show that the category
    // filter compares exactly.
    cake.category = QStringLiteral("bebidas");
    const std::vector<ZeltoProduct> catalog{
        cold,                                          // Bebidas, available
        tracked("cafe", "Café", 0, 2),                 // empty, needs restock
        tracked("leche", "Leche", 2, 2),               // replenish
        tracked("pan", "Pan", 3, 2),                   // available
        cake,                                          // bebidas, untracked
        LocalTest::service("envio", "Envío", 3'000),   // service
    };
    struct Case {
        const char* name;
        Filter filter;
        QStringList kept;
    };
    // Filled in the order query, category, kind, stock. Stock choices overlap: Leche, 2 in stock
    // with a minimum of 2, is both available and due for replenishment, and Café, at 0, is both
    // empty and due. In the last row, Café falls out by its stock, Pastel by its category and
    // Envío by its kind.
    const Case cases[] = {
        {"nothing set keeps all, by name", {}, {"Agua fría", "Café", "Envío", "Leche", "Pan", "Pastel"}},
        {"a query of spaces excludes nothing", {QStringLiteral("   "), {}, {}, Stock::all},
         {"Agua fría", "Café", "Envío", "Leche", "Pan", "Pastel"}},
        {"query ignores case and accents", {QStringLiteral(" CAFE "), {}, {}, Stock::all}, {"Café"}},
        {"query finds the subcategory", {QStringLiteral("frias"), {}, {}, Stock::all}, {"Agua fría"}},
        {"query finds the barcode", {QStringLiteral("750123"), {}, {}, Stock::all}, {"Agua fría"}},
        {"query finds the sku", {QStringLiteral("sku-pan"), {}, {}, Stock::all}, {"Pan"}},
        {"words must appear joined as typed", {QStringLiteral("agua pan"), {}, {}, Stock::all}, {}},
        {"category is exact", {{}, QStringLiteral("bebidas"), {}, Stock::all}, {"Pastel"}},
        {"kind product takes articles without details", {{}, {}, ZeltoInventoryProductKind::product, Stock::all},
         {"Agua fría", "Café", "Leche", "Pan", "Pastel"}},
        {"kind service", {{}, {}, ZeltoInventoryProductKind::service, Stock::all}, {"Envío"}},
        {"available", {{}, {}, {}, Stock::available}, {"Agua fría", "Leche", "Pan"}},
        {"replenish also takes the empty one", {{}, {}, {}, Stock::replenish}, {"Café", "Leche"}},
        {"empty", {{}, {}, {}, Stock::empty}, {"Café"}},
        {"untracked leaves the service out", {{}, {}, {}, Stock::untracked}, {"Pastel"}},
        {"all filters at once", {QStringLiteral("a"), QStringLiteral("Bebidas"), ZeltoInventoryProductKind::product, Stock::available},
         {"Agua fría", "Leche", "Pan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(c.filter.apply(catalog)), c.kept);
    }
}

TEST(ZeltoLocalInventoryFilterTest, NamesSortIgnoringAccentsThenByCodePointAndStayStable)
{
    // Without accents and case, this name equals the third and fourth; the tie then puts "E"
    // (U+0045) before "é" (U+00E9). The two identical names keep their input order, c before d.
    ZeltoProduct first = LocalTest::product("a", "éclair", 100, 1);
    ZeltoProduct second = LocalTest::product("b", "Zanahoria", 100, 1);
    ZeltoProduct third = LocalTest::product("c", "Eclair", 100, 1);
    ZeltoProduct twin = LocalTest::product("d", "Eclair", 100, 1);
    const std::vector<ZeltoProduct> sorted = Filter().apply({first, second, third, twin});
    EXPECT_EQ(names(sorted), (QStringList{"Eclair", "Eclair", "éclair", "Zanahoria"}));
    EXPECT_EQ(sorted[0].id, QStringLiteral("c"));
    EXPECT_EQ(sorted[1].id, QStringLiteral("d"));
    // If ñ counted as n, "nu" would go before "nube"; ñ therefore has to sort after n.
    EXPECT_TRUE(Filter::namePrecedes(QStringLiteral("nube"), QStringLiteral("ñu")));
    // Of two equal names neither precedes the other, as a sort's comparison requires.
    EXPECT_FALSE(Filter::namePrecedes(QStringLiteral("Eclair"), QStringLiteral("Eclair")));
}

TEST(ZeltoLocalInventoryFilterTest, APreparedCatalogListsPlacesInItselfAndKnowsWhereItCameFrom)
{
    const std::vector<ZeltoProduct> catalog{LocalTest::product("b", "Zanahoria", 100, 1),
                                            LocalTest::product("a", "Café", 100, 2),
                                            LocalTest::product("c", "Azúcar", 100, 0)};
    // The result points into this object's products, so it has to outlive kept.
    const Filter::Prepared prepared(catalog);
    Filter filter;
    filter.query = QStringLiteral("a");
    filter.stock = Stock::available;
    const std::vector<const ZeltoProduct*> kept = filter.apply(prepared);
    ASSERT_EQ(kept.size(), 2u);
    // products() keeps the order given, so Café is at index 1 there although it comes first by
    // name in the result. Azúcar also contains an a but has no stock.
    EXPECT_EQ(kept[0], &prepared.products()[1]);
    EXPECT_EQ(kept[0]->name, QStringLiteral("Café"));
    EXPECT_EQ(kept[1]->name, QStringLiteral("Zanahoria"));

    std::vector<ZeltoProduct> moved = catalog;
    // One changed count, 2 to 3, is enough to make it a different catalog.
    moved[1].stock = 3;
    struct Case {
        const char* name;
        std::vector<ZeltoProduct> products;
        bool isOf;
    };
    // The rows hold copies, so a match rests on contents and order, not on the vector's address.
    const Case cases[] = {
        {"the same catalog", catalog, true},
        {"the same articles in another order", {catalog[1], catalog[0], catalog[2]}, false},
        {"one stock moved", moved, false},
        {"one article fewer", {catalog[0], catalog[1]}, false},
        {"one more", {catalog[0], catalog[1], catalog[2], catalog[2]}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepared.isOf(c.products), c.isOf);
    }
}

TEST(ZeltoLocalInventoryFilterTest, CategoryChoicesAreTheDistinctStoredTexts)
{
    std::vector<ZeltoProduct> products;
    for (const char* category : {"bebidas", "Bebidas", "", " ", "Alimentos", "Bebidas"}) {
        ZeltoProduct product = LocalTest::product("x", "x", 100, 1);
        product.category = QString::fromUtf8(category);
        products.push_back(product);
    }
    // Empty text is left out but a single blank is kept, repeated texts appear once, and case
    // separates two choices: "B" (U+0042) sorts before "b" (U+0062).
    EXPECT_EQ(Filter::categories(products),
              (std::vector<QString>{QStringLiteral(" "), QStringLiteral("Alimentos"), QStringLiteral("Bebidas"),
                                    QStringLiteral("bebidas")}));
}

TEST(ZeltoLocalInventoryFilterTest, StockChoicesHaveTheirRawValuesAndTitles)
{
    // This list and raws follow the order of kStockCases and need an entry for each of its values,
    // as the loop indexes them together.
    const QStringList titles{"Cualquier existencia", "Con existencias", "Por reponer", "Sin existencias",
                             "Sin seguimiento"};
    const std::array<std::string_view, 5> raws{"all", "available", "replenish", "empty", "untracked"};
    for (size_t i = 0; i < Filter::kStockCases.size(); ++i) {
        EXPECT_EQ(title(Filter::kStockCases[i]), titles[qsizetype(i)]);
        EXPECT_EQ(rawValue(Filter::kStockCases[i]), raws[i]);
        EXPECT_EQ(fromRaw<Stock>(raws[i]), Filter::kStockCases[i]);
    }
    // Raw values are matched with case, so "All" is not "all".
    EXPECT_EQ(fromRaw<Stock>("All"), std::nullopt);
}

TEST(ZeltoLocalInventoryFilterTest, StockStateTakesTheFirstRuleThatHolds)
{
    struct Case {
        const char* name;
        ZeltoProduct product;
        const char* title;
        // Kept apart from the title: at zero with a minimum of 2 the title says empty, yet the
        // product still needs replenishing.
        bool replenish;
    };
    // A reorder point that is not negative decides before the minimum: with 5 in stock, a minimum
    // of 2 and a reorder point of 5, replenishing is due. A reorder point of -1 is passed over, so
    // the minimum of 2 decides and a stock of 3 is enough.
    const Case cases[] = {
        {"service", LocalTest::service("s", "Corte", 100), "Servicio", false},
        {"untracked", LocalTest::product("u", "Bolsa", 100, std::nullopt), "Sin seguimiento", false},
        {"zero at a minimum of 2", tracked("a", "A", 0, 2), "Sin existencias", true},
        {"negative without thresholds", tracked("b", "B", -1), "Sin existencias", false},
        {"at the minimum", tracked("c", "C", 2, 2), "Por reponer", true},
        {"above the minimum", tracked("d", "D", 3, 2), "Disponible", false},
        {"reorder point decides before the minimum", tracked("e", "E", 5, 2, 5), "Por reponer", true},
        {"a negative reorder point leaves it to the minimum", tracked("f", "F", 3, 2, -1), "Disponible", false},
        {"both negative", tracked("g", "G", 1, -1, -1), "Disponible", false},
        {"tracked without details", LocalTest::product("h", "H", 100, 1), "Disponible", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoLocalInventoryStockStatus(c.product).title(), QString::fromUtf8(c.title));
        EXPECT_EQ(ZeltoLocalInventoryStockStatus::needsReplenishment(c.product), c.replenish);
    }
}

TEST(ZeltoLocalInventoryFilterTest, TaxTreatmentTitles)
{
    struct Case {
        ZeltoLocalTaxTreatment treatment;
        const char* title;
    };
    // The rate is basis points divided by 100, with two decimals unless it is whole: 1'600 gives
    // 16%, 825 gives 8.25% and 5 gives 0.05%. A rate of zero has its own title, apart from exempt.
    const Case cases[] = {
        {ZeltoLocalTaxTreatment::exempt(), "Exento"},
        {ZeltoLocalTaxTreatment::included(0), "Tasa 0%"},
        {ZeltoLocalTaxTreatment::included(1'600), "16% incluido"},
        {ZeltoLocalTaxTreatment::included(800), "8% incluido"},
        {ZeltoLocalTaxTreatment::included(1'650), "16.50% incluido"},
        {ZeltoLocalTaxTreatment::included(825), "8.25% incluido"},
        {ZeltoLocalTaxTreatment::included(5), "0.05% incluido"},
        {ZeltoLocalTaxTreatment::included(10'000), "100% incluido"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.treatment.title(), QString::fromUtf8(c.title)) << c.title;
}

// Starts with the UTF-8 byte order mark. Literals are split after an escape because a hex digit
// that follows, such as the d after \xB3, would be read as part of the escape.
const QByteArray kHeader = QByteArray("\xEF\xBB\xBF")
                           + "\"Nombre\",\"SKU\",\"C\xC3\xB3" "digo de barras\",\"Categor\xC3\xAD" "a\","
                             "\"Subcategor\xC3\xAD" "a\",\"Tipo\",\"Existencias\",\"M\xC3\xAD" "nimo\",\"Reorden\","
                             "\"Estado\",\"Precio MXN\"";

TEST(ZeltoLocalInventoryFilterTest, AnEmptyInventoryExportsTheHeaderOnly)
{
    // No line break follows the header here: CRLF stands between lines, not after the last.
    EXPECT_EQ(ZeltoLocalInventoryCSV(std::vector<ZeltoProduct>{}).data, kHeader);
}

TEST(ZeltoLocalInventoryFilterTest, ExportWritesElevenGuardedCellsPerArticle)
{
    // The name begins with a blank and an equals sign: the export puts an apostrophe in front,
    // which keeps a spreadsheet from taking the cell as a formula, and doubles the inner quotes.
    // The negative stock stays a bare number without an apostrophe.
    ZeltoProduct negative = tracked("m", " =Mezcla \"fina\"", -3, 2, 1);
    negative.sku = QStringLiteral("M-1");
    negative.barcode = QString();
    negative.category = QStringLiteral(" Bebidas ");
    negative.inventoryDetails->subcategory = QStringLiteral("Frías");
    negative.priceCents = 1'250;
    ZeltoProduct plain = LocalTest::product("p", "Pan", 5, std::nullopt);
    plain.sku = QStringLiteral("P");
    plain.barcode = QStringLiteral("75");
    ZeltoProduct cut = LocalTest::service("s", "Corte", 15'000);
    cut.sku = QStringLiteral("S");
    // A count on a service is not exported: its stock cell stays empty.
    cut.stock = 4;
    // Text cells are quoted and numbers are not; a number with no value becomes an empty quoted
    // cell. Prices are cents written with two decimals, so 5 gives 0.05 and 1'250 gives 12.50.
    const QByteArray expected =
        kHeader + "\r\n"
        + "\"' =Mezcla \"\"fina\"\"\",\"M-1\",\"\",\" Bebidas \",\"Fr\xC3\xAD" "as\",\"Producto\",-3,2,1,"
          "\"Sin existencias\",12.50\r\n"
        + "\"Pan\",\"P\",\"75\",\"Bebidas\",\"\",\"Producto\",\"\",\"\",\"\",\"Sin seguimiento\",0.05\r\n"
        + "\"Corte\",\"S\",\"\",\"Bebidas\",\"\",\"Servicio\",\"\",\"\",\"\",\"Servicio\",150.00";
    EXPECT_EQ(ZeltoLocalInventoryCSV({negative, plain, cut}).data, expected);
}

}  // namespace
