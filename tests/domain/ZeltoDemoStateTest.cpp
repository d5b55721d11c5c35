/*
 * Pins down the seeded demo state and the way it hands out order numbers. A seed is built from a
 * FakeClock, so times can be compared exactly and moved forward on purpose, while the order and
 * shift ids are fresh with each seed. The first two tests read the seed as it comes. The last two
 * call startOrder on a copy of their own and follow nextOrderNumber, which has to stay one ahead
 * of the order in progress.
 */
#include <limits>

#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"

TEST(ZeltoDemoStateSeed, IsTheSampleCafeWithAnOrderInProgressAndAnOpenShift)
{
    FakeClock clock;
    const ZeltoDemoState seed = ZeltoDemoState::seed(clock);
    // Read from the same clock, which this test does not advance, so createdAt and openedAt must
    // equal it exactly.
    const ZeltoDate now = ZeltoDate::now(clock);

    EXPECT_EQ(seed.version, 1);
    EXPECT_EQ(seed.revision, 0);
    // Fatal on purpose: front(), index 9 and index i + 6 below would read outside a shorter
    // catalog.
    ASSERT_EQ(seed.catalog.size(), 12u);
    const ZeltoProduct expectedFirst{QStringLiteral("americano"), QStringLiteral("Café americano"), 4'900,
                                     QStringLiteral("Bebidas"), QStringLiteral("DEMO-001"),
                                     QStringLiteral("7501000000001"), QStringLiteral("americano"), 1'600, 40,
                                     std::nullopt};
    EXPECT_EQ(seed.catalog.front(), expectedFirst);
    const ZeltoProduct& last = seed.catalog.back();
    EXPECT_EQ(last.id, QStringLiteral("latte-g"));
    EXPECT_EQ(last.sku, QStringLiteral("DEMO-012"));
    EXPECT_EQ(last.barcode, QStringLiteral("7501000000012"));
    EXPECT_EQ(seed.catalog[9].name, QStringLiteral("Sándwich integral"));
    // Products 7 to 12 reuse the pictures of products 1 to 6.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(seed.catalog[i + 6].image, seed.catalog[i].image);
    for (const ZeltoProduct& product : seed.catalog) {
        EXPECT_EQ(product.taxBasisPoints, 1'600);
        EXPECT_EQ(product.inventoryDetails, std::nullopt);
    }

    ASSERT_EQ(seed.customers.size(), 4u);
    EXPECT_EQ(seed.customers[0], ZeltoCustomer::general());
    EXPECT_EQ(seed.customers[0].name, QStringLiteral("Público general"));
    EXPECT_EQ(seed.customers[1].id, QStringLiteral("customer-rosa"));
    EXPECT_TRUE(seed.customers[1].email.has_value());
    EXPECT_EQ(seed.customers[1].phone, std::nullopt);
    EXPECT_EQ(seed.customers[2].name, QStringLiteral("Tomás Ibarrola"));
    EXPECT_EQ(seed.customers[3].email, std::nullopt);

    const ZeltoOrder& order = seed.order;
    EXPECT_EQ(order.folio(), QStringLiteral("#00428"));
    EXPECT_EQ(order.createdAt, now);
    EXPECT_EQ(order.customer, ZeltoCustomer::general());
    ASSERT_EQ(order.lines.size(), 6u);
    EXPECT_EQ(order.lines[0].id(), QStringLiteral("americano"));
    EXPECT_EQ(order.lines[0].quantity, 2);
    EXPECT_EQ(order.lines[5].id(), QStringLiteral("agua"));
    // The line carries a product equal to the catalog entry and no override, so it sells at the
    // catalog price.
    EXPECT_EQ(order.lines[3].product, seed.catalog[3]);
    EXPECT_EQ(order.lines[3].priceOverrideCents, std::nullopt);
    EXPECT_EQ(order.units(), 7);
    EXPECT_NO_THROW(order.validate());

    const ZeltoTotals totals(order);
    EXPECT_EQ(totals.discountCents(), 0);
    // Prices include the tax: 45'100 / 1.16 is about 38'879.3, so the net is 38'879 and the
    // remaining 6'221 is tax.
    EXPECT_EQ(totals.subtotalCents(), 38'879);
    EXPECT_EQ(totals.taxCents(), 6'221);
    EXPECT_EQ(totals.totalCents(), 45'100);

    EXPECT_EQ(seed.nextOrderNumber, 429);
    EXPECT_TRUE(seed.heldOrders.empty());
    EXPECT_TRUE(seed.sales.empty());
    EXPECT_TRUE(seed.closedShifts.empty());
    ASSERT_TRUE(seed.activeShift);
    EXPECT_EQ(seed.activeShift->openingCents, 50'000);
    EXPECT_EQ(seed.activeShift->openedAt, now);
    EXPECT_TRUE(seed.activeShift->movements.empty());
    EXPECT_EQ(seed.activeShift->closure, std::nullopt);
    EXPECT_FALSE(seed.activeShift->id.isNull());
    // With no sales and no cash movements, the drawer should hold just the opening 50'000.
    EXPECT_EQ(seed.activeShift->expectedCash(seed.sales), 50'000);

    // Each of these is an optional that converts to whether it holds a value, so the expression is
    // true as soon as one is set, even to zero or to an empty list.
    EXPECT_FALSE(seed.inventoryMovements || seed.freeInstallationID || seed.localOperationPreferences
                 || seed.demoOperatorRole || seed.demoDiscountApprovals || seed.localCategories || seed.demoQuotes
                 || seed.nextDemoQuoteNumber);
}

TEST(ZeltoDemoStateSeed, TwoSeedsDifferOnlyInIdentitiesAndTimes)
{
    FakeClock clock;
    const ZeltoDemoState first = ZeltoDemoState::seed(clock);
    clock.advance(std::chrono::minutes(5));
    ZeltoDemoState second = ZeltoDemoState::seed(clock);

    EXPECT_NE(first.order.id, second.order.id);
    EXPECT_NE(first.activeShift->id, second.activeShift->id);
    EXPECT_NE(first.order.createdAt, second.order.createdAt);

    // Copying the two ids and two times over leaves full equality to prove that nothing else
    // varies. A new field that differs between seeds would fail here.
    second.order.id = first.order.id;
    second.order.createdAt = first.order.createdAt;
    second.activeShift->id = first.activeShift->id;
    second.activeShift->openedAt = first.activeShift->openedAt;
    EXPECT_EQ(second, first);
}

TEST(ZeltoDemoStateSeed, StartOrderHandsOutTheNextNumberOnce)
{
    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    const QUuid seededID = state.order.id;
    // Moves the clock so that createdAt shows when startOrder ran and not when the state was
    // seeded.
    clock.advance(std::chrono::seconds(90));

    state.startOrder(clock);
    EXPECT_EQ(state.order.number, 429);
    EXPECT_EQ(state.nextOrderNumber, 430);
    EXPECT_NE(state.order.id, seededID);
    EXPECT_FALSE(state.order.id.isNull());
    EXPECT_EQ(state.order.createdAt, ZeltoDate::now(clock));
    EXPECT_EQ(state.order.customer, ZeltoCustomer::general());
    EXPECT_TRUE(state.order.lines.empty());
    EXPECT_EQ(state.order.discount, ZeltoDiscount::none());
    EXPECT_EQ(state.order.notes, QString());
    EXPECT_FALSE(state.order.saleDate || state.order.discountReason || state.order.demoQuoteMode);
    EXPECT_NO_THROW(state.order.validate());

    // The order just started has no lines, yet its number is not reused: 429 is spent and this
    // call takes 430.
    state.startOrder(clock);
    EXPECT_EQ(state.order.folio(), QStringLiteral("#00430"));
    EXPECT_EQ(state.nextOrderNumber, 431);
}

TEST(ZeltoDemoStateSeed, StartOrderRefusesToWrapTheLastNumber)
{
    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    // Adding one to this value would overflow a signed integer, which is undefined behaviour, so
    // the call has to throw first.
    state.nextOrderNumber = std::numeric_limits<int64_t>::max();
    const ZeltoDemoState before = state;
    EXPECT_THROW(state.startOrder(clock), ZeltoError);
    // Full equality shows that the refusal comes before any change: order, id and counter are as
    // they were.
    EXPECT_EQ(state, before);
}
