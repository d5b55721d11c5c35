/*
 * Exercises what surrounds a sale at the register: the connection status, the suggested business
 * task, the counter buttons and the sheets and panels they lead to. The workspace tests change the
 * account, the events or the sale, then compare the workspace's state with what its widgets show.
 * Opening a panel sets a sheet value in that state, and an order handed over from a panel waits in
 * a queue until the sheet closes. Many checks are tables run in a loop over one workspace, so a
 * row has to leave the state the next one expects. The last two tests need no workspace: one
 * compares sheet values, the other measures the button row.
 */
#include <set>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/RegisterDutiesFixture.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "ui/ZeltoSettingsNavigation.h"

using namespace ConnectedTest;

namespace {

using Task = ZeltoConnectedBusinessProfile::Task;
using Sheet = ZeltoConnectedCounterSheet;

TEST_F(RegisterDutiesTest, TheStatusItemSaysWhetherTheComputerIsOnlineAndHowTheEventsAre)
{
    using Status = ZeltoConnectedRegisterEvents::Status;
    using Item = ZeltoConnectedRegisterStatusItem;
    struct Case {
        const char* name;
        bool online;
        Status status;
        QString symbol;
        Item::Tint tint;
        QString text;
        QString label;
        QString help;
    };
    const QString offlineHelp = QStringLiteral("Zelto conserva tus órdenes de esta caja.");
    // Being offline outranks the event status: the first two rows differ in status yet expect the
    // same appearance. Online, the visible text is empty, so the symbol, tint, label and help
    // carry the status.
    const Case cases[] = {
        {"offline while connected", false, Status::connected, "wifi.slash", Item::Tint::secondary, "Sin red", "Sin red",
         offlineHelp},
        {"offline while unavailable", false, Status::unavailable, "wifi.slash", Item::Tint::secondary, "Sin red",
         "Sin red", offlineHelp},
        {"connected", true, Status::connected, "bolt.horizontal.circle", Item::Tint::green, "", "Eventos en línea",
         "Eventos en línea"},
        {"connecting", true, Status::connecting, "bolt.slash.circle", Item::Tint::secondary, "",
         "Conectando eventos", "Conectando eventos"},
        {"unavailable", true, Status::unavailable, "bolt.slash.circle", Item::Tint::secondary, "",
         "Eventos sin conexión", "Eventos sin conexión"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedRegisterEvents::State events;
        events.online = c.online;
        events.status = c.status;
        EXPECT_EQ(Item::appearance(events), (Item::Appearance{c.symbol, c.tint, c.text, c.label, c.help}));
    }

    // The register's toolbar follows its events' network flag.
    ZeltoConnectedRegisterWorkspace& open = this->open();
    auto* item = open.findChild<Item*>(QStringLiteral("zelto-connected-register-status"));
    ASSERT_NE(item, nullptr);
    open.events().setOnline(false);
    EXPECT_EQ(item->toolTip(), offlineHelp);
    EXPECT_EQ(item->accessibleName(), QStringLiteral("Sin red"));
    // Only the absence of "Sin red" is checked, because the label now depends on the event status,
    // which this test does not set on the open register.
    open.events().setOnline(true);
    EXPECT_NE(item->accessibleName(), QStringLiteral("Sin red"));
}

TEST_F(RegisterDutiesTest, TheFirstTaskIsOfferedOnlyOverAnIdleOnlineRegister)
{
    suggest("prepare_menu");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ASSERT_TRUE(open.businessTaskEligible());
    ASSERT_NE(banner(open), nullptr);
    EXPECT_EQ(open.businessTask(), Task::prepareMenu);
    // Copied before anything changes, so the last row can put back exactly this context. The
    // renamed copy differs in the tenant's name alone, which is enough to make the account's
    // context stop matching the register's.
    const ZeltoConnectedContext context = *account->state().context;
    ZeltoConnectedContext renamed = context;
    renamed.tenant.name = QStringLiteral("Otro nombre");

    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    // Each row breaks one condition and must restore it itself, as all rows share the workspace
    // and the next one starts from an eligible register. The lambdas hold references to the locals
    // above, so they are only valid inside this test.
    const Case cases[] = {
        {"another section", [&] { open.setSection(ZeltoSection::cash); },
         [&] { open.setSection(ZeltoSection::register_); }},
        {"the account busy", [&] { account->setPOSWriting(true); }, [&] { account->setPOSWriting(false); }},
        {"offline", [&] { open.events().setOnline(false); }, [&] { open.events().setOnline(true); }},
        {"another register chosen", [&] { await(account->selectRegister(QStringLiteral("reg-2"))); },
         [&] { await(account->selectRegister(QStringLiteral("reg-1"))); }},
        {"the account's context changed", [&] { account->setContext(renamed); },
         [&] { account->setContext(context); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_FALSE(open.businessTaskEligible());
        EXPECT_EQ(banner(open), nullptr);
        // Called directly because the banner is gone: this shows that startBusinessTask() checks
        // eligibility itself and doesn't rely on the button being hidden. The list must still be
        // empty after the loop for the later count of one to mean the click alone.
        open.startBusinessTask(Task::prepareMenu);
        EXPECT_TRUE(browsed.isEmpty()) << "an ineligible register starts nothing";
        c.undo();
        ASSERT_TRUE(open.businessTaskEligible());
        EXPECT_NE(banner(open), nullptr);
    }

    // Eligible: the banner's link opens the company's web catalog.
    banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"))->click();
    ASSERT_EQ(browsed.size(), 1);
    EXPECT_EQ(browsed.at(0), ZeltoConnectedBusinessProfile::catalogURL(context.tenant.subdomain));
}

TEST_F(RegisterDutiesTest, TheRoleLimitsTheOfferedTask)
{
    struct Case {
        const char* role;
        const char* task;
        std::optional<Task> offered;
    };
    // The task name is a known one in each row, so an empty result comes from the role:
    // "manage_inventory" is refused to "cajero" but offered to "gerente". Where nothing is
    // offered, the banner must be missing as well.
    const Case cases[] = {
        {"cajero", "add_customer", Task::addCustomer},
        {"cajero", "manage_inventory", std::nullopt},
        {"gerente", "manage_inventory", Task::manageInventory},
        {"mesero", "first_sale", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.task);
        suggest(c.task, c.role);
        ready();
        ZeltoConnectedRegisterWorkspace& open = this->open();
        EXPECT_EQ(open.businessTask(), c.offered);
        EXPECT_EQ(banner(open) != nullptr, c.offered.has_value());
        // The registers go before the account signs out, and the next row signs in again with its
        // own role. The reference taken above belongs to this row only.
        registers.clear();
        await(account->signOut());
    }
}

TEST_F(RegisterDutiesTest, TheQuoteTaskGoesToQuotesOnlyWithAnOrderAndTheRequestsEndWithTheVisit)
{
    suggest("create_quote");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    auto* action = banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Buscar un artículo"));

    // An empty order: the search is where the first article comes from.
    const QUuid focus = open.state().searchFocusRequest;
    open.startBusinessTask(Task::createQuote);
    EXPECT_NE(open.state().searchFocusRequest, focus);
    EXPECT_EQ(open.section(), ZeltoSection::register_);
    EXPECT_FALSE(open.state().openQuotesOnEntry);

    open.sale().add(product(QStringLiteral("p-1")));
    // Found again instead of reusing the earlier pointer, because adding an article changes the
    // banner and may replace its button.
    action = banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Ir a cotizaciones"));
    action->click();
    EXPECT_EQ(selected, QList<ZeltoSection>{ZeltoSection::sales});
    EXPECT_EQ(open.section(), ZeltoSection::sales);
    // The first request makes the sales section open on its quotes; the second belongs to the
    // onboarding task. Opening quotes from the order panel sets only the first.
    EXPECT_TRUE(open.state().openQuotesOnEntry);
    EXPECT_TRUE(open.state().composeOnboardingQuote);
    auto* hub = open.findChild<ZeltoConnectedSalesHub*>();
    ASSERT_TRUE(hub && hub->isVisible());
    EXPECT_EQ(hub->tab(), ZeltoConnectedSalesHub::Tab::quotes) << "the sales section opens on its quotes";

    // Leaving the sales section ends both requests.
    open.setSection(ZeltoSection::customers);
    EXPECT_FALSE(open.state().openQuotesOnEntry);
    EXPECT_FALSE(open.state().composeOnboardingQuote);
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-connected-customers"))->isVisible());
}

TEST_F(RegisterDutiesTest, TheSettingsTasksAskTheBrokerForTheirSection)
{
    suggest("add_service");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    struct Case {
        Task task;
        ZeltoSection section;
        bool service;
        bool customer;
    };
    // The order of the rows matters. The two create requests stay set on the shared workspace, so
    // the second row still expects the service request left by the first, and the third, which
    // adds neither, expects both.
    const Case cases[] = {{Task::addService, ZeltoSection::inventory, true, false},
                          {Task::addCustomer, ZeltoSection::customers, true, true},
                          {Task::manageInventory, ZeltoSection::inventory, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ZeltoConnectedBusinessProfile::rawValue(c.task).toStdString());
        open.startBusinessTask(c.task);
        ASSERT_TRUE(navigation.request());
        // The customers row sits between the two inventory rows, so the third cannot pass on a
        // request left over from the first.
        EXPECT_EQ(navigation.request()->destination, ZeltoSettingsNavigation::Destination::to(c.section));
        EXPECT_EQ(open.state().createServiceRequest, c.service);
        EXPECT_EQ(open.state().createCustomerRequest, c.customer);
    }
}

TEST_F(RegisterDutiesTest, ADismissedSuggestionStaysHiddenUntilTheProfileChanges)
{
    suggest("first_sale");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ASSERT_NE(banner(open), nullptr);
    const QUuid focus = open.state().searchFocusRequest;
    banner(open)->findChild<QToolButton*>(QStringLiteral("zelto-connected-business-task-dismiss"))->click();
    EXPECT_EQ(banner(open), nullptr);
    EXPECT_NE(open.state().searchFocusRequest, focus) << "the search takes the focus";
    // The whole profile is remembered, not a mere "dismissed" flag. Hiding therefore lasts as long
    // as the current profile equals the remembered one.
    EXPECT_EQ(open.state().hiddenBusinessProfile, account->state().context->businessProfile);

    // The same profile again: still hidden; a new revision: offered again.
    ZeltoConnectedContext context = *account->state().context;
    open.setContext(context);
    EXPECT_EQ(banner(open), nullptr);
    // The revision alone makes the profile unequal to the hidden one. The account and the register
    // both receive the new context, since a register whose context differs from the account's is
    // offered no task.
    context.businessProfile->revision = 2;
    account->setContext(context);
    open.setContext(context);
    EXPECT_NE(banner(open), nullptr);
}

TEST_F(RegisterDutiesTest, TheCounterRowRestsWhileTheAccountWorksAndFollowsTheOrder)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const auto button = [&](const char* name) { return open.findChild<QPushButton*>(QString::fromLatin1(name)); };
    const char* const row[] = {"zelto-connected-quick-product", "zelto-quick-number-open", "zelto-connected-serve-open",
                               "zelto-connected-kiosk-open"};
    for (const char* name : row)
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_EQ(button("zelto-quick-number-open")->toolTip(), QStringLiteral("Agregar por número (Ctrl K)"));

    account->setPOSWriting(true);
    for (const char* name : row)
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    account->setPOSWriting(false);

    // A quote-only order takes no quick product but still numbers.
    open.sale().toggleQuoteOnly();
    EXPECT_FALSE(button("zelto-connected-quick-product")->isEnabled());
    EXPECT_TRUE(button("zelto-quick-number-open")->isEnabled());
    button("zelto-quick-number-open")->click();
    // The sheet carries the draft it was opened for, so it equals only a quick-number sheet of the
    // same draft.
    EXPECT_EQ(open.state().counterSheet, Sheet::quickNumber(open.sale().draftID()));
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-quick-number-lookup"))->isVisible());

    // Back to an idle, ordinary order for the checks below: the sheet is closed, and a second
    // toggle undoes the first.
    open.setCounterSheet(std::nullopt);
    open.sale().toggleQuoteOnly();

    // The panels of an idle counter may hand their orders over; while a
    // quote is being asked for, neither may.
    EXPECT_TRUE(ZeltoConnectedCounterActions::offersServeCheckout(open.sale()));
    EXPECT_TRUE(ZeltoConnectedCounterActions::offersKioskClaim(open.sale()));
    // The reply is held back so that the sale stays busy through both checks; a prompt answer
    // could end the quote before they ran.
    service.on("POST", QStringLiteral("/api/mobile/tax/quote"),
               [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    open.sale().add(product(QStringLiteral("p-1")));
    // Kept in a variable so the pending result lives on while the checks run. The sale need not be
    // busy at the moment quote() returns, hence the wait of up to 20000 ms.
    auto quoting = open.sale().quote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().busy(); }, 20000));
    EXPECT_FALSE(ZeltoConnectedCounterActions::offersServeCheckout(open.sale()));
    EXPECT_FALSE(ZeltoConnectedCounterActions::offersKioskClaim(open.sale()));
}

TEST_F(RegisterDutiesTest, AnOrderAPanelOpensFollowsOnlyOnceItsSheetHasClosed)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-kiosk-open"))->click();
    ASSERT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::kiosk));
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"))->isVisible());

    // A kiosk order already charged opens its service order, editable.
    ZeltoConnectedKioskCheckout charged;
    // The document id is what marks the order as charged. With "ord-7" set, the hand-off queues a
    // linked-order sheet and leaves the sale's lines alone; the default checkout used further down
    // has no id and goes to the sale instead.
    charged.order.orderDocumentId = QStringLiteral("ord-7");
    open.handOffKioskOrder(charged);
    EXPECT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::kiosk)) << "the kiosk sheet stays until it closes";
    EXPECT_EQ(open.state().queuedLinkedOrder, Sheet::linkedOrder(QStringLiteral("ord-7"), false));
    EXPECT_TRUE(open.sale().catalogLines().empty());

    // One not yet charged goes to the sale model, whose refusal comes back
    // as it is.
    EXPECT_THROW(open.handOffKioskOrder(ZeltoConnectedKioskCheckout{}), ZeltoConnectedKioskReservationError);
    // A refused hand-off must not disturb the queue: the order queued before it is still the one
    // that opens next.
    EXPECT_EQ(open.state().queuedLinkedOrder, Sheet::linkedOrder(QStringLiteral("ord-7"), false));

    // Closing the kiosk sheet by its own button brings the order.
    auto* sheet = open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"));
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-kiosk-close"))->click();
    // Closing moves the queued sheet into the open one and empties the queue. The state changes at
    // once, while the order's widget may take some turns of the event loop to show, so only the
    // widget is waited for.
    EXPECT_EQ(open.state().counterSheet, Sheet::linkedOrder(QStringLiteral("ord-7"), false));
    EXPECT_FALSE(open.state().queuedLinkedOrder);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* order = open.findChild<QWidget*>(QStringLiteral("zelto-connected-order-workspace"));
        return order && order->isVisible();
    }));

    // Nothing queued: closing leaves no sheet.
    open.setCounterSheet(std::nullopt);
    // This holds only because the queue was emptied when its order opened; otherwise closing that
    // order would bring it straight back.
    EXPECT_FALSE(open.state().counterSheet);
}

