/*
 * Runs the register's table screen, by button clicks and direct calls, against a fake service and,
 * in the print tests, a loopback printer. A table lives in `floor`; the screen prices a portion of
 * it as a pre-check, its checkout button hands that to the sale, and the sale quotes and charges
 * it. The `settleOrder` hook passes the order's body back to `floor`, so the tests can compare
 * what the screen showed with the receipts and paid units the table ends up with. The steps go in
 * that order: account loaded, preview, checkout, quote, charge. Amounts are whole cents, and waits
 * poll the event loop because the answers arrive asynchronously.
 */
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/workspace/RegisterDutiesFixture.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/FakeServiceSales.h"
#include "support/FakeServiceTables.h"
#include "support/LayoutCheck.h"
#include "support/LoopbackPrinter.h"
#include "ui/ZeltoWindowFrame.h"

using namespace ConnectedTest;

namespace {

// Starts with one open table, "acc-4", whose three units cost 4000 (guest 1), 3500 (guest 2) and
// 2500 (no guest), 10000 in all. Tests in the derived print fixture rely on the same table.
class ServePanelTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, before this one fills `catalog` and hooks up the fakes.
        RegisterDutiesTest::SetUp();
        floor.open(QStringLiteral("acc-4"), QStringLiteral("Mesa 4"), {{4000, 1}, {3500, 2}, {2500, std::nullopt}});
        // Copied after the table is opened, so that the catalog holds the products behind its
        // units.
        for (const JsonValue& product : floor.catalog())
            catalog.products.push_back(product);
        floor.attach(operations, &sales);
        // An order is settled against the table before it counts as accepted. `floor.settle` gives
        // back a status and body when it refuses, which become the reply; an empty result means
        // the table took the payment, and the hook then returns nothing.
        sales.settleOrder = [this](const JsonValue& body, const QString& id, const QString& folio)
            -> std::optional<FakeService::Reply> {
            if (const auto refused = floor.settle(body, id, folio))
                return FakeService::Reply::json(refused->first, refused->second);
            return std::nullopt;
        };
        // The tax comes from the table fake's own quote of the same body, so the sale and the
        // table work from one calculation. The quote must contain "taxTotal", since the lookup is
        // dereferenced; a value that isn't an exact integer counts as 0.
        sales.taxOf = [](const JsonValue& body) {
            return FakeServiceTables::quote(body).find("taxTotal")->exactInteger().value_or(0);
        };
    }

    // The table screen on screen now, if any.
    static ZeltoConnectedServeView* serveView(ZeltoConnectedRegisterWorkspace& open)
    {
        // Visibility decides, as a screen that was closed may still be a child of the workspace
        // under the same object name.
        for (auto* view : open.findChildren<ZeltoConnectedServeView*>(QStringLiteral("zelto-connected-serve")))
            if (view->isVisible())
                return view;
        // Null also serves as the "not open yet" answer for callers that poll.
        return nullptr;
    }

    // One portion of `account` priced on the table screen, handed to the
    // sale and paid there in cash; the screen's pre-check in `charged`.
    void chargePortion(ZeltoConnectedRegisterWorkspace& open, const QString& account,
                       const ZeltoConnectedServeView::Options& options, ZeltoConnectedServePrepared& charged)
    {
        // Opening the sheet with an account id selects that table, so no list row has to be
        // clicked. This function returns void because ASSERT_ macros need it, which is why the
        // pre-check comes back through `charged`. A failed ASSERT_ leaves this function but not
        // the test, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(account));
        QPointer<ZeltoConnectedServeView> view = serveView(open);
        ASSERT_TRUE(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
        // Options are set before the preview is requested, because the preview prices the portion
        // they describe.
        view->setOptions(options);
        view->requestPreview();
        // Waits for either outcome, so a refused preview fails at once with its message instead of
        // running out the 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
        ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
        // Copied out before checkout, after which the screen may close and take its state with it.
        charged = *view->state().preview;
        QApplication::processEvents();
        auto* checkout = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"));
        ASSERT_TRUE(checkout);
        checkout->click();
        ASSERT_EQ(open.sale().serveAccountID(), account);
        // The quote has to finish before `review()` has anything to read; the charge then names
        // that review's id and total.
        ConnectedTest::await(open.sale().quote());
        ASSERT_TRUE(open.sale().review());
        const int64_t total = open.sale().review()->quote.totalCents;
        // The sale must ask for what the screen showed, tip included.
        EXPECT_EQ(total, charged.precheck.totalCents);
        ConnectedTest::await(open.sale().charge(open.sale().review()->id, total));
        ASSERT_EQ(open.sale().state().kind(), ZeltoConnectedSaleState::Case::receipt);
        open.finishSale();
        // The next portion can start once the sale accepts a new counter order, so callers may
        // call this in a loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().canChooseCounterOrder(); }, 20000));
    }

    // Members are constructed in this order, and `sales` is built on `operations`, so it must stay
    // below it.
    FakeServiceOperations operations{service, fake};
    FakeServiceSales sales{operations};
    FakeServiceTables floor;
};

