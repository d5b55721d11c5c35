/*
 * Tests the rules a free local business must satisfy, and that the different ways of checking them
 * agree. Tables of cases edit a valid history, then compare the message of the whole check with
 * that of a check told what a change touched. The second kind can also be handed a SeenSales,
 * which a passing check fills with what it learned of the stored sales and shifts, so that a later
 * change meets them through it. What was seen belongs to one revision, and a change must start
 * from that revision to use it. The last test meets the rules through an opened store.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoFreeWorkspace.h"

using namespace LocalTest;

namespace {

const QString kSalesOutOfScope = QStringLiteral("El historial contiene una venta fuera del alcance de Zelto Ondravel.");
const QString kClosure = QStringLiteral("Un cierre de turno tiene importes que no concilian con la caja.");

class ZeltoFreeWorkspaceTest : public Fixture {
protected:
    // A free local business with two shifts (one closed) and three sales.
    ZeltoDemoState history()
    {
        ZeltoDemoState state = business(true);
        ZeltoShift closed = *state.activeShift;
        // A copy of the open shift, so it needs its own id: two shifts with one id would count as
        // duplicates.
        closed.id = QUuid::createUuid();
        state.closedShifts = {closed};
        // Makes sales of 1, 2 and 3 units at $49.00, or 4'900, 9'800 and 14'700 cents. Each goes
        // in front of the others, so sales[0] is the newest, with 3 units, and sales[2] the
        // oldest.
        for (int i = 0; i < 3; ++i) {
            ZeltoSale sale;
            sale.id = QUuid::createUuid();
            sale.order = ZeltoOrder::started(state.nextOrderNumber++, clock);
            sale.order.lines = {ZeltoOrderLine{state.catalog[0], 1 + i, std::nullopt}};
            sale.totals = ZeltoTotals(sale.order);
            // The second amount is 100 cents over the total. The closure below counts the 4'900 of
            // the total and leaves that excess out.
            sale.payment = cash(sale.totals.totalCents(), sale.totals.totalCents() + 100);
            // The oldest sale goes to the closed shift and the other two to the open one, which
            // then holds 50'000 + 9'800 + 14'700 = 74'500 cents.
            sale.shiftID = i == 0 ? closed.id : state.activeShift->id;
            sale.createdAt = ZeltoDate::now(clock);
            state.sales.insert(state.sales.begin(), sale);
        }
        // The closed shift holds the first sale: $500.00 + $49.00.
        state.closedShifts[0].closure = ZeltoShift::Closure{ZeltoDate::now(clock), 54'900, 54'900, {}, std::nullopt};
        return state;
    }

    // A sale of $49.00 made on the current order, in `shift`.
    void sellIn(ZeltoDemoState& s, const QUuid& shift)
    {
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        // The sale takes the id and folio of the current order along with the copy.
        sale.order = s.order;
        sale.order.lines = {ZeltoOrderLine{s.catalog[0], 1, std::nullopt}};
        sale.totals = ZeltoTotals(sale.order);
        sale.payment = cash(sale.totals.totalCents());
        sale.shiftID = shift;
        sale.createdAt = ZeltoDate::now(clock);
        s.sales.push_front(sale);
        // Has to follow the copy above: a current order that kept the sale's id or folio would be
        // refused, so a new one starts on the next number.
        s.order = ZeltoOrder::started(s.nextOrderNumber++, clock);
    }
};

TEST_F(ZeltoFreeWorkspaceTest, EmptyBusinessPasses)
{
    ZeltoDemoState state = ZeltoFreeWorkspace::empty(kInstallation, clock);
    EXPECT_EQ(state.order.number, 1);
    EXPECT_EQ(state.nextOrderNumber, 2);
    EXPECT_EQ(state.freeInstallationID, kInstallation);
    EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state); }), kNoFailure);
    // Folios may leave a gap: the current order stays at 1 while the next number is 5.
    state.nextOrderNumber = 5;
    EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state); }), kNoFailure);
    // The history that the other tests edit must pass untouched, or the messages they expect would
    // prove nothing about the edit.
    EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(history()); }), kNoFailure);
}

TEST_F(ZeltoFreeWorkspaceTest, EachRuleReportsItsMessage)
{
    struct Case {
        const char* name;
        // Applied to a fresh history(). It breaks a rule, except in the cases that expect
        // kNoFailure and mark how far a rule reaches.
        std::function<void(ZeltoDemoState&)> damage;
        QString message;
    };
    // Some cases sit right at a limit. The current order must be below nextOrderNumber, so being
    // equal to it is refused, and a service must have no stock at all, so a stock of 0 is refused
    // as well.
    const std::vector<Case> cases = {
        {"a pending quote number", [](ZeltoDemoState& s) { s.nextDemoQuoteNumber = 1; },
         QStringLiteral("Las cotizaciones no forman parte de Zelto Ondravel.")},
        {"an empty quote list", [](ZeltoDemoState& s) { s.demoQuotes.emplace(); }, kNoFailure},
        {"an approval", [](ZeltoDemoState& s) { s.demoDiscountApprovals = {ZeltoDemoDiscountApproval()}; },
         QStringLiteral("Las autorizaciones de descuento requieren una cuenta conectada.")},
        {"current order at the next number", [](ZeltoDemoState& s) { s.order.number = s.nextOrderNumber; },
         QStringLiteral("Revisa la versión y los folios del negocio local.")},
        {"general public changed", [](ZeltoDemoState& s) { s.customers[0].email = QStringLiteral("a@b.mx"); },
         QStringLiteral("El catálogo o los clientes del negocio local contienen datos duplicados.")},
        {"a service with stock", [](ZeltoDemoState& s) { s.catalog[3].stock = 0; },
         QStringLiteral("El catálogo contiene precios o existencias fuera del rango permitido.")},
        {"price of 100 000 001 cents", [](ZeltoDemoState& s) { s.catalog[0].priceCents = 100'000'001; },
         QStringLiteral("El catálogo contiene precios o existencias fuera del rango permitido.")},
        {"a movement that does not add up",
         [](ZeltoDemoState& s) {
             // An incoming movement of 3 from 5 should end at 8, but the record says 9.
             s.inventoryMovements = {ZeltoInventoryMovement{
                 {QUuid::createUuid(), QStringLiteral("cafe"), ZeltoInventoryDirection::incoming, 3,
                  QStringLiteral("Compra"), std::nullopt},
                 QStringLiteral("Café"), 5, 9, ZeltoDate()}};
         },
         QStringLiteral("El historial contiene un movimiento de inventario inválido.")},
        {"an open shift with a closure",
         [](ZeltoDemoState& s) { s.activeShift->closure = ZeltoShift::Closure(); },
         QStringLiteral("Los turnos del negocio local están duplicados o incompletos.")},
        {"a held order on the current folio",
         [](ZeltoDemoState& s) {
             // The copy gets a new id, which leaves the shared folio as the clash under test.
             ZeltoOrder held = s.order;
             held.id = QUuid::createUuid();
             s.heldOrders = {held};
         },
         QStringLiteral("Una orden pausada tiene un folio inválido o duplicado.")},
        {"a held order on the folio of the oldest sale",
         [](ZeltoDemoState& s) {
             // sales[2] is an older sale for the partial check below, which must still find the
             // clash. The message is the one for sales, not the one for held orders.
             ZeltoOrder held = s.order;
             held.id = QUuid::createUuid();
             held.number = s.sales[2].order.number;
             s.heldOrders = {held};
         },
         kSalesOutOfScope},
        {"a mixed payment",
         [](ZeltoDemoState& s) {
             // The two parts add up to the total, 14'600 + 100 = 14'700 cents, so the amounts are
             // right and the mixed method is what gets refused.
             const int64_t total = s.sales[0].totals.totalCents();
             s.sales[0].payment = ZeltoPayment{ZeltoPayment::Method::mixed,
                                               {part(ZeltoTender::cash, total - 100), part(ZeltoTender::card, 100)}};
         },
         kSalesOutOfScope},
        {"a sale of no stored shift", [](ZeltoDemoState& s) { s.sales[0].shiftID = QUuid::createUuid(); }, kSalesOutOfScope},
        {"a sale repeated", [](ZeltoDemoState& s) { s.sales.push_back(s.sales[0]); }, kSalesOutOfScope},
        {"a cancellation before its sale",
         [](ZeltoDemoState& s) {
             // One second before the sale. The next case cancels at the very moment of the sale,
             // which is accepted.
             s.sales[0].cancellation = ZeltoSale::Cancellation{
                 ZeltoDate{s.sales[0].createdAt.secondsSinceReference - 1}, QStringLiteral("Error")};
         },
         QStringLiteral("El historial contiene una cancelación o un ajuste de existencias inválido.")},
        {"a cancelled cash sale still counts",
         [](ZeltoDemoState& s) {
             // sales[2] is the 4'900 sale of the closed shift. Its closure still expects 54'900,
             // so the check passes because a cancelled sale's cash stays in the sum.
             s.sales[2].cancellation = ZeltoSale::Cancellation{s.sales[2].createdAt, QStringLiteral("Error")};
         },
         kNoFailure},
        {"a closure that left a sale out",
         [](ZeltoDemoState& s) { s.closedShifts[0].closure->expectedCents = 50'000; }, kClosure},
        {"a count 50 cents short",
         [](ZeltoDemoState& s) {
             // Comes to 50'000 + 4'000 + 500 + 300 + 50 = 54'850 cents, against the 54'900 of the
             // closure.
             s.closedShifts[0].closure->denominations = {{50'000, 1}, {2'000, 2}, {500, 1}, {100, 3}, {50, 1}};
         },
         QStringLiteral("El conteo por denominaciones difiere del cierre guardado.")},
        {"withdrawals beyond the drawer",
         [](ZeltoDemoState& s) {
             // The open shift holds 74'500 cents, so an expense of 100'000 would leave it at
             // -25'500.
             s.activeShift->movements = {
                 ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense, 100'000, {}, ZeltoDate()}};
         },
         QStringLiteral("Un turno tiene un saldo de efectivo negativo.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that no damage carries over into the next one.
        ZeltoDemoState state = history();
        c.damage(state);
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state); }), c.message);
        // Checking only what a change touched, the newest sale and the
        // products damaged here, finds the same fault: the older records
        // are still checked against everything that meets them.
        const ZeltoDemoRecordChanges changes{1, {0, 3}, 1};
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, changes); }), c.message);
    }
}

// With no new sale and no product reported, all three sales count as older. The current and held
// orders must still be compared with them, since an edit to an order can clash with a sale that
// did not change.
TEST_F(ZeltoFreeWorkspaceTest, AChangeThatAddsNoSaleStillMeetsTheOlderSales)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> change;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a line added", [](ZeltoDemoState& s) { s.order.lines = {ZeltoOrderLine{s.catalog[0], 1, std::nullopt}}; },
         kNoFailure},
        {"the current order on the folio of a sale",
         [](ZeltoDemoState& s) { s.order.number = s.sales[1].order.number; }, kSalesOutOfScope},
        {"a held order that is a sale's order",
         [](ZeltoDemoState& s) {
             // Takes a fresh folio but keeps the id of the sale's order, so the id alone has to
             // give the clash away.
             ZeltoOrder held = s.sales[2].order;
             held.number = s.nextOrderNumber++;
             s.heldOrders = {held};
         },
         kSalesOutOfScope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = history();
        c.change(state);
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state); }), c.message);
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, ZeltoDemoRecordChanges{1, {}, 0}); }), c.message);
    }
}

// Each change is checked twice, once reading the older sales and once through a SeenSales filled
// beforehand from the stored history. Both must give the same message, whether the fault lies in a
// folio, an id, a shift or the cash.
TEST_F(ZeltoFreeWorkspaceTest, AChangeMeetsTheOlderSalesThroughWhatWasSeenOfThemAsIfItReadThem)
{
    // A sale made on the current order, in the open shift.
    const auto sell = [this](ZeltoDemoState& s) { sellIn(s, s.activeShift->id); };
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> change;
        // How many sales at the front of the list the change brought; those behind them are the
        // older ones.
        size_t newSales;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a sale", sell, 1, kNoFailure},
        {"a line", [](ZeltoDemoState& s) { s.order.lines = {ZeltoOrderLine{s.catalog[0], 1, std::nullopt}}; }, 0,
         kNoFailure},
        {"a sale on an older sale's folio",
         [&](ZeltoDemoState& s) {
             sell(s);
             // The new sale has moved the others one place back, so sales[2] is now the older sale
             // of 2 units.
             s.sales[0].order.number = s.sales[2].order.number;
         },
         1, kSalesOutOfScope},
        {"a sale whose id is an older sale's order",
         [&](ZeltoDemoState& s) {
             sell(s);
             // sales[3] is the oldest sale here. Sale ids and order ids share one space: an id
             // used for an order cannot serve again for another sale.
             s.sales[0].id = s.sales[3].order.id;
         },
         1, kSalesOutOfScope},
        {"the current order that is an older sale",
         [](ZeltoDemoState& s) { s.order.id = s.sales[1].id; }, 0, kSalesOutOfScope},
        {"the next folio below an older sale's",
         [](ZeltoDemoState& s) {
             // An order at 1 stays below the lowered next number, so its own rule holds. The
             // newest sale's folio now equals the next number, and every sale must lie below it.
             s.order.number = 1;
             s.nextOrderNumber = s.sales[0].order.number;
         },
         0, kSalesOutOfScope},
        {"the shift of an older sale gone", [](ZeltoDemoState& s) { s.closedShifts.clear(); }, 0, kSalesOutOfScope},
        {"an older sale's cash left out of its closure",
         [](ZeltoDemoState& s) { s.closedShifts[0].closure->expectedCents = 50'000; }, 0, kClosure},
        // The open shift holds $500.00 and two older sales of $98.00 and
        // $147.00; the new sale brings $49.00.
        {"a withdrawal the older sales' cash covers",
         [&](ZeltoDemoState& s) {
             // Takes out 54'901 cents. The opening cash and the new sale give 54'900, one cent too
             // few, so this passes just when the older sales' cash is counted too.
             s.activeShift->movements = {ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense,
                                                           50'000 + 4'900 + 1, {}, ZeltoDate()}};
             sell(s);
         },
         1, kNoFailure},
        {"a withdrawal beyond the drawer",
         [&](ZeltoDemoState& s) {
             // The drawer holds 50'000 + 9'800 + 14'700 + 4'900 = 79'400 cents and this takes
             // 79'401, one cent more than there is.
             s.activeShift->movements = {ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense,
                                                           50'000 + 9'800 + 14'700 + 4'900 + 1, {}, ZeltoDate()}};
             sell(s);
         },
         1, QStringLiteral("Un turno tiene un saldo de efectivo negativo.")},
    };
    const ZeltoDemoState stored = history();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the rules saw of the stored document's sales, at revision 1.
        ZeltoFreeWorkspace::SeenSales seen;
        ASSERT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(stored, ZeltoDemoRecordChanges{1, {}, 0}, seen); }),
                  kNoFailure);
        // The changes below start from revision 1 as well, which is what lets them use `seen`.
        ASSERT_EQ(seen.revision, 1);
        ASSERT_EQ(seen.count, 3u);

        ZeltoDemoState state = stored;
        c.change(state);
        const ZeltoDemoRecordChanges changes{1, {}, c.newSales};
        // The same answer as the change's own read of the older sales.
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, changes); }), c.message);
        // The count is 3 afterwards for the accepted sales too: `seen` covers the sales the change
        // found, not the one it added.
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, changes, seen); }), c.message);
        // Nothing a refused change brought is taken for seen.
        EXPECT_EQ(seen.count, 3u);
    }
}

// A whole check can fill a SeenSales as well. It has to hold the same as one filled by a change
// that reads all the sales, field by field, or the first change after a whole check could be
// judged differently.
TEST_F(ZeltoFreeWorkspaceTest, AWholeCheckNotesWhatAChangeSeesOfTheSalesAndTheFirstChangeMeetsThemThroughIt)
{
    ZeltoDemoState stored = history();
    // The whole check takes the revision it notes from the state, so this has to be the revision
    // the changes below start from.
    stored.revision = 1;
    // Held orders, whose folios and ids are no sale's.
    stored.heldOrders = {ZeltoOrder::started(stored.nextOrderNumber++, clock)};
    stored.heldOrders[0].lines = {ZeltoOrderLine{stored.catalog[0], 1, std::nullopt}};
    ZeltoFreeWorkspace::SeenSales whole;
    ASSERT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(stored, whole); }), kNoFailure);
    ZeltoFreeWorkspace::SeenSales read;
    // Reports no new sale, so it reads all three as older ones and gives the result to measure
    // `whole` by.
    ASSERT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(stored, ZeltoDemoRecordChanges{1, {}, 0, true}, read); }),
              kNoFailure);
    EXPECT_EQ(whole.revision, 1);
    EXPECT_EQ(whole.count, read.count);
    // The held order has an id and a folio of its own. Were they noted among those of the sales,
    // these sets would differ from the ones in `read`.
    EXPECT_EQ(whole.ids, read.ids);
    EXPECT_EQ(whole.orderIDs, read.orderIDs);
    EXPECT_EQ(whole.folios, read.folios);
    EXPECT_EQ(whole.lowestFolio, read.lowestFolio);
    EXPECT_EQ(whole.highestFolio, read.highestFolio);
    EXPECT_EQ(whole.cashByShift, read.cashByShift);
    EXPECT_EQ(whole.shiftsRevision, read.shiftsRevision);
    EXPECT_EQ(whole.closedShifts, read.closedShifts);

    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> change;
        size_t newSales;
        // False when the change altered the shifts themselves. A new sale in a shift, even a
        // closed one, leaves it true.
        bool shiftsKept;
        QString message;
    };
    // A sale added to the closed shift brings its cash to 50'000 + 4'900 + 4'900 = 59'800 cents
    // while the closure still says 54'900, so the closure's message is expected although the
    // shifts were kept.
    const std::vector<Case> cases = {
        {"a line", [](ZeltoDemoState& s) { s.order.lines = {ZeltoOrderLine{s.catalog[0], 1, std::nullopt}}; }, 0,
         true, kNoFailure},
        {"a sale", [this](ZeltoDemoState& s) { sellIn(s, s.activeShift->id); }, 1, true, kNoFailure},
        {"a sale on an older sale's folio",
         [this](ZeltoDemoState& s) {
             sellIn(s, s.activeShift->id);
             s.sales[0].order.number = s.sales[2].order.number;
         },
         1, true, kSalesOutOfScope},
        {"the current order that is an older sale", [](ZeltoDemoState& s) { s.order.id = s.sales[1].id; }, 0, true,
         kSalesOutOfScope},
        {"a sale in the closed shift", [this](ZeltoDemoState& s) { sellIn(s, s.closedShifts[0].id); }, 1, true,
         kClosure},
        {"the shift of an older sale gone", [](ZeltoDemoState& s) { s.closedShifts.clear(); }, 0, false,
         kSalesOutOfScope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, because the check may write to it; `whole` keeps its contents for
        // the last part of the test.
        ZeltoFreeWorkspace::SeenSales seen = whole;
        ZeltoDemoState state = stored;
        c.change(state);
        const ZeltoDemoRecordChanges changes{1, {}, c.newSales, c.shiftsKept};
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, changes); }), c.message);
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, changes, seen); }), c.message);
    }

    // A document that breaks a rule leaves nothing seen.
    ZeltoDemoState broken = stored;
    broken.sales[0].order.number = broken.sales[1].order.number;
    // `whole` still holds the three sales of revision 1 here, so the zeros below show that a
    // failed whole check empties it and does not just leave it unfilled.
    EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(broken, whole); }), kSalesOutOfScope);
    EXPECT_EQ(whole.revision, 0);
    EXPECT_EQ(whole.count, 0u);
}

// When a change says it kept the shifts, its new sales must still be matched with the shifts they
// name. The cases cover the open shift, the closed one and one that does not exist, each compared
// with the whole check.
TEST_F(ZeltoFreeWorkspaceTest, AChangeThatKeptTheShiftsMeetsTheShiftsItsSalesNameAsIfItReadThemAll)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> change;
        size_t newSales;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a sale in the open shift", [this](ZeltoDemoState& s) { sellIn(s, s.activeShift->id); }, 1, kNoFailure},
        {"two sales in the open shift",
         [&](ZeltoDemoState& s) {
             // Each call starts a new current order, so the second sale gets its own id and folio.
             sellIn(s, s.activeShift->id);
             sellIn(s, s.activeShift->id);
         },
         2, kNoFailure},
        {"a line", [](ZeltoDemoState& s) { s.order.lines = {ZeltoOrderLine{s.catalog[0], 1, std::nullopt}}; }, 0,
         kNoFailure},
        // Its cash is then missing from the closure, which holds the older
        // sale's only.
        {"a sale in the closed shift", [&](ZeltoDemoState& s) { sellIn(s, s.closedShifts[0].id); }, 1, kClosure},
        {"a sale in a shift that is not there", [&](ZeltoDemoState& s) { sellIn(s, QUuid::createUuid()); }, 1,
         kSalesOutOfScope},
        {"a sale on an older sale's folio",
         [&](ZeltoDemoState& s) {
             sellIn(s, s.activeShift->id);
             s.sales[0].order.number = s.sales[2].order.number;
         },
         1, kSalesOutOfScope},
    };
    const ZeltoDemoState stored = history();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the rules saw of the stored document, its shifts included.
        ZeltoFreeWorkspace::SeenSales seen;
        ASSERT_EQ(failureOf([&] {
                      ZeltoFreeWorkspace::validate(stored, ZeltoDemoRecordChanges{1, {}, 0, true}, seen);
                  }),
                  kNoFailure);
        // The shifts have to be noted at the revision the change below starts from, as that is
        // what it meets them through.
        ASSERT_EQ(seen.shiftsRevision, 1);

        ZeltoDemoState state = stored;
        c.change(state);
        EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state); }), c.message);
        EXPECT_EQ(failureOf([&] {
                      // The last value says that the shifts were kept, which holds in each case:
                      // the edits touch sales and orders.
                      ZeltoFreeWorkspace::validate(state, ZeltoDemoRecordChanges{1, {}, c.newSales, true}, seen);
                  }),
                  c.message);
        EXPECT_EQ(seen.count, 3u);
    }
}

// What was seen is tied to a revision, not to a number of sales. A change that starts from another
// revision has to read the sales again.
TEST_F(ZeltoFreeWorkspaceTest, SalesSeenOfAnotherDocumentAreNotTrusted)
{
    ZeltoFreeWorkspace::SeenSales seen;
    ZeltoDemoState state = history();
    ASSERT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(state, ZeltoDemoRecordChanges{1, {}, 0}, seen); }),
              kNoFailure);
    // Another program replaced the business at revision 2 with sales of the
    // same count, one of them on a shift that is gone: the change from
    // revision 2 reads them instead of meeting what was seen at revision 1.
    ZeltoDemoState other = state;
    // Keeps three sales, so comparing counts would not reveal the replacement; the revision does.
    other.sales[1].shiftID = QUuid::createUuid();
    EXPECT_EQ(failureOf([&] { ZeltoFreeWorkspace::validate(other, ZeltoDemoRecordChanges{2, {}, 0}, seen); }),
              kSalesOutOfScope);
    // What was seen at revision 1 did not apply and the read in its place failed, so nothing is
    // left in `seen`. A refused change that starts from the seen revision leaves it filled
    // instead, as the tests above show.
    EXPECT_EQ(seen.revision, 0);
}

// Goes through the register rather than calling the rules directly. A refused payment must leave
// both the state in memory and the stored one as they were, and the same order must still be
// payable afterwards.
TEST_F(ZeltoFreeWorkspaceTest, FreeLocalStoreRefusesWhatItsRulesRefuse)
{
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true));
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoOrder order = store->state().order;
    const int64_t total = ZeltoTotals(order).totalCents();
    // Taken after the product is added, so it includes the open order that the refused payment
    // must not alter.
    const ZeltoDemoState before = store->state();
    // A mixed sale is not offered, and one asked for anyway is refused
    // before anything is stored.
    EXPECT_EQ(store->paymentMethods(),
              (std::vector{ZeltoPayment::Method::cash, ZeltoPayment::Method::card, ZeltoPayment::Method::transfer}));
    // The parts add up to the total, so it is the method that is refused. The message is the one
    // for a disabled payment method, not the one the rules give for a sale.
    EXPECT_EQ(failureOf([&] {
                  store->complete(order, ZeltoPayment{ZeltoPayment::Method::mixed,
                                                      {part(ZeltoTender::cash, total - 100), part(ZeltoTender::card, 100)}});
              }),
              QStringLiteral("Una de las formas de cobro seleccionadas está deshabilitada."));
    EXPECT_EQ(store->state(), before);
    // Loaded from the repository, as an unchanged state in memory alone would not show that
    // nothing was written.
    EXPECT_EQ(store->repository().load(), before);

    // Pays the order from the refused attempt, with the full total in cash.
    const ZeltoSale sale = store->complete(order, cash(total));
    EXPECT_EQ(sale.businessName, QStringLiteral("Papelería Robles"));
    EXPECT_EQ(sale.receiptOperatorName, QStringLiteral("Lucía Robles"));
    // The completed sale must already be stored when complete() returns, with nothing held in
    // memory alone.
    EXPECT_EQ(store->repository().load(), store->state());
}

}  // namespace