TEST_F(RegisterDutiesTest, TheOrderPanelOpensHeldCountersAndQuotesThroughTheRegister)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const ZeltoConnectedSaleView::Inputs& in = open.salePanel().inputs();
    // No table portion is open: nothing to edit the table's customer on.
    EXPECT_FALSE(in.onEditServeCustomer);

    ZeltoConnectedHeldCounterOrder kiosk;
    kiosk.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
    kiosk.reference = QStringLiteral("K-12");
    ASSERT_TRUE(in.onOpenCounter);
    // Calls the panel's callback directly, without a held order on screen. The reference travels
    // from here into the sheet and from there into the folio field, which is why "K-12" is
    // expected at both ends.
    in.onOpenCounter(kiosk);
    EXPECT_EQ(open.state().counterSheet, Sheet::heldCounter(kiosk));
    // The kiosk window opens on the held order's folio.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* window = open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"));
        return window && window->isVisible();
    }));
    EXPECT_EQ(open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-kiosk-folio"))->text(), QStringLiteral("K-12"));
    open.setCounterSheet(std::nullopt);

    // The same way into quotes as the onboarding task, but without its request to compose one, so
    // the second flag has to stay false.
    ASSERT_TRUE(open.salePanel().inputs().onOpenQuotes);
    open.salePanel().inputs().onOpenQuotes();
    EXPECT_EQ(selected, QList<ZeltoSection>{ZeltoSection::sales});
    EXPECT_TRUE(open.state().openQuotesOnEntry);
    EXPECT_FALSE(open.state().composeOnboardingQuote);
}

