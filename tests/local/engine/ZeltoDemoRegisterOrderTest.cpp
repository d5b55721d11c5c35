/*
 * Builds orders on a demo register and checks what ends up in its state, along with the exact
 * sentence a refused operation gives. The tests change the store through its public operations and
 * read the result back through order(), which refers into the live state, so a value needed for a
 * later comparison is copied first. failureOf turns a refused call into its message, while calls
 * made outside it are expected to succeed. The fixture opens a store on the sample business for
 * each test, so orders, numbers and stock do not carry over from one test to the next.
 */
#include "local/engine/LocalTestSupport.h"

using namespace LocalTest;

namespace {

class ZeltoDemoRegisterOrderTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());

    const ZeltoOrder& order() const { return store->state().order; }
    // Starts from default settings, not from the ones the store holds, so settings a test saved
    // earlier are not carried into the saved value.
    void allowOutOfStock()
    {
        ZeltoLocalOperationPreferences preferences;
        preferences.allowOutOfStock = true;
        store->saveLocalSettings(preferences);
    }
};

TEST_F(ZeltoDemoRegisterOrderTest, AddingFollowsTheQuantityAndStockRules)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoRegister&)> before;
        const char* product;
        int64_t quantity;
        QString failure;
    };
    const auto nothing = [](ZeltoDemoRegister&) {};
    // pan has 5 units in stock and bolsa has no tracked stock. The line limit counts what the
    // order already holds: 1 + 9 999 is 10 000 and is refused, though 9 999 alone passes. The
    // stock rule adds up the same way: 5 + 1 exceeds 5.
    const std::vector<Case> cases = {
        {"zero units", nothing, "cafe", 0, QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.")},
        {"ten thousand units", nothing, "bolsa", 10'000, QStringLiteral("Captura una cantidad de 1 a 9 999 unidades.")},
        {"not in the catalog", nothing, "te", 1, QStringLiteral("El producto ya no está en el catálogo.")},
        {"line above 9 999", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("bolsa"), 1); }, "bolsa", 9'999,
         QStringLiteral("La orden admite hasta 9 999 unidades por producto.")},
        {"more than the stock", [](ZeltoDemoRegister& s) { s.add(QStringLiteral("pan"), 5); }, "pan", 1,
         QStringLiteral("Hay 5 unidades disponibles de Pan dulce.")},
        {"untracked stock", nothing, "bolsa", 9'999, kNoFailure},
        {"a service", nothing, "envio", 3, kNoFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. Without this, the bolsa unit left by the line-limit case
        // would push the later 9 999 to 10 000 and make an accepted case fail.
        store->clearOrder();
        c.before(*store);
        const ZeltoOrder before = order();
        const QString failure = failureOf([&] { store->add(QString::fromUtf8(c.product), c.quantity); });
        EXPECT_EQ(failure, c.failure);
        if (failure != kNoFailure) {
            EXPECT_EQ(order(), before);
        }
    }
}

TEST_F(ZeltoDemoRegisterOrderTest, NegativeStockReadsAsNoneAndOutOfStockSalesStopAtTheFloor)
{
    ZeltoDemoState state = business();
    state.catalog[1].stock = -4;
    // The new store is built before the old one is released, so both exist for a moment; the
    // separate file name keeps them apart.
    store = openDemo(state, QStringLiteral("negative.sqlite3"));
    EXPECT_EQ(failureOf([&] { store->add(QStringLiteral("pan"), 1); }),
              QStringLiteral("Hay 0 unidades disponibles de Pan dulce."));

    // -999 999 990 less 10 is -1 000 000 000, the lowest stock a sale may leave. The next add asks
    // for one unit but is refused, because the ten already in the line count too.
    state.catalog[1].stock = -999'999'990;
    store = openDemo(state, QStringLiteral("floor.sqlite3"));
    allowOutOfStock();
    EXPECT_TRUE(store->allowsOutOfStockInCurrentOrder());
    store->add(QStringLiteral("pan"), 10);
    EXPECT_EQ(failureOf([&] { store->add(QStringLiteral("pan"), 1); }),
              QStringLiteral("La venta supera el límite de existencias permitido."));
}

TEST_F(ZeltoDemoRegisterOrderTest, RaisingALineKeepsItsSnapshotAndQuoteModeSkipsTheStockRule)
{
    store->add(QStringLiteral("cafe"), 1);
    store->editLine(QStringLiteral("cafe"), 1, 4'000);
    // Adds to the existing line instead of opening a second one, 1 + 2 = 3, and leaves the edited
    // price in place.
    store->add(QStringLiteral("cafe"), 2);
    ASSERT_EQ(order().lines.size(), 1u);
    EXPECT_EQ(order().lines[0].quantity, 3);
    EXPECT_EQ(order().lines[0].priceOverrideCents, 4'000);

    // Raising checks stock; lowering never does.
    EXPECT_EQ(failureOf([&] { store->editLine(QStringLiteral("cafe"), 11, std::nullopt); }),
              QStringLiteral("Hay 10 unidades disponibles de Café."));
    // Goes from 3 to 2 and passes no override, which removes the 4 000 instead of keeping it.
    store->editLine(QStringLiteral("cafe"), 2, std::nullopt);
    EXPECT_EQ(order().lines[0].priceOverrideCents, std::nullopt);
    EXPECT_EQ(failureOf([&] { store->editLine(QStringLiteral("te"), 1, std::nullopt); }),
              QStringLiteral("El producto ya no está en la orden."));

    // The mode cannot change while the order has lines, so the order is emptied first.
    store->clearOrder();
    store->setDemoQuoteMode(true);
    EXPECT_TRUE(store->allowsOutOfStockInCurrentOrder());
    store->add(QStringLiteral("pan"), 50);
    store->editLine(QStringLiteral("pan"), 60, std::nullopt);
    EXPECT_EQ(order().lines[0].quantity, 60);
}

TEST_F(ZeltoDemoRegisterOrderTest, QuickProductsAreOneOffLinesAtSixteenPercent)
{
    store->addQuickProduct(QStringLiteral("  Servicio de copiado "), 1'250, 2);
    // The name, once trimmed, and the price match the first call, yet this makes a separate line:
    // each quick product gets its own identifier, so quantities do not merge.
    store->addQuickProduct(QStringLiteral("Servicio de copiado"), 1'250, 1);
    ASSERT_EQ(order().lines.size(), 2u);
    const ZeltoProduct& quick = order().lines[0].product;
    EXPECT_EQ(quick.name, QStringLiteral("Servicio de copiado"));
    EXPECT_EQ(quick.taxBasisPoints, 1'600);
    EXPECT_EQ(quick.stock, std::nullopt);
    EXPECT_EQ(quick.id, quick.id.toUpper());
    EXPECT_FALSE(QUuid::fromString(quick.id).isNull());
    EXPECT_NE(quick.id, order().lines[1].product.id);
    EXPECT_TRUE(store->state().catalog.size() == 4u);

    EXPECT_EQ(failureOf([&] { store->addQuickProduct(QStringLiteral("   "), 100, 1); }),
              QStringLiteral("Escribe el nombre del producto."));
    EXPECT_EQ(failureOf([&] { store->addQuickProduct(QString(181, QLatin1Char('a')), 100, 1); }),
              QStringLiteral("Escribe el nombre del producto."));
    EXPECT_EQ(failureOf([&] { store->addQuickProduct(QStringLiteral("Caro"), 1'000'000'000'001, 1); }),
              QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto."));
}

TEST_F(ZeltoDemoRegisterOrderTest, HoldingAndRestoringKeepOrdersWholeAndNumbersUnique)
{
    const int64_t first = order().number;
    EXPECT_EQ(failureOf([&] { store->holdOrder(); }), QStringLiteral("Agrega un producto antes de pausar la orden."));
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoOrder held = order();
    store->holdOrder();
    EXPECT_EQ(store->state().heldOrders, std::vector{held});
    EXPECT_EQ(order().number, first + 1);
    EXPECT_TRUE(order().lines.empty());

    // An empty current order is dropped; its number stays used.
    store->restoreOrder(held.id);
    EXPECT_EQ(order(), held);
    EXPECT_TRUE(store->state().heldOrders.empty());

    // With lines, the two orders swap places.
    store->holdOrder();
    store->add(QStringLiteral("pan"), 1);
    const ZeltoOrder current = order();
    store->restoreOrder(held.id);
    EXPECT_EQ(order(), held);
    EXPECT_EQ(store->state().heldOrders, std::vector{current});
    EXPECT_EQ(failureOf([&] { store->restoreOrder(held.id); }), QStringLiteral("Esta orden ya no está en espera."));

    store->clearOrder();
    // Numbers are handed out once: the held order has first, the dropped empty order had first + 1
    // and the swapped order first + 2, so this new one gets first + 3. Restoring hands out none.
    EXPECT_EQ(order().number, first + 3);
}

TEST_F(ZeltoDemoRegisterOrderTest, CustomerAndOrderDetailsUseTheStoredValues)
{
    ZeltoCustomer stale;
    stale.id = QStringLiteral("customer-rosa");
    stale.name = QStringLiteral("Nombre viejo");
    // The lookup goes by id, and the stored name wins over the outdated one passed in.
    store->selectCustomer(stale);
    EXPECT_EQ(order().customer.name, QStringLiteral("Rosa Almaraz"));
    stale.id = QStringLiteral("nadie");
    EXPECT_EQ(failureOf([&] { store->selectCustomer(stale); }),
              QStringLiteral("El cliente seleccionado ya no está disponible."));

    store->add(QStringLiteral("cafe"), 2);
    // Percentages are in hundredths of a percent: 1 000 is 10 %, and the 10 001 used below is
    // 100.01 %, just over the limit. An empty reason is stored as absent.
    store->editOrder(QStringLiteral("Para llevar"), ZeltoDiscount::percentage(1'000), ZeltoDate{800'000'000},
                     QString());
    EXPECT_EQ(order().notes, QStringLiteral("Para llevar"));
    EXPECT_EQ(order().discountReason, std::nullopt);
    EXPECT_EQ(order().saleDate, ZeltoDate{800'000'000});
    EXPECT_EQ(failureOf([&] {
                  store->editOrder({}, ZeltoDiscount::percentage(10'001), std::nullopt, std::nullopt);
              }),
              QStringLiteral("El descuento debe estar entre 0 y 100%."));
}

}  // namespace