// From the register's "Mesas de Vivid" to a table's whole pre-check, handed
// to the sale with "Cobrar en Zelto"; nothing on the sheet is cut.
TEST_F(ServePanelTest, ATableIsChargedFromTheRegister)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-open"))->click();
    // Guarded, because the screen may be deleted once checkout closes it; the last wait accepts
    // either a null pointer or a hidden widget.
    QPointer<ZeltoConnectedServeView> view = open.findChild<ZeltoConnectedServeView*>(QStringLiteral("zelto-connected-serve"));
    ASSERT_TRUE(view && view->isVisible());
    view->resize(1024, 700);
    // At the screen's top, under its title bar, as a window manager puts it.
    view->move(0, ZeltoWindowFrame::kAllowance.top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().accounts.has_value(); }, 20000));
    auto* list = view->findChild<QListWidget*>(QStringLiteral("zelto-connected-serve-list"));
    ASSERT_EQ(list->count(), 1);
    // Item views take mouse input on their viewport, and `visualItemRect` is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount().has_value(); }, 20000));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-precheck"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
    ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
    // The whole table: 4000 + 3500 + 2500.
    EXPECT_EQ(view->state().preview->precheck.totalCents, 10000);
    // Lets pending layout and paint events run, so that the check below measures the screen with
    // the pre-check in it.
    QApplication::processEvents();
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    auto* checkout = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"));
    ASSERT_TRUE(checkout);
    checkout->click();
    EXPECT_EQ(open.sale().serveAccountID(), QStringLiteral("acc-4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view || !view->isVisible(); }));
    EXPECT_EQ(operations.refusals, QStringList());
}

}  // namespace