TEST(CounterSheet, EachSheetNamesItselfAndThePanelItShows)
{
    using Panel = Sheet::Panel;
    ZeltoConnectedHeldCounterOrder table;
    table.kind = ZeltoConnectedHeldCounterOrder::Kind::serve;
    table.reference = QStringLiteral("acc-3");
    ZeltoConnectedHeldCounterOrder kiosk = table;
    kiosk.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
    kiosk.reference = QStringLiteral("K-12");
    struct Case {
        Sheet sheet;
        QString id;
        Sheet::Route route;
    };
    // Identity and route answer different questions. The two sheets for "o-1" differ in identity
    // through their flag, yet route to the same panel and order. A quick-number sheet leaves its
    // draft out of both, so its random id cannot affect the expected values.
    const Case cases[] = {
        {Sheet::serveAccount(QStringLiteral("acc-1")), "serve-account-acc-1", {Panel::serve, QStringLiteral("acc-1")}},
        {Sheet::quickNumber(QUuid::createUuid()), "quick-number", {Panel::quickNumber, std::nullopt}},
        {Sheet::linkedOrder(QStringLiteral("o-1"), true), "counter-order-o-1-true",
         {Panel::linkedOrder, QStringLiteral("o-1")}},
        {Sheet::linkedOrder(QStringLiteral("o-1"), false), "counter-order-o-1-false",
         {Panel::linkedOrder, QStringLiteral("o-1")}},
        {Sheet::heldCounter(table), "held-serve:acc-3", {Panel::serve, QStringLiteral("acc-3")}},
        {Sheet::heldCounter(kiosk), "held-kiosk:K-12", {Panel::kiosk, QStringLiteral("K-12")}},
        {Sheet::of(Sheet::Case::serve), "serve", {Panel::serve, std::nullopt}},
        {Sheet::of(Sheet::Case::kiosk), "kiosk", {Panel::kiosk, std::nullopt}},
        {Sheet::of(Sheet::Case::quickProduct), "quick-product", {Panel::quickProduct, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.sheet.identity(), c.id);
        EXPECT_EQ(c.sheet.route(), c.route);
    }
}

}  // namespace

