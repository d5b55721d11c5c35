/*
 * Hands table and kiosk orders to the sale model and checks what the cashier then sees, may do and
 * can go back to. The builders table and kiosk make handovers the model accepts, and the refusal
 * tests alter one detail of them at a time. An accepted table takes a new counter identity and
 * covers the working order, which stays in the drafts and returns when the table is paused. A
 * refused table must leave identity and state as they were. Each case gets a model of its own, so
 * no earlier handover is in the way.
 */
#include "SaleModelFixture.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"

// Table and kiosk orders taken over by the register, built by hand as the
// table service and the kiosk window hand them over.

namespace {

// The builders return fresh values, so a test can alter its copy without touching another's.
class ZeltoConnectedSaleModelCounterTest : public SaleModelTest {
public:
    // Net prices: 2 x 1000 + 1 x 500 = 2500 cents, the subtotal of the precheck in table.
    static std::vector<ZeltoConnectedSaleItem> tableItems()
    {
        return {{7, "CAF", "Café", 1000, 2, "standard", {}, {}}, {8, "PAN", "Pan", 500, 1, "standard", {}, {}}};
    }

    // Builds a handover whose items, quote and precheck agree. Tax of 16 percent on 2500 is 400,
    // which gives 2900; a change to one figure has to be carried through to the others or the
    // model refuses the table.
    static ZeltoConnectedServePrepared table(const QString& account = "acc-1")
    {
        ZeltoConnectedServePrepared prepared;
        prepared.lines = tableItems();
        prepared.handoff.registerDocumentId = "reg-1";
        prepared.handoff.accountId = account;
        prepared.handoff.revision = QString(64, 'e');
        JsonValue::Array lines;
        // The quoted lines are made from the same items, so the quote cannot drift from what is
        // handed over.
        for (const auto& item : prepared.lines)
            lines.push_back(toJson(item));
        const JsonValue reply = quoteReply(JsonValue(JsonValue::Object{{"lines", JsonValue(std::move(lines))}}), 16);
        prepared.quoteResponse = writeJsonBytes(reply);
        prepared.quoteHash = QString::fromLatin1(kHash);
        // Line amounts include tax: 2320 for two coffees at 1000 and 580 for one bread at 500,
        // together the total of 2900.
        prepared.precheck.lines = {{1, "Café", 2, 2320, 0}, {2, "Pan", 1, 580, 0}};
        prepared.precheck.subtotalCents = 2500;
        prepared.precheck.taxCents = 400;
        prepared.precheck.totalCents = 2900;
        prepared.tableName = "Mesa 4";
        prepared.customer = ZeltoConnectedCheckoutCustomer{"cus_9", "Ana", false, 0, 0};
        return prepared;
    }

