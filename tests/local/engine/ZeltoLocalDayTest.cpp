/*
 * Runs one shift from opening to closing through a single register and checks that stock, sales,
 * cash and revisions agree at the end. The lambdas read the register's live state, so each step
 * works on what the previous one left. Sales are kept in local values to be compared with the
 * stored list later. The closing checks load the state from the repository and open a second
 * register over it.
 */
#include "local/engine/LocalTestSupport.h"

using namespace LocalTest;

namespace {

class ZeltoLocalDayTest : public Fixture {};

// One day at the counter: open the drawer, sell in every tender, hold and
// take back an order, cancel a sale, move cash and close, then read the
// whole day back from the file.
TEST_F(ZeltoLocalDayTest, AFullDayAddsUpInStockTotalsCashAndRevisions)
{
    ZeltoDemoState start = business();
    // The starting business comes with a shift, which is dropped so that the test opens its own
    // with a known float.
    start.activeShift.reset();
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(start);
    QSignalSpy changes(store.get(), &ZeltoDemoRegister::stateChanged);
    const auto& state = [&]() -> const ZeltoDemoState& { return store->state(); };
    // An empty result means either that the product carries no stock count or that the id is not
    // in the catalog.
    const auto stockOf = [&](const char* id) {
        for (const ZeltoProduct& p : state().catalog)
            if (p.id == QLatin1String(id))
                return p.stock;
        return std::optional<int64_t>();
    };
    const auto total = [&] { return ZeltoTotals(state().order).totalCents(); };
    const auto sell = [&](const ZeltoPayment& payment) {
        // The order is copied before the sale, and the clock moves seven minutes so that
        // successive sales get different times. Callers work out the payment from total() before
        // this runs, while the order is still current.
        const ZeltoOrder order = state().order;
        clock.advance(std::chrono::minutes(7));
        return store->complete(order, payment);
    };

    store->openShift(100'000);
    const QUuid shift = state().activeShift->id;

    store->add(QStringLiteral("cafe"), 2);
    const ZeltoSale inCash = sell(cash(total(), 20'000));

    store->add(QStringLiteral("pan"), 1);
    const ZeltoSale byCard = sell(card(total()));

    store->add(QStringLiteral("bolsa"), 3);
    const ZeltoSale byTransfer = sell(transfer(total(), QStringLiteral("SPEI-778899")));

    store->add(QStringLiteral("cafe"), 1);
    store->add(QStringLiteral("envio"), 1);
    // One cafe at 4,900 and the envio at 3,000 make 7,900: 4,000 is kept in cash out of 5,000
    // handed over, and the card takes the other 3,900.
    const int64_t mixedTotal = total();
    const ZeltoSale mixed = sell(ZeltoPayment{
        ZeltoPayment::Method::mixed, {part(ZeltoTender::cash, 4'000, 5'000), part(ZeltoTender::card, mixedTotal - 4'000)}});

    // A customer steps aside; the next one is served meanwhile.
    store->add(QStringLiteral("pan"), 2);
    // Copied before holdOrder() puts another order in its place, so the restored one can be
    // compared as a whole, number included.
    const ZeltoOrder paused = state().order;
    store->holdOrder();
    store->add(QStringLiteral("bolsa"), 1);
    const ZeltoSale walkIn = sell(cash(total()));
    store->restoreOrder(paused.id);
    EXPECT_EQ(state().order, paused);
    const ZeltoSale resumed = sell(cash(total(), 10'000));
    EXPECT_EQ(resumed.order.number, paused.number);

    store->cancelSale(byCard.id, QStringLiteral("Cobro duplicado en terminal"));
    store->moveCash(ZeltoCashMovement::Kind::income, 5'000, QStringLiteral("Cambio del banco"));
    store->moveCash(ZeltoCashMovement::Kind::expense, 2'000, QStringLiteral("Garrafón de agua"));

    const std::vector<ZeltoSale> sales = {inCash, byCard, byTransfer, mixed, walkIn, resumed};
    ASSERT_EQ(state().sales.size(), sales.size());
    // The register lists the newest sale first, so sale i of six sits at index 5 - i.
    for (size_t i = 0; i < sales.size(); ++i)
        EXPECT_EQ(state().sales[sales.size() - 1 - i].id, sales[i].id) << "sale " << i;

    EXPECT_EQ(stockOf("cafe"), 10 - 2 - 1);
    // The card sale took one pan and its cancellation gave it back, so only the two in the resumed
    // order are gone: 5 - 1 + 1 - 2 = 3.
    EXPECT_EQ(stockOf("pan"), 5 - 1 + 1 - 2);
    EXPECT_EQ(stockOf("bolsa"), std::nullopt);
    EXPECT_EQ(inCash.totals.totalCents(), 9'800);
    EXPECT_EQ(mixed.totals.totalCents(), 7'900);
    EXPECT_EQ(byTransfer.payment.parts[0].reference, QStringLiteral("SPEI-778899"));
    // Index 4 of the newest-first list is the second sale made, the card one.
    EXPECT_TRUE(state().sales[4].isCanceled());

    int64_t paid = 0;
    for (const ZeltoSale& sale : state().sales)
        if (!sale.isCanceled())
            paid += sale.totals.totalCents();
    // In order: cash, transfer, mixed, walk-in and resumed. The cancelled card sale of 2,500 is
    // left out, giving 24,700.
    EXPECT_EQ(paid, 9'800 + 1'500 + 7'900 + 500 + 5'000);

    // Cash: the float, the cash amounts kept (not what was handed over) and
    // the movements; the cancelled card sale moves no cash.
    const int64_t expected = 100'000 + 9'800 + 4'000 + 500 + 5'000 + 5'000 - 2'000;
    EXPECT_EQ(state().activeShift->expectedCash(state().sales), expected);
    store->closeShift(expected, QString(), std::nullopt, shift);
    EXPECT_EQ(state().closedShifts.front().closure->expectedCents, expected);
    EXPECT_EQ(failureOf([&] {
                  store->add(QStringLiteral("bolsa"), 1);
                  sell(cash(total()));
              }),
              QStringLiteral("Abre un turno para registrar el cobro."));

    // Every published change was one revision, all of them on disk.
    EXPECT_EQ(state().revision, 1 + changes.count());
    EXPECT_EQ(store->repository().load(), state());
    ZeltoDemoRegister reopened(store->repository(), std::nullopt, std::nullopt, {}, clock);
    EXPECT_EQ(reopened.state(), state());
}

}  // namespace
