/*
 * Drives a register through sales, repeated charges, cancellations and cash shifts with
 * GoogleTest, and checks the returned sale, the register's state and the Spanish text of a
 * refusal. A test fills the current order with add, copies it, and hands the copy with a payment
 * to complete; the copy is what later lets the same charge be made again. GoogleTest builds a new
 * fixture object for each test, so the starting stock and open shift do not carry over from one
 * test to the next. Time comes from the fixture's clock, which the tests move by hand, so dates
 * can be compared exactly. Where a refusal must change nothing, the state or its revision is taken
 * before the call and compared after it.
 */
#include <chrono>

#include "domain/ZeltoMoney.h"
#include "local/engine/LocalTestSupport.h"

using namespace LocalTest;

namespace {

// The helpers go through store on each call and keep no state of their own, so a test can put
// another register in store midway and go on using them. References obtained earlier from state()
// or item() belong to the replaced register and must not be used after that.
class ZeltoDemoRegisterSaleTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());

    const ZeltoDemoState& state() const { return store->state(); }
    // Returns a reference into the current catalog, so a stock figure has to be read again after a
    // sale, as the tests do, and not kept from before it.
    const ZeltoProduct& item(const char* id) const
    {
        for (const ZeltoProduct& p : state().catalog)
            if (p.id == QLatin1String(id))
                return p;
        // A mistyped id ends the test with an exception instead of returning a reference to
        // nothing.
        throw std::logic_error("no such product");
    }
    int64_t total() const { return ZeltoTotals(state().order).totalCents(); }
    // Charges whatever is in the current order. The payment is an argument, so a total() inside it
    // is worked out before complete replaces that order with the next one.
    ZeltoSale sell(const ZeltoPayment& payment)
    {
        // A copy, because complete puts a new order in the state while the sold one is still
        // needed as its argument.
        const ZeltoOrder order = state().order;
        return store->complete(order, payment);
    }
    void setPreferences(const std::function<void(ZeltoLocalOperationPreferences&)>& edit)
    {
        // Starts from the saved settings, so an edit of one preference leaves the others as they
        // were.
        ZeltoLocalOperationPreferences preferences = store->localSettings();
        edit(preferences);
        store->saveLocalSettings(preferences);
    }
};