namespace {

// Every centavo: each row charges a table portion by portion from the
// screen through the sale until nothing is owed; the service then holds
// receipts that add up to the table's prices, the tips beside them, and
// every unit paid exactly once.
TEST_F(ServePanelTest, EveryCentavoOfATableIsPaidOnce)
{
    using Mode = ZeltoConnectedServeView::Mode;
    using Options = ZeltoConnectedServeView::Options;
    // Parts, amount and tip are text, as typed on the screen: "45.55" becomes 4555 cents and a tip
    // of "5.00" becomes 500. Values a mode has no use for keep their defaults.
    const auto mode = [](Mode m, QString parts = QStringLiteral("2"), QString amount = {}, QString tip = {}) {
        Options options;
        options.mode = m;
        options.parts = std::move(parts);
        options.amount = std::move(amount);
        options.tip = std::move(tip);
        return options;
    };
    // Seat 0 stands for the units without a guest: in the "by guest" row it is expected to charge
    // the 2500 unit.
    const auto guest = [](int64_t seat) {
        Options options;
        options.mode = Mode::guest;
        options.selectedGuest = seat;
        return options;
    };
    // Charges one share of a single unit. Unit ids are the account id plus "-u" and a position
    // from 1, as in "t-2-u1".
    const auto shares = [](const QString& unit, int64_t parts) {
        Options options;
        options.mode = Mode::items;
        options.unitParts = {{unit, parts}};
        return options;
    };
    // Takes the options by value, so the same portion can be listed with and without the customer.
    const auto forAna = [](Options options) {
        options.customer = ZeltoConnectedCheckoutCustomer{"cus-1", "Ana", false, 0, 0};
        return options;
    };
    // `portions` and `shares` run in parallel and must have the same length, as the loop indexes
    // both with one counter. The shares of a row must also add up to its units, or the paid total
    // can't match.
    struct Row {
        const char* name;
        QString account;
        // Price in cents, then the guest's seat; no seat means a shared unit.
        std::vector<std::pair<int64_t, std::optional<int64_t>>> units;
        std::vector<Options> portions;
        // What each portion's pre-check charges before any tip.
        std::vector<int64_t> shares;
        // Total over all the row's portions, checked apart from the prices.
        int64_t tips;
    };
    // Each split works on what is still owed and the odd cent goes to the earlier share. 10000 in
    // 3 gives 3334; the remaining 6666 in 2 gives 3333, and the whole of the rest is 3333. Two
    // typed amounts of 4555 leave 890. With 2500 in 3 the first share is 834, made of 334 + 333 +
    // 167 across the units. One cent in 12 shares charges 1, which already settles the unit, so
    // that row has a single portion.
    const Row rows[] = {
        {"40 + 35 + 25 in 3 equal parts, then 2, then the whole", "t-1", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {mode(Mode::equalShares, "3", {}, "5.00"), mode(Mode::equalShares, "2"), mode(Mode::full)},
         {3334, 3333, 3333}, 500},
        {"one 100.00 unit in shares of 3, then 2, then whole", "t-2", {{10000, std::nullopt}},
         {shares("t-2-u1", 3), shares("t-2-u1", 2), mode(Mode::full)}, {3334, 3333, 3333}, 0},
        {"by guest, the shared unit last", "t-3", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {guest(1), guest(2), guest(0)}, {4000, 3500, 2500}, 0},
        {"45.55 typed, with and without a customer", "t-4", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {mode(Mode::amount, "2", "45.55"), forAna(mode(Mode::amount, "2", "45.55")), mode(Mode::full)},
         {4555, 4555, 890}, 0},
        {"u1 334, u2 333, u3 167", "t-5", {{1000, std::nullopt}, {1000, std::nullopt}, {500, std::nullopt}},
         {mode(Mode::equalShares, "3"), forAna(mode(Mode::equalShares, "2")), mode(Mode::full)}, {834, 833, 833}, 0},
        {"1 cent in 12 shares", "t-6", {{1, std::nullopt}}, {shares("t-6-u1", 12)}, {1}, 0},
    };
    ZeltoConnectedRegisterWorkspace& open = this->open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        floor.open(row.account, QStringLiteral("Mesa ") + row.account, row.units);
        // Emptied first because the loop below appends, and the copy made in SetUp predates this
        // row's table.
        catalog.products.clear();
        for (const JsonValue& product : floor.catalog())
            catalog.products.push_back(product);
        int64_t originals = 0;
        for (const auto& unit : row.units)
            originals += unit.first;
        for (size_t i = 0; i < row.portions.size(); ++i) {
            SCOPED_TRACE(i);
            ZeltoConnectedServePrepared charged;
            ASSERT_NO_FATAL_FAILURE(chargePortion(open, row.account, row.portions[i], charged));
            // The tip is taken off before comparing: the first portion of "t-1" totals 3834, of
            // which 500 is tip and 3334 its share.
            EXPECT_EQ(charged.precheck.totalCents - charged.precheck.tipCents, row.shares[i]);
            // Portions handed over without allocations to add up, or with a fixed amount, are left
            // out of this sum.
            if (charged.handoff.portion && !charged.handoff.fixedAmountCents) {
                int64_t allocated = 0;
                for (const auto& allocation : charged.handoff.portion->allocations)
                    allocated += allocation.amountCents;
                EXPECT_EQ(allocated, row.shares[i]) << "the allocations add up to the share";
            }
        }
        // Read after the last portion, when the table should owe nothing.
        const FakeServiceTables::Account& settled = *floor.account(row.account);
        int64_t paid = 0, tips = 0;
        for (const auto& receipt : settled.receipts) {
            paid += receipt.paidCents;
            tips += receipt.tipCents;
        }
        // One receipt per portion: a charge sent twice or dropped would change the count even if
        // the sums happened to agree.
        EXPECT_EQ(settled.receipts.size(), row.portions.size());
        EXPECT_EQ(paid, originals);
        EXPECT_EQ(tips, row.tips);
        for (const auto& round : settled.rounds)
            for (const auto& line : round.lines)
                for (const auto& unit : line.units) {
                    EXPECT_TRUE(unit.settled) << unit.id.toStdString();
                    // Indexing the map yields 0 for a unit that was never paid, so a missed unit
                    // shows up as a mismatch with its price. Together with the flag above, this
                    // catches both underpaid and overpaid units.
                    EXPECT_EQ(floor.paidByUnit[unit.id], unit.originalCents) << unit.id.toStdString();
                }
    }
    // Checked after all rows, so a refusal during any portion fails the test even if the amounts
    // came out right.
    EXPECT_EQ(operations.refusals, QStringList());
    EXPECT_EQ(sales.refusals, QStringList());
}

}  // namespace

