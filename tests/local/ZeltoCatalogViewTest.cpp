/*
 * Drives the catalog pane as a cashier would, by typing, scanning and pressing, and checks what
 * reaches the store and what the pane then shows. Under the fixture, open() builds a store and a
 * pane over it; a tile or a scan calls back into the store, and the store's stateChanged signal
 * sends the new catalog and order to the pane through setInputs. Fixture fields record which
 * callbacks ran. Widgets are found by object name in the current pane, so open() comes first and
 * pointers from before a second open() are stale. The test with 50,000 products builds its pane
 * without a store.
 */
#include <set>

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCatalogView.h"
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoScanInput.h"
#include "platform/ZeltoSettings.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoCatalogLayoutPicker.h"

namespace {

using namespace ScreenTest;

// The notice is compared as a whole string, so a change of its wording in the pane has to be
// repeated here. The scan cases use it both for an unknown code in the code field and for an
// unknown folio in the search field.
const QString kNoMatch = QStringLiteral("El código no coincide con un producto ni con un pedido.");

// Builds a product priced at 2'000 cents with 50 units unless the caller says otherwise. An empty
// subcategory leaves the inventory details as LocalTest::product made them; only a non-empty one
// creates them here. Code that writes through inventoryDetails afterwards, as one of the tab cases
// does, therefore has to start from an article that was given a subcategory.
ZeltoProduct article(const char* id, const char* name, const char* barcode, const char* sku,
                     std::optional<int64_t> stock = 50, const char* category = "Bebidas",
                     const char* subcategory = "")
{
    ZeltoProduct product = LocalTest::product(id, name, 2'000, stock);
    product.barcode = QString::fromUtf8(barcode);
    product.sku = QString::fromUtf8(sku);
    product.category = QString::fromUtf8(category);
    if (*subcategory) {
        product.inventoryDetails = ZeltoProductInventoryDetails();
        product.inventoryDetails->subcategory = QString::fromUtf8(subcategory);
    }
    return product;
}

// The catalog pane wired to a real store the way the register window wires
// it: tiles add through the window (failures go to its alert), scans add
// directly and hand failures back, folios of `openableFolios` open.
class CatalogViewTest : public LocalTest::Fixture {
protected:
    // Members are destroyed in reverse order: the pane goes first, then the store its callbacks
    // use, then these settings the pane was built with. Keep the three in this order. A test that
    // needs a stored preference sets it here before open().
    ZeltoMemorySettingsStore settings;
    std::unique_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoCatalogView> pane;
    // Empty unless a test fills it, so by default the order callback answers false for every text.
    // It is read at the moment of the scan, which is why a test may fill it after open().
    std::set<int64_t> openableFolios;
    // Holds each text the pane passed on as a possible order, including those the callback then
    // turned down. An empty list after a scan means that the pane settled the text without asking.
    QStringList scannedOrders;
    // Set only by the tile callback. A scan the store refuses leaves it empty, because that error
    // travels back into the pane instead.
    std::optional<QString> windowFailure;
    int quickProducts = 0;
    int quickNumbers = 0;
    // Numbers the database files, so that each open() within one test starts from a file of its
    // own and finds none of the orders an earlier round wrote.
    int m_opened = 0;

    void open(std::vector<ZeltoProduct> catalog)
    {
        ZeltoDemoState state = business();
        state.catalog = std::move(catalog);
        store = openDemo(state, QStringLiteral("demo-%1.sqlite3").arg(++m_opened));
        pane = std::make_unique<ZeltoCatalogView>(
            store->state().catalog, store->state().order.lines,
            [this](const QString& productID) {
                // A tile has nowhere to show a refusal, so the error stops here and is kept as the
                // window's alert. The scan callback below has no such catch: the pane must receive
                // the error itself to show its text beside the code field.
                try {
                    store->add(productID, 1);
                } catch (const ZeltoError& error) {
                    windowFailure = error.description();
                }
            },
            [this](const QString& productID, int64_t quantity) { store->add(productID, quantity); },
            [this](const QString& text) {
                // Recorded before the folio is looked up, so that a refused text counts as asked
                // too. The answer is true only if the text reads as a folio and the test listed
                // that folio: with {42}, "#42" and "00042" open while "#12" does not.
                scannedOrders << text;
                const std::optional<int64_t> folio = ZeltoScanInput::localFolio(text);
                return folio && openableFolios.count(*folio) > 0;
            },
            [this] { ++quickProducts; }, [this] { ++quickNumbers; }, store->allowsOutOfStockInCurrentOrder(),
            settings, false);
        // Closes the loop from the store back to the pane; without it the tiles would go on
        // showing the availability from before an addition. The pane is the connection's context
        // object, so the connection ends when the pane is destroyed.
        QObject::connect(store.get(), &ZeltoDemoRegister::stateChanged, pane.get(), [this] {
            pane->setInputs(store->state().catalog, store->state().order.lines,
                            store->allowsOutOfStockInCurrentOrder());
        });
        // The size is set before the pane is shown, so the tiles are laid out for 900 by 700 from
        // the start and the number that fits doesn't depend on a default size.
        pane->resize(900, 700);
        // Tiles exist only on screen.
        pane->show();
    }

    std::vector<ZeltoProduct> standardCatalog() const
    {
        // The searches and scans count on these texts. All three SKUs end in "-01", so that
        // fragment finds three products, while "0028" occurs only in the tea's barcode. Two
        // products are in "Bebidas" and one in "Panadería", which gives that tab a count of one.
        return {article("cafe", "Café americano", "7501000000011", "CAF-01"),
                article("te", "Té verde", "7501000000028", "TE-01"),
                article("galleta", "Galleta de nuez", "7501000000035", "GAL-01", 50, "Panadería")};
    }

    // Units of a product in the current order.
    int64_t inOrder(const QString& id) const
    {
        // A product without a line counts as 0 units, so callers can't tell a missing line from
        // one with quantity 0. It reads the store and not the pane, which shows that an addition
        // really arrived.
        for (const ZeltoOrderLine& line : store->state().order.lines)
            if (line.id() == id)
                return line.quantity;
        return 0;
    }

    // These accessors search the pane on each call instead of keeping pointers, because open()
    // replaces the pane and every widget in it.
    QLineEdit* codeField() const { return named<QLineEdit>(*pane, QStringLiteral("zelto-local-scan")); }
    QLineEdit* searchField() const { return named<QLineEdit>(*pane, QStringLiteral("catalog-search")); }
    QLabel* notice() const { return named<QLabel>(*pane, QStringLiteral("zelto-local-scan-notice")); }
    bool noticeShown() const { return shown(notice(), *pane); }

    // What a USB reader does: the characters of the code, then Return.
    void wedge(QLineEdit* field, const QString& code)
    {
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Goes through the editor as a user does: open it, type, press Done. click() does nothing on a
    // disabled button, so the text has to be a quantity the editor accepts, or the scan quantity
    // stays as it was. The ASSERT leaves only this helper; the calling test runs on.
    void setScanQuantity(const QString& typed)
    {
        named<QToolButton>(*pane, QStringLiteral("zelto-local-scan-quantity"))->click();
        auto* field = named<QLineEdit>(*pane, QStringLiteral("zelto-local-scan-quantity-field"));
        ASSERT_NE(field, nullptr);
        type(field, typed);
        named<QPushButton>(*pane, QStringLiteral("zelto-local-scan-quantity-done"))->click();
        drain();
    }

    // Finds a tile's button by its accessible name, since all of them share one object name. The
    // result is null when no such tile has been built, which is also the case for products outside
    // the visible area. After a change of the order, look the button up again rather than keep the
    // old pointer.
    QPushButton* addButton(const QString& name) const
    {
        for (QPushButton* add : pane->findChildren<QPushButton*>(QStringLiteral("zelto-catalog-add-product")))
            if (add->accessibleName() == QStringLiteral("Agregar ") + name)
                return add;
        return nullptr;
    }

    // A hidden strip gives an empty list, the same as a strip without tabs, so the expectations
    // describe what a user can see.
    QStringList tabTitles(const QString& identifier) const
    {
        QStringList titles;
        auto* area = named<QScrollArea>(*pane, identifier);
        if (!shown(area, *pane))
            return titles;
        for (QPushButton* tab : area->widget()->findChildren<QPushButton*>())
            titles << tab->text();
        return titles;
    }

    // Presses the first tab with this title and returns at once, so the list of pointers isn't
    // used again after drain() has let the pane react. A title that isn't there is reported as a
    // failure, but the test continues.
    void chooseTab(const QString& identifier, const QString& title)
    {
        auto* area = named<QScrollArea>(*pane, identifier);
        for (QPushButton* tab : area->widget()->findChildren<QPushButton*>())
            if (tab->text() == title) {
                tab->click();
                drain();
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }

    QString resultCount() const { return named<QLabel>(*pane, QStringLiteral("catalog-result-count"))->text(); }
    // An empty string means that the label is hidden. This lets a table of cases state "products
    // are listed" and the exact message in one column.
    QString emptyState() const
    {
        auto* label = named<QLabel>(*pane, QStringLiteral("catalog-empty-state"));
        return shown(label, *pane) ? label->text() : QString();
    }
};

// A barcode that matches a product is settled by the catalog alone: one unit is added, no order
// lookup takes place, and the field is emptied so that the next scan doesn't append to the old
// code.
TEST_F(CatalogViewTest, KeyboardWedgeAddsTheScannedProductAndEmptiesTheField)
{
    open(standardCatalog());
    QLineEdit* field = codeField();
    field->setFocus();

    wedge(field, QStringLiteral("7501000000028"));

    EXPECT_EQ(inOrder(QStringLiteral("te")), 1);
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(noticeShown());
    EXPECT_TRUE(scannedOrders.isEmpty());
}

TEST_F(CatalogViewTest, ScanQuantityAppliesToTheNextScannedProductOnly)
{
    open(standardCatalog());
    auto* control = named<QToolButton>(*pane, QStringLiteral("zelto-local-scan-quantity"));
    EXPECT_EQ(control->toolTip(), QStringLiteral("Cantidad al escanear: 1"));
    // Its symbol alone shows; the quantity is in its help text.
    EXPECT_EQ(control->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(control->icon().isNull());
    setScanQuantity(QStringLiteral("5"));
    EXPECT_EQ(control->toolTip(), QStringLiteral("Cantidad al escanear: 5"));

    // The quantity of 5 is used up by the first scan and falls back to 1, so three scans give 5 +
    // 1 + 1 = 7 units. A quantity that stuck would give 15, and one that was ignored would give 3.
    for (int scan = 0; scan < 3; ++scan)
        wedge(codeField(), QStringLiteral("7501000000011"));

    EXPECT_EQ(inOrder(QStringLiteral("cafe")), 7);
    EXPECT_EQ(named<QToolButton>(*pane, QStringLiteral("zelto-local-scan-quantity"))->toolTip(),
              QStringLiteral("Cantidad al escanear: 1"));
}

TEST_F(CatalogViewTest, ScanQuantityEditorRefusesOutOfRangeQuantities)
{
    open(standardCatalog());
    named<QToolButton>(*pane, QStringLiteral("zelto-local-scan-quantity"))->click();
    auto* done = named<QPushButton>(*pane, QStringLiteral("zelto-local-scan-quantity-done"));
    auto* field = named<QLineEdit>(*pane, QStringLiteral("zelto-local-scan-quantity-field"));
    ASSERT_NE(field, nullptr);
    auto* refusal = named<QLabel>(*pane, QStringLiteral("zelto-local-scan-quantity-refusal"));
    ASSERT_NE(refusal, nullptr);
    const QString range = QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.");
    struct Case {
        QString typed;
        QString said;
    };
    // The range is 1 to 9999: "0" lies below it, "99999" above it, and the others aren't
    // quantities in it at all. Empty text is a case apart: Done is disabled, yet no refusal
    // appears, because nothing wrong has been typed so far.
    for (const Case& c : {Case{QStringLiteral("0"), range}, Case{QStringLiteral("abc"), range},
                          Case{QStringLiteral("-5"), range}, Case{QStringLiteral("99999"), range},
                          Case{QString(), QString()}}) {
        SCOPED_TRACE(c.typed.toStdString());
        type(field, c.typed);
        // What was typed stays as typed; the refusal says why.
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_FALSE(done->isEnabled());
        EXPECT_EQ(shown(refusal, *pane) ? refusal->text() : QString(), c.said);
    }
    // The upper end of the range is itself accepted. Since the previous cases left refusals
    // behind, this also checks that a valid text hides the label again.
    type(field, QStringLiteral("9999"));
    EXPECT_TRUE(done->isEnabled());
    EXPECT_FALSE(shown(refusal, *pane));
}

TEST_F(CatalogViewTest, ScanOutcomesFollowTheCatalogAndTheStoredFolios)
{
    struct Case {
        const char* name;
        std::vector<ZeltoProduct> catalog;
        bool fromSearch;
        QString typed;
        // The product added (one unit), if any.
        QString addedID;
        QString fieldAfter;
        QString notice;
        bool askedForFolio;
    };
    // Both products carry barcode "111", and the scan has to settle on the one that stands first
    // in the catalog.
    const std::vector<ZeltoProduct> twins = {article("first", "Primero", "111", "P-1"),
                                             article("second", "Segundo", "111", "P-2")};
    // The SKU of the earlier product equals the barcode of the later one. A single pass that
    // accepted either kind of match would stop at "early"; the expected "late" needs the barcodes
    // of the whole catalog to be tried before any SKU.
    const std::vector<ZeltoProduct> skuVersusBarcode = {article("early", "Temprano", "900", "ABC-9"),
                                                        article("late", "Tardío", "ABC-9", "L-1")};
    // The order of attempts is barcode, then SKU without regard to case, then stored folio. What
    // happens after a miss depends on the field and the text: "000" in the code field and "#12" in
    // the search field bring up the notice, while "verde" in the search field stays as a filter
    // with no notice. Blank text ends before any of these attempts, so the folio callback isn't
    // asked.
    const Case cases[] = {
        {"exact barcode in the code field", standardCatalog(), false, QStringLiteral("7501000000035"),
         QStringLiteral("galleta"), QString(), QString(), false},
        {"SKU in another case from the search field", standardCatalog(), true, QStringLiteral("caf-01"),
         QStringLiteral("cafe"), QString(), QString(), false},
        {"code with blanks around", standardCatalog(), false, QStringLiteral("  TE-01 "), QStringLiteral("te"),
         QString(), QString(), false},
        {"two products with one barcode: the first", twins, false, QStringLiteral("111"), QStringLiteral("first"),
         QString(), QString(), false},
        {"a barcode beats an earlier product's SKU", skuVersusBarcode, false, QStringLiteral("ABC-9"),
         QStringLiteral("late"), QString(), QString(), false},
        {"unknown code in the code field", standardCatalog(), false, QStringLiteral("000"), QString(),
         QStringLiteral("000"), kNoMatch, true},
        {"plain search text stays as the filter", standardCatalog(), true, QStringLiteral("verde"), QString(),
         QStringLiteral("verde"), QString(), true},
        {"unknown folio from the search field", standardCatalog(), true, QStringLiteral("#12"), QString(),
         QStringLiteral("#12"), kNoMatch, true},
        {"stored folio from the search field opens", standardCatalog(), true, QStringLiteral("#42"), QString(),
         QString(), QString(), true},
        {"stored folio from the code field opens", standardCatalog(), false, QStringLiteral("00042"), QString(),
         QString(), QString(), true},
        {"only blanks do nothing", standardCatalog(), false, QStringLiteral("   "), QString(), QStringLiteral("   "),
         QString(), false},
    };
    // Each case opens a new store, so units and notices can't carry over. The list of asked texts
    // belongs to the fixture and outlives open(), which is why it is cleared by hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.catalog);
        openableFolios = {42};
        scannedOrders.clear();
        QLineEdit* field = c.fromSearch ? searchField() : codeField();
        wedge(field, c.typed);

        // The sum runs over all lines of the order, so the check also catches a unit added to some
        // product other than the expected one. inOrder() alone would miss that.
        int64_t units = 0;
        for (const ZeltoOrderLine& line : store->state().order.lines)
            units += line.quantity;
        EXPECT_EQ(units, c.addedID.isEmpty() ? 0 : 1);
        if (!c.addedID.isEmpty()) {
            EXPECT_EQ(inOrder(c.addedID), 1);
        }
        EXPECT_EQ(field->text(), c.fieldAfter);
        EXPECT_EQ(noticeShown(), !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(notice()->text(), c.notice);
        }
        EXPECT_EQ(!scannedOrders.isEmpty(), c.askedForFolio);
    }
}

// The button judges the code with its blanks stripped: three spaces leave it disabled, although
// the field isn't empty. Once enabled, it takes the same road as Return and adds the product.
TEST_F(CatalogViewTest, ConsultButtonIsDisabledForABlankCodeAndScansOtherwise)
{
    open(standardCatalog());
    auto* consult = named<QToolButton>(*pane, QStringLiteral("catalog-scan-consult"));
    type(codeField(), QStringLiteral("   "));
    EXPECT_FALSE(consult->isEnabled());
    type(codeField(), QStringLiteral("7501000000011"));
    ASSERT_TRUE(consult->isEnabled());
    consult->click();
    EXPECT_EQ(inOrder(QStringLiteral("cafe")), 1);
}

TEST_F(CatalogViewTest, RefusedScanKeepsCodeAndQuantityAndShowsTheStoreMessageWhileTheCodeStays)
{
    // Three units in stock against a scan quantity of 4 make the store refuse, while each value by
    // itself is valid. Code and quantity must both survive, so that the cashier can correct either
    // one and scan again.
    open({article("pan", "Pan dulce", "555", "PAN-1", 3)});
    setScanQuantity(QStringLiteral("4"));
    const ZeltoDemoState before = store->state();

    wedge(codeField(), QStringLiteral("555"));

    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(codeField()->text(), QStringLiteral("555"));
    ASSERT_TRUE(noticeShown());
    // The expected text comes from asking the store for the same addition directly. This works
    // only because the refused scan left the order unchanged; otherwise the second attempt would
    // meet a different state and might be answered differently.
    const QString refusal = LocalTest::failureOf([&] { store->add(QStringLiteral("pan"), 4); });
    ASSERT_NE(refusal, LocalTest::kNoFailure);
    EXPECT_EQ(notice()->text(), refusal);
    EXPECT_EQ(named<QToolButton>(*pane, QStringLiteral("zelto-local-scan-quantity"))->toolTip(),
              QStringLiteral("Cantidad al escanear: 4"));

    // Correcting the code hides the notice; typing it back shows it again.
    QTest::keyClick(codeField(), Qt::Key_Backspace);
    EXPECT_FALSE(noticeShown());
    QTest::keyClicks(codeField(), QStringLiteral("5"));
    EXPECT_TRUE(noticeShown());
}

TEST_F(CatalogViewTest, TileAddsOneUnitThroughTheWindowAndShowsAvailability)
{
    open(standardCatalog());
    QPushButton* add = addButton(QStringLiteral("Té verde"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Agregar a la orden"));
    add->click();
    drain();
    // The button is looked up again, since the first addition went through the store and back into
    // the pane, which may have made the tile anew.
    addButton(QStringLiteral("Té verde"))->click();
    drain();

    EXPECT_EQ(inOrder(QStringLiteral("te")), 2);
    EXPECT_FALSE(windowFailure.has_value());
}

// With one unit in stock, the first press puts that unit into the order and leaves nothing to add.
// Units in the current order therefore count against the tile at once, before any charge is made.
TEST_F(CatalogViewTest, TileOfAnExhaustedProductIsDisabledAndExplainsWhy)
{
    open({article("pan", "Pan dulce", "555", "PAN-1", 1)});
    addButton(QStringLiteral("Pan dulce"))->click();
    drain();

    QPushButton* add = addButton(QStringLiteral("Pan dulce"));
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), QStringLiteral("Sin más unidades"));
    EXPECT_EQ(inOrder(QStringLiteral("pan")), 1);
}

TEST_F(CatalogViewTest, SearchIgnoresCaseAndAccentsAndCountsResults)
{
    open(standardCatalog());
    struct Case {
        const char* name;
        QString query;
        QString count;
        QString emptyState;
    };
    // Case and accents are ignored in both directions: "CAFE" finds "Café americano", and "té"
    // also matches plain letters. The blanks around "  pizza " are dropped, as the quoted word in
    // the message shows. The count is singular for exactly 1 and plural for 0 and 3.
    const Case cases[] = {
        {"accent-free and upper case name", QStringLiteral("CAFE"), QStringLiteral("1 artículo"), QString()},
        {"part of a SKU", QStringLiteral("-01"), QStringLiteral("3 artículos"), QString()},
        {"part of a barcode", QStringLiteral("0028"), QStringLiteral("1 artículo"), QString()},
        {"accented query against plain text", QStringLiteral("té"), QStringLiteral("1 artículo"), QString()},
        {"nothing matches", QStringLiteral("  pizza "), QStringLiteral("0 artículos"),
         QStringLiteral("No hay resultados para “pizza”")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(searchField(), c.query);
        EXPECT_EQ(resultCount(), c.count);
        EXPECT_EQ(emptyState(), c.emptyState);
    }
}

// An empty catalog has its own message, and it takes precedence over the one for a search without
// results, since no other search would help here.
TEST_F(CatalogViewTest, EmptyCatalogShowsItsStateWhateverIsTyped)
{
    open({});
    EXPECT_EQ(emptyState(), QStringLiteral("Sin productos ni servicios"));
    type(searchField(), QStringLiteral("algo"));
    EXPECT_EQ(emptyState(), QStringLiteral("Sin productos ni servicios"));
    EXPECT_EQ(resultCount(), QStringLiteral("0 artículos"));
}

TEST_F(CatalogViewTest, TabsFollowNaturalOrderAndSubcategoriesFollowTheCategory)
{
    // Digits sort by value, so "a9" comes before "a10", and letters sort without regard to case,
    // so "B" follows both. Product "d" has no category: it adds no category tab, yet its
    // subcategory "Tibios" is listed while all categories are shown.
    open({article("a", "A", "", "", 1, "a10", "Fríos"), article("b", "B", "", "", 1, "a9", "Calientes"),
          article("c", "C", "", "", 1, "B", "Fríos"), article("d", "D", "", "", 1, "", "Tibios")});

    EXPECT_EQ(tabTitles(QStringLiteral("catalog-category")),
              (QStringList{QStringLiteral("Todos"), QStringLiteral("a9"), QStringLiteral("a10"), QStringLiteral("B")}));
    EXPECT_EQ(tabTitles(QStringLiteral("catalog-subcategory")),
              (QStringList{QStringLiteral("Todas"), QStringLiteral("Calientes"), QStringLiteral("Fríos"),
                           QStringLiteral("Tibios")}));

    // While all categories are shown, a subcategory spans them: "Fríos" finds "a" in category
    // "a10" and "c" in "B", hence two.
    chooseTab(QStringLiteral("catalog-subcategory"), QStringLiteral("Fríos"));
    EXPECT_EQ(resultCount(), QStringLiteral("2 artículos"));

    // Category "a9" has no "Fríos", so the subcategory chosen before must be dropped along with
    // its tab. Were it still filtering, the count would be 0 instead of 1.
    chooseTab(QStringLiteral("catalog-category"), QStringLiteral("a9"));
    EXPECT_EQ(tabTitles(QStringLiteral("catalog-subcategory")),
              (QStringList{QStringLiteral("Todas"), QStringLiteral("Calientes")}));
    EXPECT_EQ(resultCount(), QStringLiteral("1 artículo"));
}

// The chosen tab is drawn in a heavier weight than the others: its title
// still fits whole, whichever tab is chosen.
TEST_F(CatalogViewTest, AChosenTabsTitleFitsInItsHeavierWeight)
{
    open({article("a", "A", "", "", 1, "Alimentos", "Panadería y repostería"), article("b", "B", "", "", 1, "Bebidas")});
    pane->resize(1024, 768);
    for (const char* title : {"Todos", "Alimentos", "Bebidas"}) {
        SCOPED_TRACE(title);
        chooseTab(QStringLiteral("catalog-category"), QString::fromUtf8(title));
        if (QString::fromUtf8(title) == QStringLiteral("Alimentos"))
            chooseTab(QStringLiteral("catalog-subcategory"), QStringLiteral("Panadería y repostería"));
        // Pending layout work has to run first, or the widths measured below would be those from
        // before the press.
        QCoreApplication::processEvents();
        for (const char* strip : {"catalog-category", "catalog-subcategory"}) {
            auto* area = named<QScrollArea>(*pane, QString::fromLatin1(strip));
            for (QPushButton* tab : area->widget()->findChildren<QPushButton*>()) {
                if (!tab->isChecked() || !tab->isVisible())
                    continue;
                // The title is measured in DemiBold whatever weight the tab's font reports, as
                // that is the weight it is drawn in when chosen. Its width plus 20 pixels must fit
                // inside the tab.
                QFont drawn = tab->font();
                drawn.setWeight(QFont::DemiBold);
                EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(tab->text()) + 20, tab->width()) << tab->text().toStdString();
            }
        }
    }
}

TEST_F(CatalogViewTest, SelectedCategoryThatLeavesTheCatalogFallsBackToAll)
{
    open({article("a", "A", "", "", 1, "Bebidas", "Fríos"), article("b", "B", "", "", 1, "Pan", "Dulce")});
    chooseTab(QStringLiteral("catalog-category"), QStringLiteral("Pan"));
    chooseTab(QStringLiteral("catalog-subcategory"), QStringLiteral("Dulce"));
    ASSERT_EQ(resultCount(), QStringLiteral("1 artículo"));

    // The category was renamed while the pane is shown.
    pane->setInputs({article("a", "A", "", "", 1, "Bebidas", "Fríos"),
                     article("b", "B", "", "", 1, "Panadería", "Dulce")},
                    {}, false);

    // Both filters have to go for two products to show. "Dulce" still exists in the new catalog,
    // under "Panadería", but it was chosen inside a category that is gone; if it were kept, only
    // "b" would be counted.
    EXPECT_EQ(resultCount(), QStringLiteral("2 artículos"));
    for (const QString& identifier : {QStringLiteral("catalog-category"), QStringLiteral("catalog-subcategory")}) {
        SCOPED_TRACE(identifier.toStdString());
        auto* area = named<QScrollArea>(*pane, identifier);
        for (QPushButton* tab : area->widget()->findChildren<QPushButton*>())
            EXPECT_EQ(tab->isChecked(), tab->text() == QStringLiteral("Todos") || tab->text() == QStringLiteral("Todas"));
    }
}

// What a pane shows in a row of tabs, and which tab is selected.
QStringList titlesOf(ZeltoCatalogView& view, const QString& identifier)
{
    QStringList titles;
    auto* area = named<QScrollArea>(view, identifier);
    if (!area->isVisibleTo(&view))
        return titles;
    // The checked tab is put in brackets, so comparing two lists covers the titles, their order
    // and the selection together.
    for (QPushButton* tab : area->widget()->findChildren<QPushButton*>())
        titles << (tab->isChecked() ? QStringLiteral("[%1]").arg(tab->text()) : tab->text());
    return titles;
}

// Updates one pane in place through setInputs and builds another from the changed catalog, then
// requires both to show the same. The fresh pane serves as the expected value, so a new case needs
// only a name and a change.
TEST_F(CatalogViewTest, StoreChangesLeaveTheTabsAsAPaneMadeForTheNewCatalogShowsThem)
{
    const std::vector<ZeltoProduct> start{
        article("a", "A", "", "", 1, "Bebidas", "Fríos"), article("b", "B", "", "", 1, "Bebidas", "Calientes"),
        article("c", "C", "", "", 1, "Pan", "Dulce"),     article("d", "D", "", "", 1, "pan", "Salado"),
        article("e", "E", "", "", 1, "a9", "Fríos")};
    using Change = std::function<void(std::vector<ZeltoProduct>&)>;
    struct Case {
        const char* name;
        Change change;
    };
    // The indexes refer to start. Renaming [0] leaves "Bebidas" alive through "b"; renaming [4]
    // makes "a9" vanish; changing the subcategory of [4] leaves "Fríos" on "a"; erasing [3]
    // removes "pan" but keeps "Pan", which differs only in case.
    const Case cases[] = {
        {"a stock figure", [](auto& products) { products[1].stock = 0; }},
        {"a new category between others",
         [](auto& products) { products.push_back(article("f", "F", "", "", 1, "a10", "Nuevos")); }},
        {"one of two products of a category renamed",
         [](auto& products) { products[0].category = QStringLiteral("Pan"); }},
        {"the last product of a category renamed",
         [](auto& products) { products[4].category = QStringLiteral("a11"); }},
        {"a subcategory that another category still carries",
         [](auto& products) { products[4].inventoryDetails->subcategory = QStringLiteral("Tibios"); }},
        {"the lower-case twin of a category removed", [](auto& products) { products.erase(products.begin() + 3); }},
        {"a product inserted at the front", [](auto& products) {
             products.insert(products.begin(), article("g", "G", "", "", 1, "Abarrotes", "Secos"));
         }},
        {"every product gone", [](auto& products) { products.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZeltoProduct> changed = start;
        c.change(changed);
        // Each change is tried with nothing chosen and again with "Pan" chosen, because a
        // selection has to survive or fall back while the tabs around it move.
        for (const std::optional<QString>& category : {std::optional<QString>(), std::optional<QString>("Pan")}) {
            SCOPED_TRACE(category.value_or(QStringLiteral("Todos")).toStdString());
            open(start);
            if (category)
                chooseTab(QStringLiteral("catalog-category"), *category);
            pane->setInputs(changed, {}, false);
            drain();

            // The callbacks are null because only tabs are pressed in this pane, and those call
            // nothing outside it. It gets the same size as the other pane, so that layout can't
            // make the two differ.
            ZeltoCatalogView fresh(changed, {}, nullptr, nullptr, nullptr, nullptr, nullptr, false, settings, false);
            fresh.resize(900, 700);
            fresh.show();
            auto* freshArea = named<QScrollArea>(fresh, QStringLiteral("catalog-category"));
            // If the change took "Pan" away, there is nothing to press and the fresh pane stays on
            // all products, which is just what the updated pane must have fallen back to.
            if (category && freshArea->isVisibleTo(&fresh))
                for (QPushButton* tab : freshArea->widget()->findChildren<QPushButton*>())
                    if (tab->text() == *category)
                        tab->click();
            drain();
            for (const QString& identifier : {QStringLiteral("catalog-category"), QStringLiteral("catalog-subcategory")})
                EXPECT_EQ(titlesOf(*pane, identifier), titlesOf(fresh, identifier)) << identifier.toStdString();
            EXPECT_EQ(pane->visibleProducts(), fresh.visibleProducts());
        }
    }
}

TEST_F(CatalogViewTest, AStoreChangeThatKeepsTheNamesKeepsTheTabsAndTheirSelection)
{
    open(standardCatalog());
    chooseTab(QStringLiteral("catalog-category"), QStringLiteral("Panadería"));
    // QPointer turns null when its button is deleted, so it shows whether the strip kept this very
    // tab or made another with the same title. A plain pointer would be left dangling.
    QPointer<QPushButton> chosen;
    for (QPushButton* tab : named<QScrollArea>(*pane, QStringLiteral("catalog-category"))->findChildren<QPushButton*>())
        if (tab->text() == QStringLiteral("Panadería"))
            chosen = tab;
    ASSERT_TRUE(chosen);

    // A scan changes the order and goes through the store back to the pane.
    wedge(codeField(), QStringLiteral("7501000000035"));
    ASSERT_EQ(inOrder(QStringLiteral("galleta")), 1);
    drain();
    ASSERT_TRUE(chosen) << "the tab was made again";
    EXPECT_TRUE(chosen->isChecked());

    // Pressing the selected tab again leaves it selected.
    chosen->click();
    drain();
    EXPECT_EQ(titlesOf(*pane, QStringLiteral("catalog-category")),
              (QStringList{QStringLiteral("Todos"), QStringLiteral("Bebidas"), QStringLiteral("[Panadería]")}));
    EXPECT_EQ(resultCount(), QStringLiteral("1 artículo"));
}

TEST_F(CatalogViewTest, ListLayoutStillAddsFromItsRows)
{
    // Set before open(), because the pane has to take its layout from the stored preference when
    // it is built. Tiles and rows share the same object and accessible names, so addButton()
    // serves both.
    settings.setValue(QStringLiteral("zelto.catalog.grid"), false);
    open(standardCatalog());
    EXPECT_FALSE(named<ZeltoCatalogLayoutPicker>(*pane, QStringLiteral("zelto-catalog-layout"))->useGrid());
    addButton(QStringLiteral("Café americano"))->click();
    EXPECT_EQ(inOrder(QStringLiteral("cafe")), 1);
}

TEST(ZeltoCatalogViewLargeTest, FiftyThousandProductsBuildOnlyTheTilesOnScreen)
{
    // The kind follows from number % 4, so "Café" falls on 2, 6, 10 and so on. The number 4 itself
    // is a "Tornillo", which makes p42 the first product that matches "cafe 4".
    const char* kinds[] = {"Tornillo", "Clavo", "Café", "Taquete"};
    std::vector<ZeltoProduct> catalog;
    for (int number = 0; number < 50'000; ++number) {
        ZeltoProduct product = LocalTest::product("", "", 1'000 + number, 10);
        product.id = QStringLiteral("p%1").arg(number);
        product.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(kinds[number % 4])).arg(number);
        product.sku = QStringLiteral("SKU-%1").arg(number);
        catalog.push_back(std::move(product));
    }
    ZeltoMemorySettingsStore settings;
    ZeltoCatalogView pane(catalog, {}, {}, {}, {}, {}, {}, false, settings, false);
    pane.resize(900, 700);
    pane.show();
    drain();
    auto* cards = named<QAbstractScrollArea>(pane, QStringLiteral("zelto-catalog-cards"));
    ASSERT_NE(cards, nullptr);
    // Checked once for the full catalog and once for the filtered one, since a list that still has
    // 2,777 entries must not get a widget for each either.
    expectOnlyAScreenfulOfTiles(*cards);
    EXPECT_EQ(catalogTiles(*cards).front()->property("productID"), QVariant(QStringLiteral("p0")));

    type(named<QLineEdit>(pane, QStringLiteral("catalog-search")), QStringLiteral("cafe 4"));
    drain();
    // The cafés (every fourth product from p2) numbered 4…: 42, 46, then 25
    // of 400–499, 250 of 4000–4999 and 2,500 of 40000–49999.
    EXPECT_EQ(named<QLabel>(pane, QStringLiteral("catalog-result-count"))->text(),
              QLocale().toString(2'777) + QStringLiteral(" artículos"));
    expectOnlyAScreenfulOfTiles(*cards);
    EXPECT_EQ(catalogTiles(*cards).front()->property("productID"), QVariant(QStringLiteral("p42")));
}

// The pane only reports these presses; what opens is up to its owner, represented here by two
// counters. Each must be called exactly once, and the quick number button also has to own the
// Ctrl+K shortcut.
TEST_F(CatalogViewTest, ShortcutButtonsCallTheWindowAndTheCameraIsOffered)
{
    open(standardCatalog());
    named<QPushButton>(*pane, QStringLiteral("zelto-local-quick-product"))->click();
    named<QPushButton>(*pane, QStringLiteral("zelto-quick-number-open"))->click();
    EXPECT_EQ(quickProducts, 1);
    EXPECT_EQ(quickNumbers, 1);
    EXPECT_EQ(named<QPushButton>(*pane, QStringLiteral("zelto-quick-number-open"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(named<QToolButton>(*pane, QStringLiteral("zelto-local-camera-scan"))->isEnabled());
}

}  // namespace
