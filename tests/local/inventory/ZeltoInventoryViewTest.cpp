/*
 * Drives the inventory screen and its product, movement and tax sheets as a user would, and checks
 * both what the widgets show and what the register holds afterwards. A test opens a store from a
 * prepared ZeltoDemoState, builds a view or sheet on it, acts, then compares texts, selection,
 * failure messages and saved state. Where another program has to interfere, a second
 * ZeltoDemoRegister on the same repository writes the change and store->reload() brings it into
 * the store under test. The case tables open a separate database file for each row, so one row's
 * writes cannot reach the next.
 */
#include <array>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "entry/ZeltoQuickNumberInventoryCell.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "local/engine/LocalTestSupport.h"
#include "local/inventory/ZeltoInventoryMovementSheet.h"
#include "local/inventory/ZeltoInventoryProductSheet.h"
#include "local/inventory/ZeltoInventoryView.h"
#include "local/inventory/ZeltoLocalInventoryTaxSheet.h"
#include "platform/ZeltoSettings.h"

using namespace LocalTest;

namespace {

// GoogleTest builds a new object of this class for each test, so quick numbers and settings do not
// carry over from one test to another.
class ZeltoInventoryViewTest : public Fixture {
protected:
    // Must stay above quickNumbers: members are constructed in declaration order, and quickNumbers
    // is built from this store.
    ZeltoMemorySettingsStore settings;
    ZeltoQuickNumbers quickNumbers{settings, QStringLiteral("zelto.quick-numbers.v1")};