namespace {

// Another register charges u1 and u2 of the table while this one holds a
// pre-check of the whole table made before: its order is refused with
// nothing made; read again, the table owes only u3, which this register
// then charges. Nothing is paid twice or lost.
TEST_F(ServePanelTest, TwoRegistersOneTable)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    // Uses "acc-4" from SetUp with the screen's default options, which price the whole table.
    open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(QStringLiteral("acc-4")));
    QPointer<ZeltoConnectedServeView> view = serveView(open);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
    view->requestPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
    ASSERT_TRUE(view->state().preview);
    // Kept as a copy to prove that the other register's payment moves the table to a new revision.
    const QString oldRevision = view->state().preview->handoff.revision;

    // Register A, elsewhere: u1 and u2 at the revision of now.
    JsonValue elsewhere(JsonValue::Object{
        {"expectedTotalCents", JsonValue(7500)},
        {"serveHandoff",
         JsonValue(JsonValue::Object{
             {"accountId", "acc-4"},
             {"revision", floor.account("acc-4")->revision()},
             {"portion", JsonValue(JsonValue::Object{{"allocations", JsonValue(JsonValue::Array{
                                                          JsonValue(JsonValue::Object{{"unitId", "acc-4-u1"}, {"amountCents", JsonValue(4000)}}),
                                                          JsonValue(JsonValue::Object{{"unitId", "acc-4-u2"}, {"amountCents", JsonValue(3500)}})})}})}})}});
    // Settled directly on `floor`, bypassing this register's sale, so it adds a receipt to the
    // table but not an order to `sales`. An empty result means accepted; the body pays 4000 + 3500
    // = 7500.
    ASSERT_FALSE(floor.settle(elsewhere, QStringLiteral("ord-a"), QStringLiteral("A-1")));
    // The revision change is what makes the pre-check on screen stale; without it the refusal
    // below would have no cause.
    ASSERT_NE(floor.account("acc-4")->revision(), oldRevision);

    QApplication::processEvents();
    // No new preview is requested, so the sale receives the handoff with the old revision.
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"))->click();
    ASSERT_EQ(open.sale().serveAccountID(), QStringLiteral("acc-4"));
    ConnectedTest::await(open.sale().quote());
    // Counted just before the charge, so the comparison afterwards isolates that one attempt.
    const size_t before = sales.applied().size();
    std::optional<QString> refusal;
    // The refusal surfaces as an exception from the awaited charge, after the quote has gone
    // through. It is caught here so that the state left behind can be examined.
    try {
        ConnectedTest::await(open.sale().charge(open.sale().review()->id, open.sale().review()->quote.totalCents));
    } catch (const ZeltoDescribedError& error) {
        refusal = error.description();
    }
    EXPECT_TRUE(refusal) << "the sale shows the service's refusal";
    EXPECT_EQ(sales.applied().size(), before) << "no order was made";
    EXPECT_NE(open.sale().state().kind(), ZeltoConnectedSaleState::Case::receipt);
    // That single receipt is the other register's.
    EXPECT_EQ(floor.account("acc-4")->receipts.size(), 1u);

    // Read again, the table owes u3 alone, which this register charges.
    if (open.sale().canLeaveCounter())
        open.sale().leaveCounter();
    // The refused order has to be out of the way before the table can be opened again for a new
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().canChooseCounterOrder(); }, 20000));
    ZeltoConnectedServePrepared charged;
    // Opens the table anew and prices it again, so this handoff carries the current revision.
    // Default options ask for all that is owed: 10000 - 7500 = 2500.
    ASSERT_NO_FATAL_FAILURE(chargePortion(open, QStringLiteral("acc-4"), ZeltoConnectedServeView::Options{}, charged));
    EXPECT_EQ(charged.precheck.totalCents, 2500);
    ASSERT_EQ(floor.account("acc-4")->receipts.size(), 2u);
    // Compares the entire map, so an extra unit fails as well as a wrong amount.
    EXPECT_EQ(floor.paidByUnit, (std::map<QString, int64_t>{{"acc-4-u1", 4000}, {"acc-4-u2", 3500}, {"acc-4-u3", 2500}}));
}