    // Builds an order already claimed by user-1 at reg-1 in branch-1. Status, claim, branch and
    // items all have to hold for the model to take it.
    static ZeltoConnectedKioskCheckout kiosk()
    {
        ZeltoConnectedKioskCheckout checkout;
        checkout.handoff = {"kio-1", QUuid("{11111111-2222-4333-8444-555555555555}"), "reg-1"};
        checkout.order.documentId = "kio-1";
        checkout.order.folio = "K-12";
        checkout.order.status = ZeltoConnectedKioskOrder::Status::claimed;
        checkout.order.branchDocumentId = "branch-1";
        // Repeats the claim id of the handoff; the two must be equal, and a fresh id here is
        // refused as another register's.
        checkout.order.claim = ZeltoConnectedKioskOrder::Claim{checkout.handoff.claimId, "user-1", "reg-1"};
        checkout.items = {{7, "CAF", "Café", 1000, 1, "standard", {}, {}}};
        // The display lines are separate from the items and are shown as they come, so this one
        // needs no price for the test.
        ZeltoConnectedSaleLine line;
        line.id = "k-line-1";
        line.name = "Café";
        line.quantity = 1;
        checkout.lines = {line};
        checkout.note = "Sin azúcar";
        return checkout;
    }
};

// A part of a table paid by amount is shown by what each line takes, never
// by units; a part by units keeps its units.
TEST_F(ZeltoConnectedSaleModelCounterTest, ATablePartPaidByAmountCountsNoUnits)
{
    for (const bool byAmount : {true, false}) {
        SCOPED_TRACE(byAmount ? "by amount" : "by units");
        auto model = makeModel();
        ZeltoConnectedServePrepared part = table();
        // The fixed amount equals the whole total, so the figures stay the same in both rounds and
        // only the way of showing them changes.
        if (byAmount)
            part.handoff.fixedAmountCents = 2900;
        ASSERT_EQ(attempt([&] { model->beginServe(part); }), "");
        ASSERT_EQ(model->lines().size(), 2u);
        for (const ZeltoConnectedSaleLine& line : model->lines())
            EXPECT_EQ(line.byAmount, byAmount) << line.name.toStdString();
        // Checked in both rounds: the amount of a line does not depend on whether its units are
        // shown.
        EXPECT_EQ(model->lines()[1].lineTotalCents, 580);
    }
}

// What remained of an article paid in part is its rest in the order too:
// named so, and its amount, not one unit to count up.
TEST_F(ZeltoConnectedSaleModelCounterTest, AnArticlesRestIsShownAsItsRest)
{
    auto model = makeModel();
    ZeltoConnectedServePrepared part = table();
    // Only the second line is marked, so the first proves that the mark acts per line and not on
    // the whole table.
    part.precheck.lines[1].rest = true;
    ASSERT_EQ(attempt([&] { model->beginServe(part); }), "");
    ASSERT_EQ(model->lines().size(), 2u);
    EXPECT_EQ(model->lines()[0].name, QStringLiteral("Café"));
    EXPECT_FALSE(model->lines()[0].byAmount);
    EXPECT_EQ(model->lines()[1].name, QStringLiteral("Pan (resto)"));
    EXPECT_TRUE(model->lines()[1].byAmount);
    EXPECT_EQ(model->lines()[1].lineTotalCents, 580);
}

TEST_F(ZeltoConnectedSaleModelCounterTest, ATableIsChargedInPlaceOfTheWorkingOrder)
{
    auto model = makeModel();
    // Gives the working order a line of its own, to be found again once the table is put aside.
    ASSERT_EQ(attempt([&] { model->add(product("te", 2, 900)); }), "");
    const QUuid counterBefore = model->counterID();
    ASSERT_EQ(attempt([&] { model->beginServe(table()); }), "");
    // The table is a sale of its own, so it must not go out under the identity of the working
    // order.
    EXPECT_NE(model->counterID(), counterBefore);
    EXPECT_EQ(model->counterTitle(), "Vivid · Mesa 4");
    ASSERT_EQ(model->lines().size(), 2u);
    // Lines come from the precheck and are numbered from it, with the total including tax. No unit
    // price is shown, as 2320 already covers both units.
    EXPECT_EQ(model->lines()[0].id, "serve-1");
    EXPECT_EQ(model->lines()[0].lineTotalCents, 2320);
    EXPECT_EQ(model->lines()[0].unitPriceCents, std::nullopt);
    // What the table service fixed cannot be changed here: lines, customer and workspace are
    // locked, and only quoting stays open.
    EXPECT_FALSE(model->canEdit());
    EXPECT_TRUE(model->canQuote());
    EXPECT_FALSE(model->counterAllowsCustomer());
    EXPECT_FALSE(model->canChangeWorkspace());
    EXPECT_EQ(model->serveAccountID(), "acc-1");
    // Read from the drafts, because lines() now shows the table.
    EXPECT_EQ(model->drafts().active.lines.size(), 1u) << "the working order waits underneath";

    // The same table again renews the sale's identity; another is refused.
    const QUuid first = model->counterID();
    ASSERT_EQ(attempt([&] { model->beginServe(table()); }), "");
    EXPECT_NE(model->counterID(), first);
    // A second account may not push out the one being charged; it is refused as a pending sale.
    EXPECT_EQ(attempt([&] { model->beginServe(table("acc-2")); }),
              ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description());

    // A table pays now: no credit, nothing on delivery.
    std::optional<ZeltoConnectedCheckoutOptions> options;
    ASSERT_EQ(describe([&] { options = ConnectedTest::await(model->paymentOptions()); }), "");
    EXPECT_FALSE(options->creditEnabled);
    EXPECT_FALSE(options->codEnabled);
    EXPECT_TRUE(options->cashEnabled);

    // Its quote carries the table's customer whatever the screen passes.
    ASSERT_EQ(outcome(model->quote(QString("cus_otro"))), "");
    EXPECT_EQ(model->review()->customerID, "cus_9");
    // Same total as the precheck, so the quote confirms what the table was shown.
    EXPECT_EQ(model->review()->quote.totalCents, 2900);

    // Held, it is found again by its account, and the working order returns.
    ASSERT_EQ(attempt([&] { model->pauseCounter(); }), "");
    EXPECT_EQ(model->counter(), std::nullopt);
    ASSERT_EQ(model->heldCounters().size(), 1u);
    // The account's id after "serve:" is the key for removing it, while lookups of the customer
    // take the bare account id.
    EXPECT_EQ(model->heldCounters()[0].id(), "serve:acc-1");
    EXPECT_EQ(model->heldCounters()[0].label, "Vivid · Mesa 4");
    EXPECT_EQ(model->customerForServeAccount("acc-1")->id, "cus_9");
    // An account that is not held gives no customer instead of an error.
    EXPECT_EQ(model->customerForServeAccount("acc-3"), std::nullopt);
    EXPECT_EQ(model->lines()[0].id, "te");
    ASSERT_EQ(attempt([&] { model->removeHeldCounter("serve:acc-1"); }), "");
    EXPECT_TRUE(model->heldCounters().empty());
    // Read back through the store, so the removal is known to be saved and not just dropped from
    // memory.
    EXPECT_EQ(store().load().heldCounters, std::vector<ZeltoConnectedHeldCounterOrder>{});
}

// Each row spoils one detail of a good table, and the model must refuse it before it takes
// anything over.
TEST_F(ZeltoConnectedSaleModelCounterTest, ATableThatDisagreesIsRefused)
{
    const QString invalidResponse = ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::invalidResponse).description();
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedServePrepared&)> change;
        QString message;
    };
    // An empty message here means that any failure will do. The other rows are narrow misses: 2901
    // against a total of 2900, or a space in the customer's id where cus_9 is accepted.
    const Case cases[] = {
        {"another register", [](auto& p) { p.handoff.registerDocumentId = "reg-2"; }, invalidResponse},
        {"a terminal card amount", [](auto& p) { p.handoff.terminalCardCents = 100; }, ""},
        {"a bad customer id", [](auto& p) { p.customer->id = "cus 9"; }, invalidResponse},
        {"approval required, none granted", [](auto& p) { p.precheck.discountRequiresApproval = true; }, invalidResponse},
        {"another total", [](auto& p) { p.precheck.totalCents = 2901; }, invalidResponse},
        {"another hash", [](auto& p) { p.quoteHash = QString(64, 'd'); }, invalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        auto model = makeModel();
        ZeltoConnectedServePrepared prepared = table();
        c.change(prepared);
        // Taken before the attempt, since an accepted table would renew it.
        const QUuid counterID = model->counterID();
        // A terminal amount may be refused by the quote wire before the
        // register's own checks; refused it is.
        const QString failure = attempt([&] { model->beginServe(prepared); });
        if (c.message.isEmpty()) {
            EXPECT_FALSE(failure.isEmpty());
        } else {
            EXPECT_EQ(failure, c.message);
        }
        // A refusal leaves no trace: no counter, the same identity and a state that can still be
        // edited.
        EXPECT_EQ(model->counter(), std::nullopt);
        EXPECT_EQ(model->counterID(), counterID);
        EXPECT_EQ(model->state(), State::editing());
    }
}

