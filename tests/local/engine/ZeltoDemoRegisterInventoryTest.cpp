/*
 * Drives the inventory and customer calls of a register as the screens would, and checks the saved
 * values together with the exact Spanish text of every refusal. Each test starts from its own
 * register opened on the sample business, where the coffee has 10 units. Its steps then share that
 * register, so a later figure often rests on an earlier sale, edit or movement. Refusals are read
 * as text through failureOf, so a test can carry on after one and show what the state still holds.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoInventoryLimits.h"

using namespace LocalTest;

namespace {

class ZeltoDemoRegisterInventoryTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());

    // Gives a reference into the catalog of the current state. Tests that need the values from
    // before a later change copy the product. An unknown id throws, so a mistyped one ends the
    // test.
    const ZeltoProduct& item(const QString& id) const
    {
        for (const ZeltoProduct& p : store->state().catalog)
            if (p.id == id)
                return p;
        throw std::logic_error("no such product");
    }
    // The units join the order already open, so its customer and any lines it holds go into the
    // same sale.
    void sellCoffee(int64_t units)
    {
        store->add(QStringLiteral("cafe"), units);
        // Copied first, so the order handed over and the total paid for it come from one snapshot
        // while complete changes the register.
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
    }
};

TEST_F(ZeltoDemoRegisterInventoryTest, NewArticlesAreValidatedAndMayNotRepeatACode)
{
    ZeltoInventoryProductInput input;
    input.name = QStringLiteral("  Cuaderno  ");
    input.priceCents = 3'500;
    input.sku = QStringLiteral("sku-cafe");
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(input, std::nullopt); }),
              QStringLiteral("Ya existe un producto con ese SKU o código."));
    input.sku = QStringLiteral("CUA-1");
    input.barcode = QStringLiteral("07501");
    input.tracksStock = true;
    input.stock = 12;
    // Exempt wins over the rate given beside it: the 1,600 basis points below are saved as 0.
    input.taxExempt = true;
    input.taxBasisPoints = 1'600;
    const ZeltoProduct created = store->saveInventoryProduct(input, std::nullopt);
    EXPECT_EQ(created.name, QStringLiteral("Cuaderno"));
    EXPECT_EQ(created.id, created.id.toUpper());
    EXPECT_EQ(created.stock, 12);
    EXPECT_EQ(created.taxBasisPoints, 0);
    EXPECT_EQ(store->state().catalog.back(), created);

    // Barcodes compare exactly: a leading zero makes another code.
    input.sku.clear();
    // CUA-1 belongs to the article just saved, so the SKU was emptied and the barcode is the one
    // code left to compare.
    input.barcode = QStringLiteral("7501");
    input.name = QStringLiteral("Cuaderno chico");
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(input, std::nullopt); }), kNoFailure);
    // The barcode 7501 is taken by now too; with both codes empty, the stock of -1 is what gets
    // refused.
    input.stock = -1;
    input.barcode.clear();
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(input, std::nullopt); }),
              QStringLiteral("La existencia debe ser un número entero entre cero y mil millones."));

    // The input still carries the stock of -1, yet the answer is about the role: permission is
    // checked before the fields.
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(input, std::nullopt); }),
              QStringLiteral("La edición del inventario requiere supervisión o administración."));
}

TEST_F(ZeltoDemoRegisterInventoryTest, EditsKeepWhatCrossedThemAndRefuseWhatContradictsThem)
{
    // A copy with the stock of 10, standing for what the editor saw on opening. The sale below
    // leaves 7 in the register.
    const ZeltoProduct opened = item(QStringLiteral("cafe"));
    sellCoffee(3);

    // Only the name changed: the sold units stay accounted for.
    ZeltoInventoryProductInput rename = inputFor(opened);
    // The input repeats the 10 units of the opened copy, which counts as not touching the stock,
    // so the current 7 stays instead of going back to 10.
    rename.name = QStringLiteral("Café de olla");
    const ZeltoProduct renamed = store->saveInventoryProduct(rename, opened);
    EXPECT_EQ(renamed.name, QStringLiteral("Café de olla"));
    EXPECT_EQ(renamed.stock, 7);

    ZeltoInventoryProductInput restock = inputFor(opened);
    // Here the stock was edited, from 10 to 20, while the sale had taken it to 7. Neither figure
    // can be kept without losing the other change, so the edit is refused.
    restock.stock = 20;
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(restock, opened); }),
              QStringLiteral("La existencia cambió mientras editabas. Vuelve a abrir el producto antes de ajustarla."));

    // A treatment changed by someone else wins over an input that kept the
    // old one, and refuses an input that wants a third.
    const ZeltoProduct before = item(QStringLiteral("cafe"));
    store->assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), {QStringLiteral("cafe")});
    ZeltoInventoryProductInput keepsTax = inputFor(before);
    keepsTax.priceCents = 5'200;
    const ZeltoProduct kept = store->saveInventoryProduct(keepsTax, before);
    EXPECT_EQ(kept.priceCents, 5'200);
    EXPECT_TRUE(kept.inventoryDetails->taxExempt);
    EXPECT_EQ(kept.taxBasisPoints, 0);
    ZeltoInventoryProductInput otherTax = inputFor(before);
    // Three treatments meet: 1,600 when opened, exempt now and 800 asked for.
    otherTax.taxBasisPoints = 800;
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(otherTax, before); }),
              QStringLiteral("El tratamiento fiscal cambió mientras editabas. Vuelve a abrir el artículo."));

    // A deficit the article already had may be saved again unchanged.
    ZeltoDemoState state = business();
    state.catalog[1].stock = -2;
    // The new register is opened before the assignment destroys the old one, so both exist for a
    // moment; this one gets a file name of its own.
    store = openDemo(state, QStringLiteral("deficit.sqlite3"));
    const ZeltoProduct bread = item(QStringLiteral("pan"));
    ZeltoInventoryProductInput deficit = inputFor(bread);
    deficit.name = QStringLiteral("Concha");
    EXPECT_EQ(store->saveInventoryProduct(deficit, bread).stock, -2);
    // A stock that differs from the opened one must be within the range again, so going from -2 to
    // -3 is refused although -2 was accepted.
    deficit.stock = -3;
    EXPECT_EQ(failureOf([&] { store->saveInventoryProduct(deficit, bread); }),
              QStringLiteral("La existencia debe ser un número entero entre cero y mil millones."));
}

TEST_F(ZeltoDemoRegisterInventoryTest, BulkTaxChangesOnlyWhatDiffersAndNeedsTheWholeSelection)
{
    const std::set<QString> both = {QStringLiteral("cafe"), QStringLiteral("pan")};
    const int64_t revision = store->state().revision;
    // Both articles already include 1,600, so none is counted as changed and the revision stays
    // put.
    EXPECT_EQ(store->assignInventoryTax(ZeltoLocalTaxTreatment::included(1'600), both), 0);
    EXPECT_EQ(store->state().revision, revision);
    EXPECT_EQ(store->assignInventoryTax(ZeltoLocalTaxTreatment::included(800), both), 2);
    // One missing article refuses the whole selection, even though the other one exists.
    EXPECT_EQ(failureOf([&] {
                  store->assignInventoryTax(ZeltoLocalTaxTreatment::included(800),
                                            {QStringLiteral("cafe"), QStringLiteral("borrado")});
              }),
              QStringLiteral("La selección cambió. Vuelve a seleccionar los artículos en Inventario."));
    // The rate is in basis points: 10,000 is 100%, so this is the first value past the limit.
    EXPECT_EQ(failureOf([&] { store->assignInventoryTax(ZeltoLocalTaxTreatment::included(10'001), both); }),
              QStringLiteral("La tasa de impuesto debe estar entre 0% y 100%."));
    EXPECT_EQ(failureOf([&] { store->assignInventoryTax(ZeltoLocalTaxTreatment::exempt(), {}); }),
              QStringLiteral("Selecciona entre 1 y 200 productos o servicios."));
}

TEST_F(ZeltoDemoRegisterInventoryTest, ArticlesWithHistoryCannotBeDeleted)
{
    store->add(QStringLiteral("pan"), 1);
    // Held, the bread is in an order that is neither open nor sold, and that alone must keep it
    // from being deleted.
    store->holdOrder();
    EXPECT_EQ(failureOf([&] { store->deleteInventoryProduct(QStringLiteral("pan")); }),
              QStringLiteral("El artículo tiene una orden, cotización o venta asociada. Conserva su registro."));
    sellCoffee(1);
    EXPECT_EQ(failureOf([&] { store->deleteInventoryProduct(QStringLiteral("cafe")); }),
              QStringLiteral("El artículo tiene una orden, cotización o venta asociada. Conserva su registro."));

    // Stock movements do not keep an article alive, and they outlive it.
    ZeltoInventoryProductInput pencil;
    pencil.name = QStringLiteral("Lápiz");
    pencil.tracksStock = true;
    const QString pencilID = store->saveInventoryProduct(pencil, std::nullopt).id;
    store->moveInventory(ZeltoInventoryMovementInput{QUuid::createUuid(), pencilID, ZeltoInventoryDirection::incoming,
                                                     24, QStringLiteral("Compra"), std::nullopt});
    store->deleteInventoryProduct(pencilID);
    // The article is gone from the catalog, but the record of its 24 units remains.
    EXPECT_EQ(store->state().inventoryMovements->size(), 1u);
    EXPECT_EQ(failureOf([&] { store->deleteInventoryProduct(pencilID); }),
              QStringLiteral("El artículo ya no está en el catálogo."));
    EXPECT_EQ(failureOf([&] { store->moveInventory(movement("bolsa", ZeltoInventoryDirection::incoming, 1)); }),
              QStringLiteral("Selecciona un producto con seguimiento de existencias."));
    // A supervisor may edit the inventory but not delete from it. The role stays in force once
    // changed, so this comes last.
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    EXPECT_EQ(failureOf([&] { store->deleteInventoryProduct(QStringLiteral("bolsa")); }),
              QStringLiteral("Se requiere un administrador para eliminar productos o servicios."));
}

TEST_F(ZeltoDemoRegisterInventoryTest, StockMovementsWeighTheirCostAndAreAnsweredOnce)
{
    EXPECT_EQ(ZeltoInventoryLimits::weightedCost(10, 1'000, 5, 1'300), 1'100);
    // 301 / 3 is 100.33, rounded down; the next one, 2,001 / 2 = 1,000.5, rounds up.
    EXPECT_EQ(ZeltoInventoryLimits::weightedCost(2, 100, 1, 101), 100);
    EXPECT_EQ(ZeltoInventoryLimits::weightedCost(1, 1'000, 1, 1'001), 1'001);
    // A deficit has no cost to weigh, so the incoming cost stands alone; counting the -4 would
    // give 11,000 / 6, about 1,833.
    EXPECT_EQ(ZeltoInventoryLimits::weightedCost(-4, 1'000, 10, 1'500), 1'500);
    // The product is 10^21, beyond a 64-bit integer, so the sum needs a wider intermediate to come
    // out exact.
    EXPECT_EQ(ZeltoInventoryLimits::weightedCost(1'000'000'000, 1'000'000'000'000, 1, 0), 999'999'999'000);

    const ZeltoInventoryMovementInput entry = movement("cafe", ZeltoInventoryDirection::incoming, 5, 1'300);
    const ZeltoInventoryMovement first = store->moveInventory(entry);
    EXPECT_EQ(first.before, 10);
    EXPECT_EQ(first.after, 15);
    EXPECT_EQ(first.productName, QStringLiteral("Café"));
    EXPECT_EQ(item(QStringLiteral("cafe")).costCents(), 433);  // (10 × 0 + 5 × 1 300) / 15

    const int64_t revision = store->state().revision;
    // The same identity with the same content gets the first movement back: nothing is added to
    // the 15 units and the revision does not move. With another quantity, the identity is refused.
    EXPECT_EQ(store->moveInventory(entry), first);
    EXPECT_EQ(store->state().revision, revision);
    ZeltoInventoryMovementInput reused = entry;
    reused.quantity = 6;
    EXPECT_EQ(failureOf([&] { store->moveInventory(reused); }),
              QStringLiteral("La identidad ya corresponde a otro movimiento."));

    EXPECT_EQ(failureOf([&] { store->moveInventory(movement("cafe", ZeltoInventoryDirection::outgoing, 16)); }),
              QStringLiteral("No hay existencias suficientes para esta salida."));
    EXPECT_EQ(failureOf([&] {
                  store->moveInventory(movement("cafe", ZeltoInventoryDirection::outgoing, 1, 100));
              }),
              QStringLiteral("Revisa el costo unitario de la entrada."));
    EXPECT_EQ(failureOf([&] {
                  // Each quantity is within range by itself, but 15 + 1,000,000,000 passes the
                  // limit of one thousand million.
                  store->moveInventory(movement("cafe", ZeltoInventoryDirection::incoming, 1'000'000'000));
              }),
              QStringLiteral("La existencia supera el rango permitido."));
    // Taking out exactly what is left is allowed. Only this exit and the first entry are on
    // record: the repeat and the refusals added nothing.
    store->moveInventory(movement("cafe", ZeltoInventoryDirection::outgoing, 15));
    EXPECT_EQ(item(QStringLiteral("cafe")).stock, 0);
    EXPECT_EQ(store->state().inventoryMovements->size(), 2u);
}

TEST_F(ZeltoDemoRegisterInventoryTest, SavedCustomersGoOnNoOrderAndKeepTheirPurchases)
{
    ZeltoCustomerInput input;
    input.name = QStringLiteral(" Jorge Peña ");
    input.email = QStringLiteral("jorge.o'pena@example.mx");
    const ZeltoCustomer created = store->saveCustomer(input, std::nullopt);
    EXPECT_EQ(created.name, QStringLiteral("Jorge Peña"));
    // A phone left empty is stored as absent, not as an empty text.
    EXPECT_EQ(created.phone, std::nullopt);
    EXPECT_EQ(store->state().customers.back(), created);
    EXPECT_EQ(store->state().order.customer, ZeltoCustomer::general()) << "only choosing her puts her on the order";

    input.email = QStringLiteral("jorge@example.c0m");
    EXPECT_EQ(failureOf([&] { store->saveCustomer(input, created.id); }), QStringLiteral("Revisa la dirección de correo."));
    // The address was just refused, so it is emptied to let the edit through; a customer may have
    // none.
    input.email.clear();
    input.phone = QStringLiteral("55 1234 5678");
    EXPECT_EQ(store->saveCustomer(input, created.id).phone, QStringLiteral("55 1234 5678"));
    EXPECT_EQ(failureOf([&] { store->saveCustomer(input, QStringLiteral("public")); }),
              QStringLiteral("Público general no se puede modificar."));
    EXPECT_EQ(failureOf([&] { store->saveCustomer(input, QStringLiteral("nadie")); }),
              QStringLiteral("No se encontró el cliente que intentas editar."));

    store->selectCustomer(created);
    sellCoffee(1);
    // Completing a sale puts the next order back on the general public, so she is chosen again.
    // The third sale skips this and lands in the public history, which gives two and one.
    store->selectCustomer(created);
    sellCoffee(1);
    sellCoffee(1);
    EXPECT_EQ(store->purchaseHistory(created).size(), 2u);
    const std::vector<ZeltoSale> publicSales = store->purchaseHistory(ZeltoCustomer::general());
    ASSERT_EQ(publicSales.size(), 1u);
}

}  // namespace