// A table portion put on hold reopens its table from the order panel.
TEST_F(ServePanelTest, AHeldTableOrderReopensItsTable)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-open"))->click();
    QPointer<ZeltoConnectedServeView> view = serveView(open);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().accounts.has_value(); }, 20000));
    view->select(QStringLiteral("acc-4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount().has_value(); }, 20000));
    view->requestPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview.has_value(); }, 20000));
    QApplication::processEvents();
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"))->click();
    // Paused after the handoff but before any charge, so the held order still belongs to an unpaid
    // table.
    open.sale().pauseCounter();
    ASSERT_EQ(open.sale().heldCounters().size(), 1u);
    // The sheet must be gone first; otherwise the search for a reopened screen could find the one
    // from before the hold.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.state().counterSheet; }));

    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-held"))->click();
    QPushButton* consult = nullptr;
    // The button is looked for in every top-level window, as the held orders may be shown outside
    // the workspace's own. Its object name ends in the account id, which ties it to this table.
    // The predicate also stores the button it finds for the click below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = window->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-consult-serve:acc-4")))
                if (found->isVisible())
                    consult = found;
        return consult != nullptr;
    }));
    consult->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return serveView(open) != nullptr; }));
    // Looked up again, since the earlier pointer may refer to the closed screen or be null.
    view = serveView(open);
    EXPECT_EQ(view->state().selectedID, QStringLiteral("acc-4"));
}

}  // namespace

namespace {

// Adds a thermal printer whose route leads to an in-process listener, so the tests can inspect the
// bytes that were sent.
class ServePrintTest : public ServePanelTest {
protected:
    void SetUp() override
    {
        ServePanelTest::SetUp();
        // Set before a workspace is opened, so the screen starts with a configured printer.
        thermal.setConfiguration(network.route());
    }