// Covers one accepted order and two kinds of refusal: one for an order held elsewhere, by
// operator, claim or branch, and one for an order no longer in a state to be charged.
TEST_F(ZeltoConnectedSaleModelCounterTest, KioskOrders)
{
    const QString another =
        ZeltoConnectedKioskReservationError(ZeltoConnectedKioskReservationError::Case::belongsToAnotherRegister).description();
    const QString changed = ZeltoConnectedKioskReservationError::changed().description();
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedKioskCheckout&)> change;
        QString message;
    };
    // Here an empty message means success, unlike in the table test above.
    const Case cases[] = {
        {"claimed here", [](auto&) {}, ""},
        {"claimed by another operator", [](auto& k) { k.order.claim->actorId = "user-2"; }, another},
        {"another claim", [](auto& k) { k.order.claim->claimId = QUuid::createUuid(); }, another},
        {"another branch", [](auto& k) { k.order.branchDocumentId = "branch-2"; }, another},
        {"not claimed yet", [](auto& k) { k.order.status = ZeltoConnectedKioskOrder::Status::pending; }, changed},
        {"already an order", [](auto& k) { k.order.orderDocumentId = "ord-5"; }, changed},
        {"no items", [](auto& k) { k.items.clear(); }, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        auto model = makeModel();
        ZeltoConnectedKioskCheckout checkout = kiosk();
        c.change(checkout);
        EXPECT_EQ(attempt([&] { model->beginKiosk(checkout); }), c.message);
        // Ties both outcomes together: the counter is there exactly when there was no message.
        EXPECT_EQ(model->counter().has_value(), c.message.isEmpty());
        if (!c.message.isEmpty())
            continue;
        EXPECT_EQ(model->counterTitle(), "Zuzud · K-12");
        // Unlike a table, a kiosk order lets the cashier choose the customer.
        EXPECT_TRUE(model->counterAllowsCustomer());
        EXPECT_EQ(model->lines(), checkout.lines);
        EXPECT_FALSE(model->quoteOnly());
        EXPECT_EQ(model->quoteItems(), std::vector<ZeltoConnectedQuoteItem>{});
        // Leaving clears the counter with no error, although the order was never quoted.
        ASSERT_EQ(attempt([&] { model->leaveCounter(); }), "");
        EXPECT_EQ(model->counter(), std::nullopt);
    }
}

}  // namespace