TEST(CounterActions, ANarrowColumnStacksTheButtonsRatherThanCuttingTheirLabels)
{
    ZeltoConnectedCounterActions row({});
    const QList<QPushButton*> buttons = row.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // Three gaps of 8 between four buttons give 24, to which the preferred widths are added. If
    // those came to 400, the row would need 424.
    int rowWidth = 8 * 3;
    for (QPushButton* button : buttons)
        rowWidth += button->sizeHint().width();
    struct Case {
        int width;
        int rows;
    };
    // With that sum of 400, the widths tried are 464, which fits one row, and 414, which is 10
    // short and breaks into two. At 120 each button gets a row of its own.
    for (const Case c : {Case{rowWidth + 40, 1}, Case{rowWidth - 10, 2}, Case{120, 4}}) {
        row.resize(c.width, 200);
        row.show();
        // Lets the pending resize and layout events run, so the geometry read below belongs to
        // this width and not to the previous one.
        QCoreApplication::processEvents();
        // Buttons in one row share a top edge, so the number of distinct tops is the number of
        // rows: tops of 0, 0, 30 and 30 make two.
        std::set<int> tops;
        for (QPushButton* button : buttons) {
            tops.insert(button->geometry().top());
            // A button that prefers more than the whole column cannot have its full width, so it
            // is left out of the check; the others must not be squeezed below their preferred
            // size.
            if (c.width >= button->sizeHint().width()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << c.width;
            }
        }
        EXPECT_EQ(static_cast<int>(tops.size()), c.rows) << c.width;
    }
}