    // The table's whole pre-check on screen, ready to print.
    QPointer<ZeltoConnectedServeView> prepared(ZeltoConnectedRegisterWorkspace& open)
    {
        open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(QStringLiteral("acc-4")));
        QPointer<ZeltoConnectedServeView> view = serveView(open);
        // EXPECT_ is used here because ASSERT_ doesn't compile in a function that returns a value.
        EXPECT_TRUE(view && QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
        view->requestPreview();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->state().preview.has_value(); }, 20000));
        QApplication::processEvents();
        return view;
    }
    QPushButton* ticket(ZeltoConnectedServeView& view) const
    {
        return view.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-precheck-thermal"));
    }

    // Must stay above `thermal`, which is constructed from it.
    ZeltoMemorySettingsStore printerSettings;
    ZeltoThermalPrinter thermal{printerSettings};
    LoopbackPrinter network;
};

// A ticket is sent once; the next press asks before a copy, and "Imprimir
// otra copia" sends it again.
TEST_F(ServePrintTest, AReprintIsConfirmedFirst)
{
    ZeltoConnectedRegisterWorkspace& open = this->open(&thermal);
    QPointer<ZeltoConnectedServeView> view = prepared(open);
    ASSERT_TRUE(view && ticket(*view));
    ticket(*view)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().ticketOutcome.has_value(); }, 20000));
    ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
    EXPECT_TRUE(view->state().ticketOutcome->accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().contains("PRECUENTA"); }, 20000));
    // The size of the first ticket is the yardstick for the second: if 400 bytes had arrived, the
    // final wait would need 800.
    const qsizetype once = network.received().size();

    // The confirmation: its own event loop, answered from a timer.
    QApplication::processEvents();
    bool asked = false;
    // Armed before the click, because `click()` doesn't return while the question is open. With a
    // delay of 0 it fires when the event loop next runs, which is inside the dialog.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                // Records whether the question had the expected text; the copy button is pressed
                // either way, so a changed text fails the check below without leaving the dialog
                // open.
                asked = box->text() == QStringLiteral("¿Imprimir otra precuenta?");
                for (QAbstractButton* pressed : box->buttons())
                    if (pressed->text() == QStringLiteral("Imprimir otra copia"))
                        pressed->click();
            }
    });
    ticket(*view)->click();
    // Can be read straight after the click, which returns once the dialog has been answered.
    EXPECT_TRUE(asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().size() >= 2 * once; }, 20000));
}

// The printer changes while the ticket is being made: nothing is sent.
TEST_F(ServePrintTest, APrinterChangedMidTicketSendsNothing)
{
    ZeltoConnectedRegisterWorkspace& open = this->open(&thermal);
    QPointer<ZeltoConnectedServeView> view = prepared(open);
    ASSERT_TRUE(view && ticket(*view));
    // The pre-check is read again before printing; the printer changes then.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/serve/accounts"), [this](const FakeService::Request& request) {
        // Starts from the working route and moves the port by one, so the destination differs in
        // nothing else.
        ZeltoPrinterConfiguration other = network.route();
        other.port = other.port + 1;
        thermal.setConfiguration(other);
        // The table's ordinary answer is still returned, which leaves the changed printer as the
        // one reason for stopping.
        const auto [status, body] = floor.answer(QStringLiteral("/api/mobile/pos/serve/accounts"), request.json());
        return FakeService::Reply::json(status, body);
    });
    ticket(*view)->click();
    // Waits for the preparation to end, since success and refusal both finish it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().preparingDocument; }, 20000));
    EXPECT_EQ(view->state().previewError,
              QStringLiteral("Cambió el destino de impresión o la precuenta. Verifica la mesa y la impresora."));
    // No outcome at all, as opposed to a failed one: the ticket never reached the sending step.
    EXPECT_FALSE(view->state().ticketOutcome);
    // Gives bytes sent by mistake time to arrive, as an immediate check could pass before they
    // did.
    QTest::qWait(50);
    EXPECT_TRUE(network.received().isEmpty());
}

}  // namespace