    // isVisibleTo asks whether the widget would be visible if root were, so it works on a view
    // that was never shown. A name that matches no widget also gives false, so the rows expecting
    // true are the ones that prove the name exists.
    static bool shown(QWidget* root, const char* name)
    {
        QWidget* found = root->findChild<QWidget*>(QString::fromLatin1(name));
        return found && found->isVisibleTo(root);
    }
    // Finds a menu entry of the actions button by its exact text. findChild also returns a hidden
    // button, so entries can be inspected for roles that do not see the button. The result is null
    // when no text matches, and the caller dereferences it directly.
    static QAction* entry(ZeltoInventoryView& view, const QString& text)
    {
        auto* actions = view.findChild<QToolButton*>(QStringLiteral("zelto-local-inventory-actions"));
        for (QAction* action : actions->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // `count` tracked products named "Artículo 000" and on.
    ZeltoDemoState many(int count)
    {
        // Keeps the rest of the ordinary business state and replaces just the catalog.
        ZeltoDemoState state = business();
        state.catalog.clear();
        for (int index = 0; index < count; ++index) {
            const QByteArray id = "p" + QByteArray::number(index);
            // Padding to three digits makes text order equal numeric order up to 999: 7 becomes
            // "007". rightJustified does not cut longer numbers, so 1000 keeps its four digits.
            const QByteArray name = "Artículo " + QByteArray::number(index).rightJustified(3, '0');
            state.catalog.push_back(product(id.constData(), name.constData(), 1'000, 5));
            // The first 150 articles are in A and the rest in B, so many(210) gives 150 and 60.
            // Each category alone fits the selection limit of 200, but both together do not.
            state.catalog.back().category = index < 150 ? QStringLiteral("A") : QStringLiteral("B");
        }
        return state;
    }
};

TEST_F(ZeltoInventoryViewTest, RolesDecideTheHeaderActionsTheSelectionAndQuickNumbers)
{
    // One row per role. The three flags are separate because a supervisor may manage articles
    // without being allowed to delete them or assign tax.
    struct Case {
        const char* name;
        std::optional<ZeltoDemoOperatorRole> role;  // none: the free local business
        bool manage;
        bool remove;
        bool assign;
    };
    const Case cases[] = {
        {"administrator", ZeltoDemoOperatorRole::admin, true, true, true},
        {"supervisor", ZeltoDemoOperatorRole::supervisor, true, false, false},
        {"accounting", ZeltoDemoOperatorRole::accounting, false, false, false},
        {"sales", ZeltoDemoOperatorRole::sales, false, false, false},
        {"staff", ZeltoDemoOperatorRole::staff, false, false, false},
        {"free local", std::nullopt, true, true, true},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("roles-%1.sqlite3").arg(++opened);
        std::unique_ptr<ZeltoDemoRegister> store = c.role ? openDemo(business(), file) : openFree(business(true), file);
        // The role is set before the view is built, so the first expectations test what the
        // constructor reads and not a later update.
        if (c.role)
            store->changeDemoOperator(*c.role);
        ZeltoInventoryView view(*store, &quickNumbers);
        EXPECT_EQ(shown(&view, "zelto-local-inventory-new"), c.manage);
        EXPECT_EQ(shown(&view, "zelto-local-inventory-actions"), c.manage);
        // QAction::isVisible is the entry's own flag and does not depend on the button or menu
        // being on screen, so it can be checked for roles that have no actions button.
        EXPECT_EQ(entry(view, QStringLiteral("Eliminar artículo"))->isVisible(), c.remove);
        EXPECT_EQ(shown(&view, "zelto-local-inventory-select-results"), c.assign);
        // The tax action is checked with an article selected, so that for a role without the right
        // it is the role, and not an empty selection, that keeps it hidden.
        view.updateSelection({QStringLiteral("cafe")});
        EXPECT_EQ(shown(&view, "zelto-local-inventory-assign-tax"), c.assign);
        // Row 0, column 2 is a quick-number cell. Its editable role follows the manage flag, not
        // the assign flag: true for the supervisor, false for accounting.
        const QModelIndex cell = view.table()->model()->index(0, 2);
        EXPECT_EQ(cell.data(ZeltoQuickNumberInventoryCell::kEditableRole).toBool(), c.manage);
        // The header follows a change of role while the screen is shown.
        if (c.role && *c.role != ZeltoDemoOperatorRole::admin) {
            store->changeDemoOperator(ZeltoDemoOperatorRole::admin);
            EXPECT_TRUE(shown(&view, "zelto-local-inventory-new"));
            EXPECT_TRUE(shown(&view, "zelto-local-inventory-select-results"));
        }
    }
}

// The three tiles above the catalog read their title, figure and detail
// line for the whole catalog, and each is spoken as one: filtering the
// table below leaves them as they were.
TEST_F(ZeltoInventoryViewTest, TheSummaryTilesShowTheWholeCatalogsFigures)
{
    // What each tile shows, top to bottom.
    using Tiles = std::array<QStringList, 3>;
    // Builds the expected text of the three tiles. The title and detail of the last two are the
    // same in each row, so a row passes the whole first tile but just the figures of the others.
    const auto tiles = [](const QStringList& tracked, const QString& replenish, const QString& out) {
        return Tiles{tracked,
                     {QStringLiteral("Por reponer"), replenish, QStringLiteral("Con mínimo o reorden")},
                     {QStringLiteral("Sin existencias"), out, QStringLiteral("Productos con seguimiento")}};
    };
    // A tracked product out of stock under its reorder point, one without
    // stock tracking, and a service that carries a stock of 5.
    ZeltoDemoState three = business();
    // Expected figures: tracked 1 of 3, to replenish 1, out of stock 1. Agua counts in both of the
    // last two, since its stock of 0 is under the reorder point of 2 and is also zero. Bolsa has
    // no stock value, which is not the same as a stock of 0.
    three.catalog = {product("agua", "Agua", 1'000, 0), product("bolsa", "Bolsa", 500, std::nullopt),
                     service("envio", "Envío", 3'000)};
    // The details are optional and must exist before reorderPoint is written through the arrow on
    // the next line.
    three.catalog[0].inventoryDetails = ZeltoProductInventoryDetails();
    three.catalog[0].inventoryDetails->reorderPoint = 2;
    // A service is not tracked even when it carries a stock figure. If it were counted, the first
    // tile would read 2 instead of 1.
    three.catalog[2].stock = 5;
    ZeltoDemoState empty = business();
    empty.catalog.clear();
    struct Case {
        const char* name;
        ZeltoDemoState state;
        Tiles shown;
    };
    // The last row checks the thousands separator, 1,200 and not 1200. Its articles have a stock
    // of 5 and no reorder point, so the other two figures stay at 0.
    const Case cases[] = {
        {"an empty catalog", empty,
         tiles({QStringLiteral("Con seguimiento"), QStringLiteral("0"), QStringLiteral("0 en catálogo")},
               QStringLiteral("0"), QStringLiteral("0"))},
        {"three articles", three,
         tiles({QStringLiteral("Con seguimiento"), QStringLiteral("1"), QStringLiteral("3 en catálogo")},
               QStringLiteral("1"), QStringLiteral("1"))},
        {"a catalog past a thousand", many(1'200),
         tiles({QStringLiteral("Con seguimiento"), QStringLiteral("1,200"), QStringLiteral("1,200 en catálogo")},
               QStringLiteral("0"), QStringLiteral("0"))},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZeltoDemoRegister> store = openDemo(c.state, QStringLiteral("summary-%1.sqlite3").arg(++opened));
        ZeltoInventoryView view(*store, &quickNumbers);
        view.resize(1024, 700);
        view.show();
        // Collects the visible label texts of each tile in the order findChildren returns them,
        // which the comparison with the expected lists relies on. It reads the widgets afresh on
        // each call, so it serves before and after the filter.
        const auto read = [&] {
            std::array<QStringList, 3> read;
            const QList<QWidget*> shown = view.findChildren<QWidget*>(QStringLiteral("zelto-inventory-summary-tile"));
            // The bound keeps the index inside the array. If fewer than three tiles exist, the
            // remaining lists stay empty and the comparison fails instead of reading out of range.
            for (int tile = 0; tile < std::min(int(shown.size()), 3); ++tile) {
                QStringList& lines = read[size_t(tile)];
                for (const QLabel* line : shown[tile]->findChildren<QLabel*>())
                    if (line->isVisibleTo(&view))
                        lines << line->text();
                // value() gives an empty string for a line that is not there, so a tile with too
                // few labels fails the expectation without an out-of-range access.
                EXPECT_EQ(shown[tile]->accessibleName(),
                          QStringLiteral("%1: %2, %3").arg(lines.value(0), lines.value(1), lines.value(2)));
            }
            return read;
        };
        EXPECT_EQ(read(), c.shown);
        // No article name in the three catalogs contains this text, so figures computed from the
        // filtered rows would drop to 0.
        view.setQuery(QStringLiteral("zzz"));
        EXPECT_EQ(read(), c.shown);
    }
}

TEST_F(ZeltoInventoryViewTest, TheSelectionHoldsAtMostTwoHundredAndOutlivesTheFilters)
{
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(many(210));
    ZeltoInventoryView view(*store, &quickNumbers);
    view.setCategory(QStringLiteral("A"));
    // Selects what the filter currently shows: the 150 articles of category A.
    view.toggleResults();
    EXPECT_EQ(view.selection().size(), 150u);

    // 150 selected and 60 more visible: refused, the 150 stay.
    view.setCategory(std::nullopt);
    // 150 + 60 = 210 exceeds 200. The addition is refused as a whole; it does not fill up to the
    // limit with the first 50.
    view.toggleResults();
    EXPECT_EQ(view.selection().size(), 150u);
    EXPECT_EQ(view.selectionFailure(), QStringLiteral("Selecciona hasta 200 productos o servicios por operación."));

    // Hidden by the filter, still selected and still sent to the tax sheet.
    view.setCategory(QStringLiteral("B"));
    // The table's own selection covers visible rows, and no B article is selected yet. The 150
    // chosen under A live in view.selection().
    EXPECT_TRUE(view.table()->selectionModel()->selectedRows().empty());
    // Selecting a row adds to the hidden 150 instead of replacing them, giving 151. A change that
    // succeeds also clears the earlier failure message.
    view.table()->selectRow(0);
    EXPECT_EQ(view.selection().size(), 151u);
    EXPECT_EQ(view.selectionFailure(), std::nullopt);
    view.assignTax();
    auto* sheet = qobject_cast<ZeltoLocalInventoryTaxSheet*>(view.presentedSheet());
    // ASSERT leaves the test here when another sheet, or none, is presented, before the pointer is
    // used.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(view.sheet()->products.size(), 151u);
    sheet->choose(ZeltoLocalInventoryTaxChoice::exempt);
    sheet->apply();
    // The notice counts articles examined and articles changed separately. They are equal here
    // because none of the 151 was exempt before.
    EXPECT_EQ(view.notice(), QStringLiteral("151 revisados · 151 actualizados"));
    EXPECT_TRUE(view.selection().empty());
}

TEST_F(ZeltoInventoryViewTest, AnArticleDeletedElsewhereLeavesTheSelectionAndItsCategoryFilter)
{
    ZeltoDemoState state = business();
    // Puts the article "pan" in a category of its own, so that deleting it also removes the
    // category being filtered by.
    state.catalog[1].category = QStringLiteral("Panadería");
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(state);
    ZeltoDemoRegister elsewhere(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{}, clock);
    ZeltoInventoryView view(*store, &quickNumbers);
    view.updateSelection({QStringLiteral("pan"), QStringLiteral("cafe")});
    view.setCategory(QStringLiteral("Panadería"));
    elsewhere.deleteInventoryProduct(QStringLiteral("pan"));
    // The deletion was written through the other register. Reloading makes this store see it, and
    // the open view then adjusts its selection and filter.
    store->reload();
    EXPECT_EQ(view.selection(), std::set<QString>{QStringLiteral("cafe")});
    // A filter left on the vanished category would show an empty table. Falling back to no
    // category shows the three remaining articles.
    EXPECT_EQ(view.filter().category, std::nullopt);
    EXPECT_EQ(view.visibleProducts().size(), 3u);
}

// The sheet has to reconcile three versions of an article: the one it was opened with, the one now
// in the register, and what the user typed. Fields left alone take the register's current value. A
// typed stock or tax whose stored value has moved is refused, and so is any save after the article
// changed kind or was deleted.
TEST_F(ZeltoInventoryViewTest, TheProductSheetKeepsWhatChangedMeanwhileOrRefusesWithTheRegistersMessage)
{
    struct Case {
        const char* name;
        // What happens elsewhere while the sheet is open.
        std::function<void(ZeltoDemoRegister&)> meanwhile;
        // What the user types.
        std::function<void(ZeltoInventoryProductSheet&)> typed;
        // kNoFailure means the save must succeed; other texts are the exact refusal expected.
        QString message;
        std::function<void(const ZeltoProduct&)> check;
    };
    const auto text = [](ZeltoInventoryProductSheet& sheet, const char* name, const char* value) {
        sheet.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromUtf8(value));
    };
    // Returns a copy, so the caller keeps the article as it was at that moment whatever is written
    // later. A missing article throws, which GoogleTest reports as a failure.
    const auto cafe = [](ZeltoDemoRegister& other) {
        for (const ZeltoProduct& item : other.state().catalog)
            if (item.id == QStringLiteral("cafe"))
                return item;
        throw std::logic_error("no cafe");
    };
    const Case cases[] = {
        {"stock moved, name typed",
         [](ZeltoDemoRegister& other) {
             other.moveInventory(movement("cafe", ZeltoInventoryDirection::incoming, 5, 2'000));
         },
         [&](auto& sheet) { text(sheet, "zelto-local-product-name", "Café de olla"); }, kNoFailure,
         [](const ZeltoProduct& saved) {
             EXPECT_EQ(saved.name, QStringLiteral("Café de olla"));
             EXPECT_EQ(saved.stock, 15);
             // The average cost after the entry: 5 units at 2,000 cents are 10,000 cents, spread
             // over 15 units, or 666.67, rounded to 667. Saving a new name must keep both this
             // cost and the new stock.
             EXPECT_EQ(saved.costCents(), 667);
         }},
        {"stock moved, stock typed",
         [](ZeltoDemoRegister& other) { other.moveInventory(movement("cafe", ZeltoInventoryDirection::outgoing, 1)); },
         [&](auto& sheet) { text(sheet, "zelto-local-product-stock", "20"); },
         QStringLiteral("La existencia cambió mientras editabas. Vuelve a abrir el producto antes de ajustarla."), {}},
        {"kind changed",
         [&](ZeltoDemoRegister& other) {
             // The input and the base article both come from the register's current state, so this
             // save meets no conflict of its own.
             ZeltoInventoryProductInput input = inputFor(cafe(other));
             input.kind = ZeltoInventoryProductKind::service;
             other.saveInventoryProduct(input, cafe(other));
         },
         [&](auto& sheet) { text(sheet, "zelto-local-product-name", "Café de olla"); },
         QStringLiteral("El tipo cambió mientras editabas. Vuelve a abrir el producto."), {}},
        {"tax changed, tax chosen",
         [](ZeltoDemoRegister& other) {
             other.assignInventoryTax(ZeltoLocalTaxTreatment::included(800), {QStringLiteral("cafe")});
         },
         [](auto& sheet) {
             // The lambda's parameter is auto, so the type of sheet is dependent and the template
             // keyword is needed for the call to parse.
             auto* tax = sheet.template findChild<QComboBox*>(QStringLiteral("zelto-local-product-tax"));
             tax->setCurrentIndex(tax->findText(QStringLiteral("Exento")));
         },
         QStringLiteral("El tratamiento fiscal cambió mientras editabas. Vuelve a abrir el artículo."), {}},
        {"tax changed, untouched",
         [](ZeltoDemoRegister& other) {
             other.assignInventoryTax(ZeltoLocalTaxTreatment::included(800), {QStringLiteral("cafe")});
         },
         [&](auto& sheet) { text(sheet, "zelto-local-product-price", "55.00"); }, kNoFailure,
         [](const ZeltoProduct& saved) {
             EXPECT_EQ(saved.priceCents, 5'500);
             // The sheet was opened before the tax became 800 basis points, that is 8 %. Since the
             // user did not touch the tax, saving the price must not write the old treatment back.
             EXPECT_EQ(saved.taxBasisPoints, 800);
         }},
        {"cost untouched",
         [](ZeltoDemoRegister& other) {
             other.moveInventory(movement("cafe", ZeltoInventoryDirection::incoming, 10, 3'000));
         },
         [&](auto& sheet) { text(sheet, "zelto-local-product-sku", "CAF-2"); }, kNoFailure,
         [](const ZeltoProduct& saved) {
             EXPECT_EQ(saved.sku, QStringLiteral("CAF-2"));
             // 10 units at 3,000 cents over the resulting 20 units give 1,500. The sheet was
             // opened with the earlier cost and must not restore it when just the SKU was edited.
             EXPECT_EQ(saved.costCents(), 1'500);
         }},
        {"article deleted",
         [](ZeltoDemoRegister& other) { other.deleteInventoryProduct(QStringLiteral("cafe")); },
         [&](auto& sheet) { text(sheet, "zelto-local-product-name", "Café de olla"); },
         QStringLiteral("El producto ya no está en el catálogo."), {}},
        {"category gone",
         [](ZeltoDemoRegister& other) {
             // This row leaves typed empty, which sends it down the separate branch in the loop.
             // There the category must exist before the sheet opens, so that it can be chosen and
             // then removed.
             const QUuid id = other.saveLocalCategory(std::nullopt, QStringLiteral("Temporada"), QString());
             Q_UNUSED(id);
         },
         {}, QString(), {}},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("merge-%1.sqlite3").arg(++opened);
        std::unique_ptr<ZeltoDemoRegister> store = openDemo(business(), file);
        const ZeltoProduct original = cafe(*store);
        if (!c.typed) {
            // A category chosen in the sheet that another program removes.
            c.meanwhile(*store);
            // Opened after the category was created and before it is deleted, so the sheet holds
            // an identifier that is valid when chosen and stale when saved.
            ZeltoInventoryProductSheet sheet(*store, original, {});
            QUuid chosen;
            for (const ZeltoLocalCategory& category : store->localCategories())
                if (category.name == QStringLiteral("Temporada"))
                    chosen = category.id;
            sheet.chooseCategory(chosen);
            ZeltoDemoRegister other(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{},
                                    clock);
            other.deleteLocalCategory(chosen);
            store->reload();
            sheet.save();
            EXPECT_EQ(sheet.failure(), QStringLiteral("La clasificación cambió. Selecciona una categoría vigente."));
            // The refused choice stays in the sheet so the user can see what has to be replaced,
            // and the stored article is unchanged.
            EXPECT_EQ(sheet.categoryID(), chosen);
            EXPECT_EQ(cafe(*store), original);
            continue;
        }
        // The order matters: the sheet opens on the original, the other register writes, the store
        // reloads, and then the user types. Opening the sheet after the reload would leave no
        // conflict to detect.
        ZeltoInventoryProductSheet sheet(*store, original, {});
        // Through a second store on the same file, as another program would.
        ZeltoDemoRegister other(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{}, clock);
        c.meanwhile(other);
        store->reload();
        c.typed(sheet);
        // Taken before saving to check that save() leaves the typed values alone, whether it
        // succeeds or refuses.
        const ZeltoInventoryProductDraft typed = sheet.draft();
        sheet.save();
        // The sheet reports success as an empty text. It is mapped to kNoFailure so that one
        // comparison serves both outcomes.
        EXPECT_EQ(sheet.failure().isEmpty() ? kNoFailure : sheet.failure(), c.message);
        EXPECT_EQ(sheet.draft(), typed);
        if (c.check)
            c.check(cafe(*store));
    }
}

TEST_F(ZeltoInventoryViewTest, ANameOverItsLimitIsRefusedNamingTheLimit)
{
    struct Case {
        const char* name;
        int length;
        QString message;
    };
    // 160 and 161 sit on either side of the limit, and a length of 0 gives the blank name. The
    // long rows also show that the field does not cut its text: a name shortened to 160 would be
    // saved instead of refused.
    const Case cases[] = {
        {"300 characters", 300, QStringLiteral("Escribe un nombre de hasta 160 caracteres.")},
        {"161 characters", 161, QStringLiteral("Escribe un nombre de hasta 160 caracteres.")},
        {"blank", 0, QStringLiteral("Escribe un nombre de hasta 160 caracteres.")},
        {"160 characters", 160, kNoFailure},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZeltoDemoRegister> store = openDemo(business(), QStringLiteral("name-%1.sqlite3").arg(++opened));
        const ZeltoDemoState before = store->state();
        ZeltoInventoryProductSheet sheet(*store, before.catalog.front(), {});
        // The letter is one QChar but two bytes in UTF-8, so the accepted name of 160 characters
        // takes 320 bytes. A limit measured in bytes would refuse it.
        sheet.findChild<QLineEdit*>(QStringLiteral("zelto-local-product-name"))->setText(QString(c.length, u'é'));
        sheet.findChild<QPushButton*>(QStringLiteral("zelto-local-product-save"))->click();
        EXPECT_EQ(sheet.failure().isEmpty() ? kNoFailure : sheet.failure(), c.message);
        if (c.message != kNoFailure) {
            // Compares the whole state and not just the name, so a refused save may not leave any
            // other trace.
            EXPECT_EQ(store->state(), before);
        } else {
            EXPECT_EQ(store->state().catalog.front().name, QString(c.length, u'é'));
        }
    }
}

// Text that is not a whole number is refused with the sheet's quantity message. Zero does parse
// and gets a different message, which covers quantity and reason together.
TEST_F(ZeltoInventoryViewTest, TheMovementSheetReadsWholeUnitsAndRecordsARepeatedPressOnce)
{
    struct Case {
        const char* name;
        QString units;
        QString cost;
        bool outgoing;
        QString message;
    };
    const QString whole = QStringLiteral("Ingresa una cantidad entera.");
    const Case cases[] = {
        {"spaces around", QStringLiteral(" 12 "), QString(), false, kNoFailure},
        {"decimal", QStringLiteral("12.5"), QString(), false, whole},
        {"exponent", QStringLiteral("1e3"), QString(), false, whole},
        {"word", QStringLiteral("doce"), QString(), false, whole},
        {"empty", QStringLiteral("  "), QString(), false, whole},
        {"zero reaches the register", QStringLiteral("0"), QString(), false,
         QStringLiteral("Revisa la cantidad entera y el motivo de 3 a 500 caracteres.")},
        {"three decimals of cost", QStringLiteral("2"), QStringLiteral("12.345"), false,
         QStringLiteral("Revisa el costo unitario de la entrada.")},
        {"cost left on an exit", QStringLiteral("2"), QStringLiteral("12.345"), true, kNoFailure},
        {"exit beyond the stock", QStringLiteral("11"), QString(), true,
         QStringLiteral("No hay existencias suficientes para esta salida.")},
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZeltoDemoRegister> store = openDemo(business(), QStringLiteral("move-%1.sqlite3").arg(++opened));
        ZeltoInventoryMovementSheet sheet(*store, store->state().catalog.front());
        // The cost is filled in before the direction changes, so an exit keeps the leftover text
        // in a field that is now hidden. "12.345" is refused on an entry but must not block an
        // exit.
        sheet.costField()->setText(c.cost);
        if (c.outgoing)
            sheet.setDirection(ZeltoInventoryDirection::outgoing);
        EXPECT_EQ(sheet.costField()->isVisibleTo(&sheet), !c.outgoing);
        sheet.quantityField()->setText(c.units);
        sheet.reasonField()->setPlainText(QStringLiteral("Conteo físico"));
        sheet.save();
        EXPECT_EQ(sheet.receipt() ? kNoFailure : sheet.failure(), c.message);
        // The movement list is optional and may be absent until something is recorded, so an
        // absent list counts as zero movements.
        const size_t recorded = store->state().inventoryMovements.value_or(std::vector<ZeltoInventoryMovement>{}).size();
        EXPECT_EQ(recorded, c.message == kNoFailure ? 1u : 0u);
        if (sheet.receipt()) {
            // The accepted rows are an entry with no cost typed and an exit with leftover cost
            // text. Neither may put a unit cost in its receipt.
            EXPECT_EQ(sheet.receipt()->input.unitCostCents, std::nullopt);
        }
    }

    // A second press under the same request identity records nothing more.
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business(), QStringLiteral("twice.sqlite3"));
    ZeltoInventoryMovementSheet sheet(*store, store->state().catalog.front());
    sheet.quantityField()->setText(QStringLiteral("3"));
    sheet.reasonField()->setPlainText(QStringLiteral("Compra"));
    sheet.costField()->setText(QStringLiteral("12.5"));
    // Both calls use the same sheet, and so the same request. The stock goes from 10 to 13; a
    // second recording would make it 16.
    sheet.save();
    sheet.save();
    ASSERT_EQ(store->state().inventoryMovements->size(), 1u);
    // "12.5" is read as 12.50, or 1,250 cents: one decimal is accepted, while three were refused
    // above.
    EXPECT_EQ(sheet.receipt()->input.unitCostCents, 1'250);
    EXPECT_EQ(store->state().catalog.front().stock, 13);
}

// Return or the keypad's Enter in "Unidades" presses "Registrar movimiento";
// once the receipt shows, Return presses its "Listo".
TEST_F(ZeltoInventoryViewTest, ReturnInTheMovementSheetRegistersTheMovement)
{
    // Qt reports the main key as Key_Return and the keypad key as Key_Enter with KeypadModifier,
    // so handling one does not imply handling the other.
    for (const Qt::KeyboardModifiers pad : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        SCOPED_TRACE(pad == Qt::NoModifier ? "Return" : "Enter");
        const Qt::Key key = pad == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter;
        std::unique_ptr<ZeltoDemoRegister> store =
            openDemo(business(), QStringLiteral("keys-%1.sqlite3").arg(pad == Qt::NoModifier ? 1 : 2));
        ZeltoInventoryMovementSheet sheet(*store, store->state().catalog.front());
        sheet.show();
        // The window has to be on screen before focus and key events can be relied on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        sheet.reasonField()->setPlainText(QStringLiteral("Conteo físico"));
        QLineEdit* units = sheet.quantityField();
        units->setFocus();
        // An invalid quantity comes first, to show that the key reaches the save action and that a
        // refusal leaves the sheet open for correction.
        QTest::keyClicks(units, QStringLiteral("12.5"));
        QTest::keyClick(units, key, pad);
        EXPECT_EQ(sheet.failure(), QStringLiteral("Ingresa una cantidad entera."));
        EXPECT_FALSE(store->state().inventoryMovements.has_value() && !store->state().inventoryMovements->empty());

        units->clear();
        QTest::keyClicks(units, QStringLiteral("3"));
        QTest::keyClick(units, key, pad);
        ASSERT_TRUE(sheet.receipt());
        EXPECT_EQ(store->state().catalog.front().stock, 13);
        // Saving replaces the form with the receipt and may move the focus, so the key goes to
        // whatever widget holds it now, or to the sheet if none does.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, key, pad);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_FALSE(sheet.isVisible());
    }
}

}  // namespace

namespace {

// The quick-number cell answers the keyboard as it answers a click: Tab
// reaches the table, the arrows the cell, and Return or Space opens the
// article's number; assistive technology reads the cell's own text.
TEST_F(ZeltoInventoryViewTest, TheQuickNumberCellOpensFromTheKeyboard)
{
    // The free business has no operator role, and it may manage articles, so its quick-number
    // cells are editable.
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true), QStringLiteral("keys.sqlite3"));
    ZeltoInventoryView view(*store, &quickNumbers);
    view.resize(1024, 700);
    view.show();
    QTableView* table = view.table();
    constexpr int kQuickNumber = 2;
    const QModelIndex cell = table->model()->index(0, kQuickNumber);
    EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Asignar"));
    EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Número rápido de ") + cell.data(ZeltoQuickNumberInventoryCell::kProductNameRole).toString());
    EXPECT_TRUE(table->focusPolicy() & Qt::TabFocus);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // Closes the sheet left by the previous key. Otherwise the check for Space could pass on
        // the sheet that Return had opened.
        view.setSheet(std::nullopt);
        table->setFocus(Qt::TabFocusReason);
        // Ctrl+Home returns to the first cell, so both keys start from the same place and walk
        // right to the quick-number column.
        QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        // The step limit ends the loop even if the arrows never reach the column; the assertion
        // that follows then reports it.
        for (int step = 0; step < 8 && table->currentIndex().column() != kQuickNumber; ++step)
            QTest::keyClick(table, Qt::Key_Right);
        ASSERT_EQ(table->currentIndex(), cell);
        QTest::keyClick(table, key);
        ASSERT_TRUE(view.sheet());
        EXPECT_EQ(view.sheet()->kind, ZeltoInventoryView::Sheet::Kind::quickNumber);
        EXPECT_EQ(view.sheet()->products.front().name, cell.data(ZeltoQuickNumberInventoryCell::kProductNameRole));
    }
    // Return on another cell of the row leaves the number alone.
    view.setSheet(std::nullopt);
    // The current cell is still the quick-number one from the last pass, so one step left lands on
    // its neighbour in the same row.
    QTest::keyClick(table, Qt::Key_Left);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(view.sheet());
}

}  // namespace