TEST_F(ZeltoDemoRegisterSaleTest, CompletionRecordsTheSaleDebitsStockAndStartsTheNextOrder)
{
    setPreferences([](ZeltoLocalOperationPreferences& p) {
        p.receiptFooter = QStringLiteral("Gracias");
        // An empty name on the receipt is expected to reach the sale as no name at all,
        // std::nullopt, and not as an empty string.
        p.receiptBusinessName = QString();
    });
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    store->add(QStringLiteral("cafe"), 3);
    store->add(QStringLiteral("bolsa"), 1);
    store->add(QStringLiteral("envio"), 1);
    // Kept before the sale, since state().order is already the next order when the checks below
    // run.
    const ZeltoOrder order = state().order;
    // Puts time between preparing the order and charging it, so createdAt has to be the moment of
    // the charge.
    clock.advance(std::chrono::seconds(30));

    const ZeltoSale sale = sell(cash(total(), 20'000));
    EXPECT_EQ(sale.order, order);
    EXPECT_EQ(sale.totals, ZeltoTotals(order));
    EXPECT_EQ(sale.shiftID, state().activeShift->id);
    EXPECT_EQ(sale.createdAt, ZeltoDate::now(clock));
    // The order has three products, but just the coffee has counted stock, so it alone appears in
    // the debits: 10 - 3 leaves the 7 checked below.
    EXPECT_EQ(sale.stockDebits, (std::map<QString, int64_t>{{QStringLiteral("cafe"), 3}}));
    EXPECT_EQ(sale.receiptBusinessName, std::nullopt);
    EXPECT_EQ(sale.receiptFooter, QStringLiteral("Gracias"));
    EXPECT_EQ(sale.receiptOperatorName, QStringLiteral("Elena Barragán"));
    EXPECT_EQ(sale.businessName, std::nullopt);
    EXPECT_EQ(sale.cancellation, std::nullopt);

    EXPECT_EQ(state().sales.front(), sale);
    EXPECT_EQ(item("cafe").stock, 7);
    EXPECT_EQ(state().order.number, order.number + 1);
    EXPECT_TRUE(state().order.lines.empty());
    // What the repository loads must equal the state in memory, so the sale, the debit and the new
    // order number were all stored.
    EXPECT_EQ(store->repository().load(), state());
}

TEST_F(ZeltoDemoRegisterSaleTest, RepeatedCompletionAnswersTheFirstSaleAndNeverSellsTwice)
{
    store->add(QStringLiteral("pan"), 2);
    const ZeltoOrder order = state().order;
    const ZeltoSale first = store->complete(order, cash(total()));
    const int64_t revision = state().revision;

    // The payment is built anew with the same method and amount. Being equal is enough for the
    // first sale to be returned, with no new revision and no second debit: bread goes from 5 to 3
    // once.
    EXPECT_EQ(store->complete(order, cash(ZeltoTotals(order).totalCents())), first);
    EXPECT_EQ(state().revision, revision);
    EXPECT_EQ(state().sales.size(), 1u);
    EXPECT_EQ(item("pan").stock, 3);
    // The same order with another tender is a different charge, so it is refused instead of being
    // answered with the cash sale.
    EXPECT_EQ(failureOf([&] { store->complete(order, card(ZeltoTotals(order).totalCents())); }),
              QStringLiteral("Esta orden ya se registró con otro cobro."));
    store->cancelSale(first.id, QStringLiteral("Cliente se arrepintió"));
    // Once the sale is cancelled, even the identical payment is refused. Answering with the sale
    // would tell the cashier that the money was taken.
    EXPECT_EQ(failureOf([&] { store->complete(order, cash(ZeltoTotals(order).totalCents())); }),
              QStringLiteral("La orden se canceló. Prepara otra orden para cobrar."));
}

TEST_F(ZeltoDemoRegisterSaleTest, AStartSaysTheLastSaleWhenItWasRecordedInTheLastMinutesUntilTheNextSale)
{
    // The program may stop right after "Registrar cobro" (the sale stored
    // and printed); the register it starts again shows an empty order, and
    // says the charge went through.
    const QString kNotice = QStringLiteral("Última venta registrada: #00001 por %1");
    // The limit lies between ten minutes, which still counts, and eleven, which does not. The last
    // case shows that an empty history gives no notice.
    struct Case {
        const char* name;
        bool sold;
        std::chrono::minutes later;
        bool said;
    };
    const std::vector<Case> cases = {
        {"a start right after the sale", true, std::chrono::minutes(0), true},
        {"a start ten minutes after it", true, std::chrono::minutes(10), true},
        {"a start eleven minutes after it", true, std::chrono::minutes(11), false},
        {"a start with nothing sold", false, std::chrono::minutes(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate database for each case, so the sale is the first one in its file and the
        // notice can expect #00001.
        const QString name = QString::fromUtf8(c.name) + QStringLiteral(".sqlite3");
        std::unique_ptr<ZeltoDemoRegister> selling = openDemo(business(), name);
        int64_t charged = 0;
        if (c.sold) {
            selling->add(QStringLiteral("cafe"), 5);
            const ZeltoOrder order = selling->state().order;
            charged = ZeltoTotals(order).totalCents();
            selling->complete(order, cash(charged));
        }
        // The register that sold it says nothing of it.
        EXPECT_EQ(selling->lastSaleNotice(), QString());
        // The selling register is gone before another opens the same file, as when the program
        // stops and starts again.
        selling.reset();
        // The clock keeps running from case to case, but the sale of each case is made at the
        // clock's current time, so the wait is counted from that sale.
        clock.advance(c.later);

        ZeltoDemoRegister started(demoRepository(name), std::nullopt, std::nullopt, {}, clock);
        EXPECT_TRUE(started.state().order.lines.empty());
        const QString said = c.said ? kNotice.arg(ZeltoMoney::formatted(charged)) : QString();
        EXPECT_EQ(started.lastSaleNotice(), said);
        if (!c.said)
            continue;

        // Said until the next sale; other changes leave it.
        QSignalSpy changed(&started, &ZeltoDemoRegister::stateChanged);
        started.add(QStringLiteral("pan"), 1);
        EXPECT_EQ(started.lastSaleNotice(), said);
        const ZeltoOrder next = started.state().order;
        started.complete(next, cash(ZeltoTotals(next).totalCents()));
        EXPECT_EQ(started.lastSaleNotice(), QString());
        // One signal for add and one for complete. The notice disappears with the sale's own
        // change and sends no signal of its own.
        EXPECT_EQ(changed.count(), 2);
    }
}

TEST_F(ZeltoDemoRegisterSaleTest, AnOlderChargeMadeAgainIsAnsweredWithItsSaleWhateverCameAfter)
{
    store->add(QStringLiteral("pan"), 1);
    const ZeltoOrder order = state().order;
    const ZeltoSale first = sell(cash(total()));
    // Captures this and not the register, so it still works after the last step puts a new
    // register in store.
    const auto sellBolsa = [this] {
        store->add(QStringLiteral("bolsa"), 1);
        sell(card(total()));
    };
    struct Case {
        const char* name;
        std::function<void()> then;
    };
    // Each step comes on top of the ones before.
    const std::vector<Case> cases = {
        {"three later sales",
         [&] {
             for (int i = 0; i < 3; ++i)
                 sellBolsa();
         }},
        {"a cash movement, then a sale",
         [&] {
             store->moveCash(ZeltoCashMovement::Kind::income, 1'000, QStringLiteral("Cambio"));
             sellBolsa();
         }},
        {"the business read again, then a sale",
         [&] {
             store->reload();
             sellBolsa();
         }},
        {"a register opened anew on it",
         [&] {
             // The new register is built from the old one's repository first; the assignment
             // destroys the old register afterwards.
             store = std::make_unique<ZeltoDemoRegister>(store->repository(), std::nullopt, std::nullopt,
                                                         ZeltoDemoRegister::Authorize{}, clock);
         }},
    };
    // The steps add up: one sale becomes 4, 5, 6, and stays 6 when the register is opened anew.
    // After each step the first charge must get its own sale back, so the search cannot stop at
    // the latest sale or depend on what one register remembers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.then();
        const int64_t revision = state().revision;
        const size_t sales = state().sales.size();
        EXPECT_EQ(store->complete(order, cash(ZeltoTotals(order).totalCents())), first);
        EXPECT_EQ(failureOf([&] { store->complete(order, card(ZeltoTotals(order).totalCents())); }),
                  QStringLiteral("Esta orden ya se registró con otro cobro."));
        EXPECT_EQ(state().revision, revision);
        EXPECT_EQ(state().sales.size(), sales);
        // One bread was sold from five. Any repeated charge that debited again would leave fewer
        // than 4.
        EXPECT_EQ(item("pan").stock, 4);
    }
}

TEST_F(ZeltoDemoRegisterSaleTest, ASaleGoesFirstAndLeavesTheEarlierSalesWhereTheyAre)
{
    // Addresses and not copies, because the test is about the sales staying in place and equal
    // copies would hide a move.
    std::vector<const ZeltoSale*> earlier;
    for (int i = 0; i < 3; ++i) {
        store->add(QStringLiteral("bolsa"), 1 + i);
        sell(cash(total()));
    }
    for (const ZeltoSale& sale : state().sales)
        earlier.push_back(&sale);

    store->add(QStringLiteral("cafe"), 1);
    const ZeltoSale latest = sell(cash(total()));
    ASSERT_EQ(state().sales.size(), 4u);
    EXPECT_EQ(state().sales.front(), latest);
    // Recorded sales are not moved to make room for the new one, however
    // many there are.
    for (size_t index = 0; index < earlier.size(); ++index)
        EXPECT_EQ(&state().sales[index + 1], earlier[index]);
}

TEST_F(ZeltoDemoRegisterSaleTest, ChecksBeforeMoneyIsRecordedComeInTheirOrder)
{
    // A case breaks one condition and expects its text. prepare changes the register after the
    // order is filled, order may alter what is handed to complete, and payment is built from that
    // order's total.
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoRegister&)> prepare;
        std::function<ZeltoOrder(const ZeltoOrder&)> order;
        std::function<ZeltoPayment(int64_t total)> payment;
        QString failure;
    };
    const auto current = [](const ZeltoOrder& o) { return o; };
    const auto inCash = [](int64_t t) { return cash(t); };
    const std::vector<Case> cases = {
        {"disabled tender inside a mixed payment",
         [](ZeltoDemoRegister& s) {
             ZeltoLocalOperationPreferences p;
             p.transferEnabled = false;
             s.saveLocalSettings(p);
         },
         current,
         [](int64_t t) {
             // The parts add up to the total, t - 100 plus 100, so the amounts are in order and
             // the disabled transfer is what stops the charge.
             return ZeltoPayment{ZeltoPayment::Method::mixed,
                                 {part(ZeltoTender::cash, t - 100), part(ZeltoTender::transfer, 100, 100,
                                                                         QStringLiteral("REF-1"))}};
         },
         QStringLiteral("Una de las formas de cobro seleccionadas está deshabilitada.")},
        {"order changed meanwhile", [](ZeltoDemoRegister&) {},
         [](const ZeltoOrder& o) {
             ZeltoOrder changed = o;
             // Notes do not touch the total, yet the charge is refused: the whole order is
             // compared and not just its amount.
             changed.notes = QStringLiteral("otra");
             return changed;
         },
         inCash, QStringLiteral("La orden cambió. Revisa el total antes de cobrar.")},
        {"no open shift", [](ZeltoDemoRegister& s) { s.closeShift(50'000, {}, std::nullopt, std::nullopt); }, current,
         inCash, QStringLiteral("Abre un turno para registrar el cobro.")},
        {"no lines", [](ZeltoDemoRegister& s) { s.clearOrder(); }, current, inCash,
         QStringLiteral("Agrega un producto antes de cobrar.")},
        {"underpaid", [](ZeltoDemoRegister&) {}, current, [](int64_t t) { return cash(t - 1); },
         QStringLiteral("Los importes deben sumar exactamente el total de la orden.")},
        {"zero part in a mixed payment", [](ZeltoDemoRegister&) {}, current,
         [](int64_t t) {
             // The sum is exact, t + 0, so the check of the total passes and the empty card part
             // has to be caught on its own.
             return ZeltoPayment{ZeltoPayment::Method::mixed, {part(ZeltoTender::cash, t), part(ZeltoTender::card, 0)}};
         },
         QStringLiteral("Revisa el importe de cada parte del cobro.")},
        {"stock sold meanwhile",
         [](ZeltoDemoRegister& s) {
             // Four of the five breads leave after two were put in the order. One remains, fewer
             // than the two ordered, so stock is checked again when charging and not just when
             // adding.
             ZeltoInventoryMovementInput exit{QUuid::createUuid(), QStringLiteral("pan"),
                                              ZeltoInventoryDirection::outgoing, 4, QStringLiteral("Merma"), {}};
             s.moveInventory(exit);
         },
         current, inCash, QStringLiteral("Hay 1 unidad disponible de Pan dulce.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = openDemo(business(), QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        store->add(QStringLiteral("pan"), 2);
        store->add(QStringLiteral("bolsa"), 1);
        c.prepare(*store);
        const ZeltoOrder order = c.order(state().order);
        // Taken after prepare, so that the case's own changes are not mistaken for an effect of
        // the refused charge.
        const ZeltoDemoState before = state();
        EXPECT_EQ(failureOf([&] { store->complete(order, c.payment(ZeltoTotals(order).totalCents())); }), c.failure);
        EXPECT_EQ(state(), before);
    }
}

TEST_F(ZeltoDemoRegisterSaleTest, ZeroTotalAndOutOfStockSales)
{
    store->add(QStringLiteral("envio"), 1);
    // The discount is in hundredths of a percent: 10,000 is 100 %, which brings the total to zero.
    // A single payment of 0 is accepted here, unlike a zero part in a mixed one.
    store->editOrder({}, ZeltoDiscount::percentage(10'000), std::nullopt, std::nullopt);
    const ZeltoSale free = sell(card(0));
    EXPECT_EQ(free.stockDebits, (std::map<QString, int64_t>{}));

    setPreferences([](ZeltoLocalOperationPreferences& p) { p.allowOutOfStock = true; });
    store->add(QStringLiteral("pan"), 5);
    // Raises the line from 5, the whole stock, to 8, which needs allowOutOfStock set beforehand.
    // The stock ends at 5 - 8 = -3, and the debit keeps all 8 units so that a cancellation can
    // return them.
    store->editLine(QStringLiteral("pan"), 8, std::nullopt);
    const ZeltoSale sale = sell(transfer(total()));
    EXPECT_EQ(item("pan").stock, -3);
    EXPECT_EQ(sale.stockDebits, (std::map<QString, int64_t>{{QStringLiteral("pan"), 8}}));
}

TEST_F(ZeltoDemoRegisterSaleTest, CancellationReturnsExactlyTheDebitedUnits)
{
    store->add(QStringLiteral("cafe"), 3);
    const ZeltoSale sale = sell(cash(total()));
    ASSERT_EQ(item("cafe").stock, 7);

    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    EXPECT_EQ(failureOf([&] { store->cancelSale(sale.id, QStringLiteral("Error")); }),
              QStringLiteral("La cancelación requiere supervisión o administración."));
    store->changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    // The reason is trimmed before it is measured: "no" has two characters, one short of the
    // minimum, whatever the spaces around it.
    EXPECT_EQ(failureOf([&] { store->cancelSale(sale.id, QStringLiteral("  no  ")); }),
              QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres."));
    // 500 characters outside the Basic Multilingual Plane are 1 000 UTF-16 units.
    const QString emoji = QStringLiteral("😀").repeated(500);
    // Refused although it shows 500 characters, so the limit is measured in UTF-16 units.
    EXPECT_EQ(failureOf([&] { store->cancelSale(sale.id, emoji); }),
              QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres."));
    EXPECT_EQ(failureOf([&] { store->cancelSale(QUuid::createUuid(), QStringLiteral("Error de cobro")); }),
              QStringLiteral("No se encontró la venta."));

    // A clock behind the sale still never dates the cancellation before it.
    clock.setNow(clock.now().addSecs(-3600));
    store->cancelSale(sale.id, QStringLiteral(" Error de cobro "));
    EXPECT_EQ(item("cafe").stock, 10);
    EXPECT_EQ(state().sales.front().cancellation,
              (ZeltoSale::Cancellation{sale.createdAt, QStringLiteral("Error de cobro")}));
    const int64_t revision = state().revision;
    // Cancelling again does nothing and raises no error, even with an empty reason, so the check
    // for an earlier cancellation comes before the check of the reason. The coffee stays at 10 and
    // is not returned twice.
    store->cancelSale(sale.id, QString());
    EXPECT_EQ(state().revision, revision);
    EXPECT_EQ(item("cafe").stock, 10);
}

TEST_F(ZeltoDemoRegisterSaleTest, CancellationOfOlderAndUntrackedSales)
{
    // A sale kept without debits returns the quantities of its tracked lines;
    // a product no longer tracked gets them in its kept count.
    ZeltoDemoState state = business();
    ZeltoSale old;
    old.id = QUuid::createUuid();
    old.order = state.order;
    old.order.id = QUuid::createUuid();
    // Takes the number and moves the counter on, so the next order does not share a number with
    // this sale.
    old.order.number = state.nextOrderNumber++;
    old.order.lines = {ZeltoOrderLine{state.catalog[0], 2, std::nullopt}, ZeltoOrderLine{state.catalog[1], 1, std::nullopt},
                       ZeltoOrderLine{state.catalog[3], 1, std::nullopt}};
    old.totals = ZeltoTotals(old.order);
    old.payment = cash(old.totals.totalCents());
    old.shiftID = QUuid::createUuid();
    old.createdAt = ZeltoDate::now(clock);
    state.sales = {old};
    // Done after the lines were made from the catalog, so the sale still has bread as a tracked
    // product while the catalog no longer counts it.
    state.catalog[1].stock.reset();
    store = openDemo(state, QStringLiteral("old.sqlite3"));

    store->cancelSale(old.id, QStringLiteral("Venta de prueba"));
    EXPECT_EQ(item("cafe").stock, 12);
    EXPECT_EQ(item("pan").stock, std::nullopt);
    // Just the unit given back. Clearing the stock by hand above kept no record of the earlier
    // five.
    EXPECT_EQ(item("pan").inventoryDetails->untrackedStock, 1);

    // Debits that disagree with the order are refused whole.
    ZeltoSale wrong = old;
    wrong.id = QUuid::createUuid();
    wrong.order.id = QUuid::createUuid();
    // The order has 2 coffees, so a debit of 5 cannot come from it. The cancellation is refused
    // instead of choosing one of the two figures.
    wrong.stockDebits = std::map<QString, int64_t>{{QStringLiteral("cafe"), 5}};
    state.sales = {wrong};
    store = openDemo(state, QStringLiteral("wrong.sqlite3"));
    EXPECT_EQ(failureOf([&] { store->cancelSale(wrong.id, QStringLiteral("Venta de prueba")); }),
              QStringLiteral("Las existencias registradas difieren de la orden original."));
}

TEST_F(ZeltoDemoRegisterSaleTest, CashShiftOpensMovesAndClosesAgainstItsExpectedCash)
{
    // Closes the shift that the demo business starts with, so the refusals without an open shift
    // can be checked.
    store->closeShift(50'000, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(failureOf([&] { store->closeShift(0, {}, std::nullopt, std::nullopt); }),
              QStringLiteral("El turno ya está cerrado."));
    EXPECT_EQ(failureOf([&] { store->moveCash(ZeltoCashMovement::Kind::income, 100, {}); }),
              QStringLiteral("Abre un turno para mover efectivo."));
    EXPECT_EQ(failureOf([&] { store->openShift(-1); }), QStringLiteral("Revisa el fondo inicial."));
    store->openShift(0);
    EXPECT_EQ(failureOf([&] { store->openShift(0); }), QStringLiteral("Ya hay un turno abierto."));
    const QUuid shiftA = state().activeShift->id;

    // Income may come without a reason; a withdrawal needs at least three characters, so "ok" is
    // refused below.
    store->moveCash(ZeltoCashMovement::Kind::income, 10'000, QString());
    EXPECT_EQ(state().activeShift->movements.front().reason, QString());
    EXPECT_EQ(failureOf([&] { store->moveCash(ZeltoCashMovement::Kind::expense, 100, QStringLiteral("ok")); }),
              QStringLiteral("Indica un motivo de al menos 3 caracteres para el retiro."));
    // The drawer holds 0 + 10,000, so one cent more is refused. Taking out exactly 10,000 is
    // allowed and leaves it at zero.
    EXPECT_EQ(failureOf([&] { store->moveCash(ZeltoCashMovement::Kind::expense, 10'001, QStringLiteral("Pago")); }),
              QStringLiteral("La salida supera el efectivo esperado en caja."));
    store->moveCash(ZeltoCashMovement::Kind::expense, 10'000, QStringLiteral("Pago"));
    store->moveCash(ZeltoCashMovement::Kind::income, 20'000, QStringLiteral("Cambio"));

    // A cash sale counts its amount, not the cash handed over, and still
    // counts once cancelled.
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoSale sale = sell(cash(total(), 10'000));
    store->cancelSale(sale.id, QStringLiteral("Prueba de cancelación"));
    // The 20,000 put in last plus the coffee at 4,900. The 10,000 handed over does not count,
    // since the change went back.
    const int64_t expected = 20'000 + 4'900;
    ASSERT_EQ(state().activeShift->expectedCash(state().sales), expected);

    // A difference of 3,000 needs a note in either direction, and neither spaces nor two letters
    // are enough.
    EXPECT_EQ(failureOf([&] { store->closeShift(expected + 3'000, QStringLiteral("  "), std::nullopt, std::nullopt); }),
              QStringLiteral("La diferencia de caja requiere una nota de al menos 3 caracteres."));
    EXPECT_EQ(failureOf([&] { store->closeShift(expected - 3'000, QStringLiteral("ok"), std::nullopt, std::nullopt); }),
              QStringLiteral("La diferencia de caja requiere una nota de al menos 3 caracteres."));
    // 49 × 100 + 1 × 20,000 + 0 × 50 = 24,900, the expected cash. The order is mixed on purpose:
    // the closed shift keeps the list from the largest denomination down, including the one with
    // no pieces.
    const std::vector<ZeltoCashDenomination> count = {{100, 49}, {20'000, 1}, {50, 0}};
    EXPECT_EQ(failureOf([&] { store->closeShift(expected + 1, {}, count, std::nullopt); }),
              QStringLiteral("El conteo por denominaciones difiere del efectivo contado."));
    // An empty list is a count with nothing in it and is refused, while std::nullopt means that no
    // count was made. The cash is also 24,900 short without a note, so the denominations are
    // checked before the difference.
    EXPECT_EQ(failureOf([&] { store->closeShift(0, {}, std::vector<ZeltoCashDenomination>{}, std::nullopt); }),
              QStringLiteral("Revisa las denominaciones del conteo."));
    // The optional last argument names the shift the caller meant to close. Another id is refused
    // even though the amount is right.
    EXPECT_EQ(failureOf([&] { store->closeShift(expected, {}, std::nullopt, QUuid::createUuid()); }),
              QStringLiteral("El turno cambió. Vuelve a abrir el cierre de caja."));

    store->closeShift(expected, QStringLiteral(" Cuadra "), count, shiftA);
    EXPECT_FALSE(state().activeShift);
    const ZeltoShift& closed = state().closedShifts.front();
    EXPECT_EQ(closed.id, shiftA);
    EXPECT_EQ(closed.closure->expectedCents, expected);
    EXPECT_EQ(closed.closure->countedCents, expected);
    EXPECT_EQ(closed.closure->notes, QStringLiteral("Cuadra"));
    EXPECT_EQ(closed.closure->denominations, (std::vector<ZeltoCashDenomination>{{20'000, 1}, {100, 49}, {50, 0}}));

    // 2 999 cents away needs no note.
    store->openShift(1'000);
    store->closeShift(1'000 + 2'999, QString(), std::nullopt, std::nullopt);
    // The shift of the demo business, shift A and the one just closed.
    EXPECT_EQ(state().closedShifts.size(), 3u);
}

TEST_F(ZeltoDemoRegisterSaleTest, TheExpectedCashCountsExactlyTheShiftsSalesWhereverTheyLieAndAsTheyAreMade)
{
    // Shift A takes a coffee in cash and closes; shift B takes bread in cash
    // (cancelled later: it still counts) and a coffee paid partly in cash.
    store->add(QStringLiteral("cafe"), 1);
    const ZeltoSale earlier = sell(cash(total()));
    store->closeShift(50'000 + earlier.totals.totalCents(), QStringLiteral("Cierre A"), std::nullopt, std::nullopt);
    store->openShift(20'000);
    store->add(QStringLiteral("pan"), 1);
    const ZeltoSale bread = sell(cash(total()));
    store->add(QStringLiteral("cafe"), 1);
    const int64_t coffee = total();
    // Of the mixed payment, just the 1,000 in cash belongs in the drawer; the rest goes to the
    // card.
    sell(ZeltoPayment{ZeltoPayment::Method::mixed, {part(ZeltoTender::cash, 1'000), part(ZeltoTender::card, coffee - 1'000)}});
    store->cancelSale(bread.id, QStringLiteral("Error de captura"));
    const int64_t expected = 20'000 + bread.totals.totalCents() + 1'000;

    // The earlier shift's sale between those of the open one, as a file
    // from elsewhere may hold them, in a register that has looked at none.
    ZeltoDemoState interleaved = state();
    ASSERT_EQ(interleaved.sales.size(), 3u);
    // Sales are kept newest first: mixed coffee, bread, earlier coffee. The swap puts the earlier
    // shift's sale in the middle, so a count that stopped at the first sale of another shift would
    // miss the bread.
    std::swap(interleaved.sales[1], interleaved.sales[2]);
    ASSERT_EQ(interleaved.sales[1].shiftID, earlier.shiftID);
    std::unique_ptr<ZeltoDemoRegister> reopened = openDemo(interleaved, QStringLiteral("interleaved.sqlite3"));
    // A copy, so it remains usable after the register's state changes and after the shift is
    // closed elsewhere.
    const ZeltoShift open = *reopened->state().activeShift;
    EXPECT_EQ(reopened->expectedCash(open), expected);
    // The cash from sales alone, without the shift's opening fund.
    EXPECT_EQ(reopened->shiftSalesCash(earlier.shiftID), earlier.totals.totalCents());

    // A sale made once the shifts' cash is known counts at once.
    reopened->add(QStringLiteral("pan"), 2);
    const ZeltoOrder order = reopened->state().order;
    reopened->complete(order, cash(ZeltoTotals(order).totalCents()));
    const int64_t later = expected + ZeltoTotals(order).totalCents();
    EXPECT_EQ(reopened->expectedCash(open), later);
    // The shift adds up the sales list by itself here, which checks the register's figure against
    // a separate calculation.
    EXPECT_EQ(open.expectedCash(reopened->state().sales), later);

    // A register closing with nothing asked before counts the same.
    ZeltoDemoRegister closing(reopened->repository(), std::nullopt, std::nullopt, {}, clock);
    // Exactly 3,000 over must ask for a note, which shows that this register worked out the full
    // expected cash on its own before closing.
    EXPECT_EQ(failureOf([&] { closing.closeShift(later + 3'000, QString(), std::nullopt, open.id); }),
              QStringLiteral("La diferencia de caja requiere una nota de al menos 3 caracteres."));
    closing.closeShift(later, QString(), std::nullopt, open.id);
    EXPECT_EQ(closing.state().closedShifts.front().closure->expectedCents, later);

    // A close the file refuses leaves the shift open and the closed shifts
    // as they were.
    const ZeltoDemoState before = reopened->state();
    // The other register has already stored its close in the same repository, so this one works
    // from an older state. The check asks that the close fails and leaves the wording of the
    // failure open.
    EXPECT_NE(failureOf([&] { reopened->closeShift(later, QString(), std::nullopt, open.id); }), kNoFailure);
    EXPECT_EQ(reopened->state(), before);
    // Just shift A, closed before the copy was made.
    EXPECT_EQ(reopened->state().closedShifts.size(), 1u);
}

}  // namespace
