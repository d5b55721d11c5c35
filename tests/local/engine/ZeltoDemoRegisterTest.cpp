/*
 * Exercises a point-of-sale register whose whole document lives in memory and is saved, one
 * revision at a time, through a repository on a file. The tests open registers on Fixture's sample
 * business, make changes and compare three things: the published state, what the repository loads,
 * and how often stateChanged fired. A second register on the same repository or file plays another
 * running instance, so whichever one did not save last is refused until it reads the file again.
 * Refusals are checked by their exact Spanish message, which failureOf turns into a comparable
 * value.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "platform/ZeltoDeferredRelease.h"

using namespace LocalTest;

namespace {

// Compared word for word wherever a register holding an older revision than the file tries to
// change something.
const QString kChanged =
    QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");

// Adds nothing to Fixture; it only gives these tests a suite name of their own.
class ZeltoDemoRegisterTest : public Fixture {};

TEST_F(ZeltoDemoRegisterTest, NewDemonstrationIsSeededAndWrittenOnlyByItsFirstChange)
{
    // No file exists yet, so the register seeds its document in memory at revision 0 and load()
    // still finds nothing. Opening alone must not create the file; the first change saves revision
    // 1.
    const ZeltoDemoRepository repository = demoRepository();
    ZeltoDemoRegister store(repository, std::nullopt, std::nullopt, {}, clock);
    EXPECT_EQ(store.state().revision, 0);
    EXPECT_EQ(store.state().nextOrderNumber, 429);
    EXPECT_EQ(repository.load(), std::nullopt);

    QSignalSpy changed(&store, &ZeltoDemoRegister::stateChanged);
    // The seeded order has no lines added to it, yet clearing it still counts as a change: the
    // revision goes from 0 to 1 and one signal is sent.
    store.clearOrder();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.state().revision, 1);
    EXPECT_EQ(repository.load(), store.state());
}

// A change is judged by the document it leaves, not by the call. The sample order has no café line
// to remove and its operator is already the administrator, so both calls end with an equal
// document and the revision stays at 1 in memory and in the file.
TEST_F(ZeltoDemoRegisterTest, ChangeThatLeavesTheDocumentEqualWritesAndAnnouncesNothing)
{
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    QSignalSpy changed(store.get(), &ZeltoDemoRegister::stateChanged);
    store->removeLine(QStringLiteral("cafe"));
    store->changeDemoOperator(ZeltoDemoOperatorRole::admin);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store->state().revision, 1);
    EXPECT_EQ(store->repository().load()->revision, 1);
}

// Changes are all or nothing. One call fails inside its own work and the other on the check of the
// finished order; neither may leave a trace in memory, in the file or as a signal.
TEST_F(ZeltoDemoRegisterTest, FailedChangeLeavesMemoryAndFileAsTheyWere)
{
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    // Takes 2 of the 10 units in stock, so the later request for 9 more would bring the line to 11
    // and must be refused.
    store->add(QStringLiteral("cafe"), 2);
    const ZeltoDemoState before = store->state();
    QSignalSpy changed(store.get(), &ZeltoDemoRegister::stateChanged);

    // The body changes the copy (the line) and then fails on the stock rule.
    EXPECT_EQ(failureOf([&] { store->add(QStringLiteral("cafe"), 9); }),
              QStringLiteral("Hay 10 unidades disponibles de Café."));
    // The body succeeds but the order it leaves breaks the order rules.
    EXPECT_EQ(failureOf([&] { store->editLine(QStringLiteral("cafe"), 0, std::nullopt); }),
              QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto."));
    EXPECT_EQ(store->state(), before);
    EXPECT_EQ(store->repository().load(), before);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ZeltoDemoRegisterTest, AfterAnotherInstanceSavedEveryChangeFailsUntilReopened)
{
    std::unique_ptr<ZeltoDemoRegister> mine = openDemo(business());
    // Both registers start from revision 1. The add below saves revision 2, which leaves the first
    // register one revision behind without it being told.
    ZeltoDemoRegister other(mine->repository(), std::nullopt, std::nullopt, {}, clock);
    other.add(QStringLiteral("pan"), 1);
    ASSERT_EQ(other.state().revision, 2);

    const ZeltoDemoState before = mine->state();
    EXPECT_EQ(failureOf([&] { mine->add(QStringLiteral("cafe"), 1); }), kChanged);
    // Clearing touches no stock and breaks no order rule, so this refusal can come only from the
    // file having moved on.
    EXPECT_EQ(failureOf([&] { mine->clearOrder(); }), kChanged);
    EXPECT_EQ(mine->state(), before);
    // The refused changes must not overwrite the other register's work: the file still holds
    // revision 2 with the bread line.
    EXPECT_EQ(mine->repository().load(), other.state());

    // A register opened now starts from revision 2, so its change is accepted and saved as
    // revision 3.
    ZeltoDemoRegister reopened(mine->repository(), std::nullopt, std::nullopt, {}, clock);
    reopened.add(QStringLiteral("cafe"), 1);
    EXPECT_EQ(reopened.state().revision, 3);
}

// Covers recovery without building a new register: changedElsewhere() turns true only once a
// change is refused because of the file, and reload() clears it and makes changes possible again.
TEST_F(ZeltoDemoRegisterTest, AfterAnotherInstanceSavedReloadingTakesTheFileAndChangesWorkAgain)
{
    std::unique_ptr<ZeltoDemoRegister> mine = openDemo(business());
    // A refusal of the store's own rules says nothing about the file.
    EXPECT_NE(failureOf([&] { mine->add(QStringLiteral("cafe"), 0); }), kNoFailure);
    EXPECT_FALSE(mine->changedElsewhere());

    ZeltoDemoRegister other(mine->repository(), std::nullopt, std::nullopt, {}, clock);
    other.add(QStringLiteral("pan"), 1);
    EXPECT_EQ(failureOf([&] { mine->add(QStringLiteral("cafe"), 1); }), kChanged);
    EXPECT_EQ(failureOf([&] { mine->clearOrder(); }), kChanged);
    EXPECT_TRUE(mine->changedElsewhere());

    // The spy is attached after the refusals, so the single signal counted below belongs to
    // reload() alone.
    QSignalSpy changed(mine.get(), &ZeltoDemoRegister::stateChanged);
    mine->reload();
    EXPECT_FALSE(mine->changedElsewhere());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(mine->state(), other.state());
    // Reloading brought in revision 2, so this add saves revision 3 on top of the other instance's
    // bread line instead of replacing it.
    mine->add(QStringLiteral("cafe"), 1);
    EXPECT_EQ(mine->state().revision, 3);
    EXPECT_EQ(mine->repository().load(), mine->state());
}

// Repeats reloads back to back, so that releasing old documents overlaps with reading new ones,
// and checks that the document kept is never damaged by the release of another.
TEST_F(ZeltoDemoRegisterTest, ReloadsInARowKeepTheFilesDocumentWhileTheOnesLetGoAreFreed)
{
    std::unique_ptr<ZeltoDemoRegister> mine = openDemo(business());
    ZeltoDemoRegister other(mine->repository(), std::nullopt, std::nullopt, {}, clock);
    QSignalSpy changed(mine.get(), &ZeltoDemoRegister::stateChanged);
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        other.add(QStringLiteral("bolsa"), 1);
        // The document replaced, and the one read again unchanged, are let
        // go while the next reload reads.
        mine->reload();
        // The second reload reads the same revision again. It must not announce anything, which is
        // why the signal count equals the round number and not twice that.
        mine->reload();
        EXPECT_EQ(mine->state(), other.state());
        EXPECT_EQ(changed.count(), round);
    }
    // Settles the pending releases before the last comparisons, so that these also cover the state
    // left once the old documents are gone.
    ZeltoDeferredRelease::settle();
    EXPECT_EQ(mine->state(), mine->repository().load());
    mine->add(QStringLiteral("cafe"), 1);
    // Six rounds added one bag each and the line above adds one café: 6 + 1 = 7 units.
    EXPECT_EQ(mine->state().order.units(), 7);
    EXPECT_EQ(mine->repository().load(), mine->state());
}

// An order still being built can vanish when a reload takes over the file. recoverOrder() puts it
// back among the held orders with its id and lines but a fresh number, and does so at most once
// per order.
TEST_F(ZeltoDemoRegisterTest, AnOrderLeftOutByAReloadComesBackHeldUnderTheNextNumber)
{
    std::unique_ptr<ZeltoDemoRegister> mine = openDemo(business());
    mine->add(QStringLiteral("cafe"), 2);
    // Kept as a separate value, because the reload below replaces the document this order belongs
    // to.
    const ZeltoOrder lost = mine->state().order;
    // The other instance clears the order this one is building.
    ZeltoDemoRegister other(mine->repository(), std::nullopt, std::nullopt, {}, clock);
    other.clearOrder();
    ASSERT_EQ(failureOf([&] { mine->add(QStringLiteral("pan"), 1); }), kChanged);
    mine->reload();
    EXPECT_FALSE(mine->holdsOrder(lost.id));

    // Read before the recovery, since recovering uses up this number and moves the counter on by
    // one.
    const int64_t next = mine->state().nextOrderNumber;
    mine->recoverOrder(lost);
    ASSERT_EQ(mine->state().heldOrders.size(), 1u);
    // Refers into the register's own state, so every check through it is made before the next call
    // that could change that state.
    const ZeltoOrder& held = mine->state().heldOrders.front();
    EXPECT_EQ(held.id, lost.id);
    EXPECT_EQ(held.lines, lost.lines);
    EXPECT_EQ(held.number, next);
    EXPECT_EQ(mine->state().nextOrderNumber, next + 1);
    EXPECT_TRUE(mine->holdsOrder(lost.id));

    // Recovering it again, or an empty order, changes nothing.
    const ZeltoDemoState after = mine->state();
    mine->recoverOrder(lost);
    mine->recoverOrder(ZeltoOrder::started(99, clock));
    EXPECT_EQ(mine->state(), after);
}

// Two permission levels are checked for each role: supervising covers managing inventory and
// cancelling sales, while administering covers inventory tax, deletions and local settings. The
// administrator has both, the supervisor only the first, and the other roles neither.
TEST_F(ZeltoDemoRegisterTest, RolesOpenTheirGatesAndNameTheOperator)
{
    struct Case {
        ZeltoDemoOperatorRole role;
        const char* name;
        bool supervises;
        bool administers;
    };
    // The order matters: the staff role comes last, and the checks after the loop rely on it being
    // the stored role and on it having no permissions.
    const Case cases[] = {
        {ZeltoDemoOperatorRole::admin, "Mateo Quiroga", true, true},
        {ZeltoDemoOperatorRole::supervisor, "Elena Barragán", true, false},
        {ZeltoDemoOperatorRole::accounting, "Tomás Ibarra", false, false},
        {ZeltoDemoOperatorRole::sales, "Tomás Ibarra", false, false},
        {ZeltoDemoOperatorRole::staff, "Tomás Ibarra", false, false},
    };
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->changeDemoOperator(c.role);
        EXPECT_EQ(store->cashOperatorName(), QString::fromUtf8(c.name));
        EXPECT_EQ(store->canManageInventory(), c.supervises);
        EXPECT_EQ(store->canCancelSales(), c.supervises);
        EXPECT_EQ(store->canAssignInventoryTax(), c.administers);
        EXPECT_EQ(store->canDeleteInventory(), c.administers);
        EXPECT_EQ(store->canManageLocalSettings(), c.administers);
    }
    EXPECT_EQ(store->repository().load()->demoOperatorRole, ZeltoDemoOperatorRole::staff);
    EXPECT_EQ(failureOf([&] { store->saveLocalSettings(ZeltoLocalOperationPreferences()); }),
              QStringLiteral("Selecciona al administrador de demostración para cambiar estos ajustes."));
    EXPECT_EQ(failureOf([&] { store->authorizeQuickNumberAssignment(QStringLiteral("cafe")); }),
              QStringLiteral("Se requiere permiso para gestionar el inventario."));

    // The free edition has no roles to choose from: its owner passes the gates and switching
    // operator is refused. Asking for an unknown article therefore gets past the permission check
    // and fails on the catalog lookup instead.
    std::unique_ptr<ZeltoDemoRegister> free = openFree(business(true));
    EXPECT_TRUE(free->canDeleteInventory() && free->canCancelSales() && free->canManageLocalSettings());
    EXPECT_EQ(free->cashOperatorName(), QStringLiteral("Lucía Robles"));
    EXPECT_EQ(failureOf([&] { free->changeDemoOperator(ZeltoDemoOperatorRole::sales); }),
              QStringLiteral("Zelto Ondravel usa el propietario de este equipo."));
    EXPECT_EQ(failureOf([&] { free->authorizeQuickNumberAssignment(QStringLiteral("otro")); }),
              QStringLiteral("El artículo ya no está en el catálogo."));
    // Uses a file of its own, apart from the one the previous register holds open. With no owner
    // name given, the operator name falls back to a generic one.
    std::unique_ptr<ZeltoDemoRegister> ownerless = openFree(business(true), QStringLiteral("other.sqlite3"), std::nullopt);
    EXPECT_EQ(ownerless->cashOperatorName(), QStringLiteral("Propietario"));
}

TEST_F(ZeltoDemoRegisterTest, FreeLocalStoreOpensOnlyItsOwnInstallationsBusiness)
{
    const ZeltoDemoRepository repository = freeRepository();
    // Returning a register by value works because the temporary is built directly in its
    // destination; a QObject can be neither copied nor moved. The inner lambda captures the
    // identifier by value, so it does not depend on the parameter after this function returns.
    const auto open = [&](QString installation) {
        return ZeltoDemoRegister(repository, QStringLiteral("Papelería"), std::nullopt,
                                 [installation] { return installation; }, clock);
    };
    {
        ZeltoDemoRegister fresh = open(kInstallation);
        EXPECT_EQ(fresh.state().freeInstallationID, kInstallation);
        EXPECT_EQ(fresh.state().order.number, 1);
        EXPECT_EQ(fresh.state().customers, std::vector<ZeltoCustomer>{ZeltoCustomer::general()});
        // Opening the shift is the change that puts the business on file. Without it the openings
        // below would meet no stored business to refuse.
        fresh.openShift(0);
    }
    EXPECT_EQ(failureOf([&] { open(QStringLiteral("OTRA")); }),
              QStringLiteral("El negocio pertenece a otra instalación. Utiliza un respaldo para recuperarlo."));
    // Opening with no business name and no installation source is how the demonstration is opened
    // elsewhere in these tests, and a free business must not be taken for one.
    EXPECT_EQ(failureOf([&] {
                  ZeltoDemoRegister(repository, std::nullopt, std::nullopt, {}, clock);
              }),
              QStringLiteral("El archivo guardado pertenece a otro espacio de Zelto."));
    // When the installation identifier cannot be obtained, opening fails with that error's own
    // message rather than continuing without an identifier.
    EXPECT_EQ(failureOf([&] {
                  ZeltoDemoRegister(repository, QStringLiteral("Papelería"), std::nullopt,
                                    [] () -> QString { throw ZeltoError::storage(QStringLiteral("sin llave")); }, clock);
              }),
              QStringLiteral("sin llave"));
}

// Order lines carry their own copy of the product, so renaming a category has to reach the
// catalog, the current order and the held orders alike. The starting state puts the same product
// in all three places.
TEST_F(ZeltoDemoRegisterTest, CategoryEditsFollowTheProductsThatCarryThem)
{
    ZeltoDemoState state = business();
    state.catalog[1].category = QStringLiteral("Panadería");
    state.order.lines = {ZeltoOrderLine{state.catalog[0], 1, std::nullopt}};
    ZeltoOrder held = state.order;
    held.id = QUuid::createUuid();
    // The held order takes the next number and the counter moves past it, so the two orders share
    // neither id nor number.
    held.number = state.nextOrderNumber++;
    state.heldOrders = {held};
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(state);

    // Derived categories get stable identifiers from their names.
    const std::vector<ZeltoLocalCategory> shown = store->localCategories();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, ZeltoLocalClassification::legacyID(QStringLiteral("zelto-local-category:bebidas")));
    // Pinned as literal text as well, because the comparison above calls legacyID itself and would
    // keep passing if its result changed.
    EXPECT_EQ(shown[0].id.toString(QUuid::WithoutBraces).toUpper(),
              QStringLiteral("022E9520-D612-7C7F-9304-DD3BC0AC2120"));

    store->saveLocalCategory(shown[0].id, QStringLiteral("  Cafetería "), QStringLiteral("Calientes"));
    EXPECT_EQ(store->state().catalog[0].category, QStringLiteral("Cafetería"));
    EXPECT_EQ(store->state().order.lines[0].product.category, QStringLiteral("Cafetería"));
    EXPECT_EQ(store->state().heldOrders[0].lines[0].product.category, QStringLiteral("Cafetería"));
    // Until now the categories were only derived from the products. Saving one stores the full
    // list, so the untouched second category must be there too.
    ASSERT_TRUE(store->state().localCategories);
    EXPECT_EQ(store->state().localCategories->size(), 2u);

    // A subcategory edited under another category moves to its end.
    const QUuid bakery = shown[1].id;
    store->saveLocalSubcategory(std::nullopt, shown[0].id, QStringLiteral("Frías"), {});
    const QUuid cold = store->state().localCategories->at(0).subcategories.at(0).id;
    // Passing an existing id with a different category is what makes this a move; the subcategory
    // keeps its id.
    store->saveLocalSubcategory(cold, bakery, QStringLiteral("Frías"), QStringLiteral("Movida"));
    EXPECT_TRUE(store->state().localCategories->at(0).subcategories.empty());
    EXPECT_EQ(store->state().localCategories->at(1).subcategories.back().id, cold);

    EXPECT_EQ(failureOf([&] { store->deleteLocalCategory(bakery); }),
              QStringLiteral("Reclasifica los artículos y elimina las subcategorías antes de eliminar esta categoría."));
    // The name differs from the stored one only by case and accent, and still counts as a
    // duplicate.
    EXPECT_EQ(failureOf([&] { store->saveLocalCategory(std::nullopt, QStringLiteral("cafeteria"), {}); }),
              QStringLiteral("Hay categorías duplicadas en el catálogo local."));
    store->deleteLocalSubcategory(cold, bakery);
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    // The category still has a product in it, so getting the permission message shows that the
    // role is checked before the contents.
    EXPECT_EQ(failureOf([&] { store->deleteLocalCategory(bakery); }),
              QStringLiteral("La clasificación requiere un administrador."));
}

// Trimming happens before validation: a tab inside the footer is refused, while the spaces and
// line break around it are simply removed.
TEST_F(ZeltoDemoRegisterTest, LocalSettingsAreValidatedAndTrimmedBeforeTheyAreStored)
{
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    ZeltoLocalOperationPreferences preferences;
    preferences.receiptFooter = QStringLiteral("Gracias\tpor su compra");
    EXPECT_EQ(failureOf([&] { store->saveLocalSettings(preferences); }),
              QStringLiteral("Revisa el nombre del negocio y el pie del ticket. Usa una línea en cada campo."));
    preferences.receiptFooter = QStringLiteral("  Gracias por su compra\n");
    preferences.cardEnabled = false;
    store->saveLocalSettings(preferences);
    EXPECT_EQ(store->localSettings().receiptFooter, QStringLiteral("Gracias por su compra"));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(store->paymentMethods(),
              (std::vector{ZeltoPayment::Method::cash, ZeltoPayment::Method::transfer, ZeltoPayment::Method::mixed}));
    preferences.transferEnabled = false;
    store->saveLocalSettings(preferences);
    // With card and transfer both off, mixed payment disappears as well, since only cash is left
    // to combine.
    EXPECT_EQ(store->paymentMethods(), std::vector{ZeltoPayment::Method::cash});
}

// Runs one long session and, after each step that leaves this register's document on file,
// compares the stored bytes with a full encoding of the published state. The steps build on one
// another, so reordering or removing one changes the stock, the orders and the final sale count.
TEST_F(ZeltoDemoRegisterTest, AfterEveryKindOfChangeTheFileHoldsExactlyThePublishedDocument)
{
    // Enough products and sales for the catalog and the history to be kept
    // in several pieces, so that a record a save wrongly took as unchanged
    // would show in the file.
    ZeltoDemoState start = business(true);
    for (int i = 0; i < 300; ++i) {
        ZeltoProduct added = product("", "", 1'000 + i, 100);
        added.id = QStringLiteral("articulo-%1").arg(i);
        added.name = QStringLiteral("Artículo %1").arg(i);
        added.sku = QStringLiteral("SKU-%1").arg(i);
        start.catalog.push_back(added);
    }
    std::unique_ptr<ZeltoDemoRegister> store = openFree(start);
    const QString file = store->repository().url();
    // Another program on the same file, with its own kept records.
    std::unique_ptr<ZeltoDemoRegister> other;

    const auto sell = [&] {
        // Holds the order as its own value, so that the total paid and the order completed are the
        // same even though completing it changes the register.
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
    };
    const auto sellAll = [&] {
        for (int i = 0; i < 40; ++i) {
            // Steps of 7 reach from articulo-0 to articulo-273, which spreads the forty debits
            // over the catalog instead of bunching them at its start.
            store->add(QStringLiteral("articulo-%1").arg(i * 7), 1);
            sell();
        }
    };
    const auto editPrice = [&](const char* id) {
        // The id must exist, as the search result is used directly. The product is copied because
        // saving needs the earlier version next to the edited input.
        const ZeltoProduct current = *std::find_if(store->state().catalog.begin(), store->state().catalog.end(),
                                                   [&](const ZeltoProduct& p) { return p.id == QString::fromUtf8(id); });
        ZeltoInventoryProductInput input = inputFor(current);
        input.priceCents += 10;
        store->saveInventoryProduct(input, current);
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QString failure;
        // Whether the file then holds this register's document rather than
        // the other program's.
        bool mine = true;
    };
    // Bread shows how the steps depend on each other: the edited line asks for 5, the outgoing
    // movement then leaves 4 in stock, and the sale is refused until that line is removed.
    const std::vector<Step> steps = {
        {"a line", [&] { store->add(QStringLiteral("cafe"), 2); }, kNoFailure},
        {"a second line", [&] { store->add(QStringLiteral("articulo-7"), 1); }, kNoFailure},
        {"a sale debiting both", sell, kNoFailure},
        {"forty sales over the catalog", sellAll, kNoFailure},
        {"a line of café", [&] { store->add(QStringLiteral("cafe"), 1); }, kNoFailure},
        {"an edited line", [&] { store->add(QStringLiteral("pan"), 1); store->editLine(QStringLiteral("pan"), 5, 2'000); },
         kNoFailure},
        {"a stock movement", [&] { store->moveInventory(movement("pan", ZeltoInventoryDirection::outgoing, 1)); },
         kNoFailure},
        // The café is debited before the bread is found short.
        {"a sale refused after a debit", sell, QStringLiteral("Hay 4 unidades disponibles de Pan dulce.")},
        {"the short line removed and sold", [&] { store->removeLine(QStringLiteral("pan")); sell(); }, kNoFailure},
        {"a cancelled sale", [&] { store->cancelSale(store->state().sales[3].id, QStringLiteral("Error de captura")); },
         kNoFailure},
        {"an edited product", [&] { editPrice("articulo-14"); }, kNoFailure},
        {"a held and restored order",
         [&] {
             store->add(QStringLiteral("articulo-14"), 3);
             store->holdOrder();
             // Gives the current order a line of its own, so the restore is tried while another
             // order is in progress.
             store->add(QStringLiteral("bolsa"), 1);
             store->restoreOrder(store->state().heldOrders.front().id);
         },
         kNoFailure},
        {"a sale to a customer",
         [&] {
             store->selectCustomer(store->state().customers[1]);
             const ZeltoOrder order = store->state().order;
             store->complete(order, card(ZeltoTotals(order).totalCents()));
         },
         kNoFailure},
        {"a deleted product", [&] { store->deleteInventoryProduct(QStringLiteral("articulo-299")); }, kNoFailure},
        {"a line of café to sell", [&] { store->add(QStringLiteral("cafe"), 1); }, kNoFailure},
        {"a line added elsewhere",
         [&] {
             // Opened after the café line was saved, so this register's document includes that
             // line and adds its own to it. The later reload brings back both, and the last sale
             // debits the café again.
             other = std::make_unique<ZeltoDemoRegister>(ZeltoDemoRepository(file, true), QStringLiteral("Papelería Robles"),
                                                         QStringLiteral("Lucía Robles"), [] { return kInstallation; },
                                                         clock);
             other->add(QStringLiteral("envio"), 1);
         },
         kNoFailure, false},
        // Its debit must not be taken for the stored café by a later save.
        {"a sale refused as changed elsewhere", sell, kChanged, false},
        {"reopened", [&] { store->reload(); }, kNoFailure},
        {"a line after reopening", [&] { store->add(QStringLiteral("articulo-21"), 1); }, kNoFailure},
        {"a sale after reopening", sell, kNoFailure},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const ZeltoDemoState before = store->state();
        EXPECT_EQ(failureOf(step.run), step.failure);
        // A refused step must leave the published document exactly as it was, including any stock
        // debited before the refusal.
        if (step.failure != kNoFailure) {
            EXPECT_EQ(store->state(), before);
        }
        if (!step.mine)
            continue;
        // Read through another repository, which keeps nothing of its own.
        QByteArray stored;
        // Asks for the published revision by number and joins the pieces in the order they arrive,
        // so a stale or missing piece shows up as a difference in the bytes.
        EXPECT_TRUE(ZeltoDemoRepository(file, true).readPayload(store->state().revision, [&](std::string_view piece) {
            stored.append(piece.data(), qsizetype(piece.size()));
        }));
        EXPECT_EQ(stored, store->state().encode());
    }
    // One sale of two lines, forty over the catalog, one after removing the bread, one to a
    // customer and one after reopening: 1 + 40 + 1 + 1 + 1 = 44. The cancelled sale stays in the
    // history and the two refused ones never enter it.
    EXPECT_EQ(store->state().sales.size(), 44u);
}

}  // namespace
