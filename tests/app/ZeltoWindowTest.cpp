/*
 * Exercises the register window as a whole on a local business: its failure alert, sections,
 * toolbar, sheets and quick numbers. The tests act on named widgets or on the window's own methods
 * and then read the store, because a refused action has to leave its state as it was. Calls made
 * by the window itself report through one shared alert, while sheets with their own error text
 * keep the refusal inside. The window holds at most one sheet, told apart by an identity string.
 * Loops that open several windows reset the current one before the next is opened.
 */
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashView.h"
#include "local/ZeltoCatalogView.h"
#include "local/ZeltoCustomerDetail.h"
#include "local/ZeltoCustomersView.h"
#include "local/ZeltoOrderInspector.h"
#include "local/ZeltoPickerSheet.h"
#include "local/ZeltoProductSheet.h"
#include "local/ZeltoSalesView.h"
#include "local/inventory/ZeltoInventoryView.h"
#include "support/ScopedTimeZone.h"
#include "ui/ZeltoPOSSidebar.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using SheetKind = ZeltoSheet::Kind;

// Collects the text of labels at any depth, hidden ones included, so finding a text here says that
// a label carries it and not that it can be seen.
QStringList labelTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ZeltoWindowTest : public WindowFixture {};

// ---------------------------------------------------------------------------
// The one alert for the window's own store calls.

TEST_F(ZeltoWindowTest, ARefusedAddShowsTheOneAlertAndChangesNothing)
{
    openDemoWindow(business());
    addFromCatalog(QStringLiteral("Pan dulce"));
    ASSERT_EQ(failureAlert(), nullptr);
    ASSERT_EQ(store->state().order.lines.front().quantity, 1);
    // A full copy of the state, so the comparison after the refusal covers the whole register and
    // not just the order.
    const ZeltoDemoState before = store->state();

    // Another instance of the program changed the register meanwhile.
    changeBehindTheWindowsBack();
    // The same add is tried on the store directly to learn its refusal text. The window's alert
    // must then repeat it word for word, and the test need not spell it out.
    const QString refusal = LocalTest::failureOf([&] { store->add(QStringLiteral("pan"), 1); });
    ASSERT_NE(refusal, LocalTest::kNoFailure);
    addFromCatalog(QStringLiteral("Pan dulce"));
    QMessageBox* alert = failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Revisa la operación"));
    EXPECT_EQ(alert->informativeText(), refusal);
    EXPECT_EQ(window->failure(), refusal);
    EXPECT_EQ(store->state(), before);

    // A second failure while it is up shows in the same alert.
    window->perform([] { throw ZeltoError::invalid(QStringLiteral("Agrega un producto antes de pausar la orden.")); });
    // The second failure replaces the text in the box that is up. Looking for all boxes of that
    // name and finding one shows that they do not pile up.
    EXPECT_EQ(window->findChildren<QMessageBox*>(QStringLiteral("zelto-local-failure")).size(), 1);
    EXPECT_EQ(failureAlert()->informativeText(), QStringLiteral("Agrega un producto antes de pausar la orden."));

    // While it is up no quick-number bar opens; "Aceptar" clears it.
    window->requestQuickNumber();
    EXPECT_FALSE(window->sheet().has_value());
    QAbstractButton* accept = alert->findChild<QAbstractButton*>(QStringLiteral("zelto-local-failure-accept"));
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text(), QStringLiteral("Aceptar"));
    accept->click();
    drainEvents();
    EXPECT_FALSE(window->failure().has_value());
    EXPECT_EQ(failureAlert(), nullptr);
    // The same request that was ignored a moment ago now opens the bar, so it was the alert that
    // held it back and not something else in the setup.
    window->requestQuickNumber();
    EXPECT_TRUE(window->sheet().has_value());
}

TEST_F(ZeltoWindowTest, EscapeDismissesTheAlertAndItsFailure)
{
    openDemoWindow(business());
    // perform runs the given call and turns a thrown error into the window's failure, which makes
    // it a short way to raise the alert without a real store refusal.
    window->perform([] { throw ZeltoError::invalid(QStringLiteral("Agrega un producto antes de pausar la orden.")); });
    ASSERT_NE(failureAlert(), nullptr);
    QTest::keyClick(failureAlert(), Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(window->failure().has_value());
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowTest, TheOrderPanelsOwnCallsReportThroughTheAlert)
{
    openDemoWindow(business());
    store->add(QStringLiteral("cafe"), 1);
    // The product is added before the other instance writes, so the order has a line to put on
    // hold and the refusal comes from the change, not from an empty order.
    changeBehindTheWindowsBack();
    click("zelto-local-pause-order");
    ASSERT_NE(failureAlert(), nullptr);
    EXPECT_TRUE(failureAlert()->informativeText().startsWith(QStringLiteral("La caja cambió en otra instancia")));
    // Holding moves the order out of its place and starts another, so both sides are checked:
    // nothing arrived among the held orders and the line is still in the current one.
    EXPECT_TRUE(store->state().heldOrders.empty());
    EXPECT_EQ(store->state().order.lines.size(), 1u);
}

TEST_F(ZeltoWindowTest, ClearingTheOrderAsksFirstAndOnlyTheDestructiveButtonClears)
{
    openDemoWindow(business());
    store->add(QStringLiteral("cafe"), 2);
    // Clearing starts a new order with a new id, while cancelling must keep the old one. The id
    // therefore tells the two outcomes apart even where the line count alone would not.
    const QUuid order = store->state().order.id;

    click("order-clear");
    ASSERT_TRUE(window->showClearConfirmation());
    auto* confirmation = named<QMessageBox>("zelto-local-clear-confirmation");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("¿Vaciar la orden?"));
    // Nothing else opens over it.
    window->requestQuickNumber();
    EXPECT_FALSE(window->sheet().has_value());

    confirmation->findChild<QAbstractButton*>(QStringLiteral("zelto-local-clear-cancel"))->click();
    drainEvents();
    EXPECT_FALSE(window->showClearConfirmation());
    EXPECT_EQ(store->state().order.id, order);
    EXPECT_EQ(store->state().order.lines.size(), 1u);

    click("order-clear");
    // Looked up afresh, since the first question was closed and its pointer must not be used
    // again.
    auto* again = named<QMessageBox>("zelto-local-clear-confirmation");
    QAbstractButton* clear = again->findChild<QAbstractButton*>(QStringLiteral("zelto-local-clear-order"));
    EXPECT_EQ(clear->text(), QStringLiteral("Vaciar orden"));
    clear->click();
    drainEvents();
    EXPECT_FALSE(window->showClearConfirmation());
    EXPECT_NE(store->state().order.id, order);
    EXPECT_TRUE(store->state().order.lines.empty());
}

// ---------------------------------------------------------------------------
// Sections.

TEST_F(ZeltoWindowTest, OtherSectionsLeaveTheSellingAreaAliveButOutOfReach)
{
    openDemoWindow(business());
    EXPECT_EQ(window->selection(), ZeltoSection::register_);
    QWidget* selling = named("zelto-local-selling");
    auto* search = named<QLineEdit>("catalog-search");
    auto* badge = named<QAbstractButton>("zelto-local-shift");
    ASSERT_TRUE(selling && search && badge);
    EXPECT_TRUE(selling->isVisible());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("Turno abierto"));
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Abrir Caja"));
    // The typed text stays in the field while other sections are shown. Finding the same field
    // with the same text later proves that the selling area was hidden and not rebuilt.
    QTest::keyClicks(search, QStringLiteral("Pan"));

    click("zelto-pos-sales");
    EXPECT_EQ(window->section(), ZeltoSection::sales);
    auto* sales = window->findChild<ZeltoSalesView*>();
    ASSERT_NE(sales, nullptr);
    EXPECT_TRUE(sales->isVisible());
    EXPECT_FALSE(selling->isVisible());
    // Being hidden is not enough: the area is disabled too, so that its controls cannot be reached
    // while another section is in front.
    EXPECT_FALSE(selling->isEnabled());
    EXPECT_FALSE(badge->isVisible());

    // The same section again keeps its pane; leaving and coming back builds
    // it afresh.
    click("zelto-pos-sales");
    // Comparing pointers shows that the pane was kept. After the return to selling no sales view
    // is found at all, so panes other than the selling area do not outlive their section.
    EXPECT_EQ(window->findChild<ZeltoSalesView*>(), sales);
    click("zelto-pos-register");
    EXPECT_TRUE(selling->isVisible());
    EXPECT_TRUE(selling->isEnabled());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(named<QLineEdit>("catalog-search"), search);
    EXPECT_EQ(search->text(), QStringLiteral("Pan"));
    EXPECT_EQ(window->findChild<ZeltoSalesView*>(), nullptr);

    // No selection counts as the selling section.
    window->setSelection(std::nullopt);
    drainEvents();
    EXPECT_EQ(window->section(), ZeltoSection::register_);
    EXPECT_TRUE(selling->isVisible());
    EXPECT_TRUE(badge->isVisible());

    // The badge and the order panel's "Abrir turno" lead to the cash section.
    badge->click();
    drainEvents();
    EXPECT_EQ(window->section(), ZeltoSection::cash);
    EXPECT_NE(window->findChild<ZeltoCashView*>(), nullptr);
}

TEST_F(ZeltoWindowTest, EachSectionShowsItsPaneOrItsMarkedSlot)
{
    struct Case {
        const char* row;
        ZeltoSection section;
        // Tells from the window whether the section's content is there: by its view type where the
        // type is included here, or by object name for the support pane.
        std::function<bool(const ZeltoWindow&)> shows;
    };
    const auto shows = [](const char* name) {
        // The inner function keeps a copy of the name pointer, which stays valid because the names
        // passed in are string literals.
        return [name](const ZeltoWindow& w) { return w.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr; };
    };
    const Case cases[] = {
        {"zelto-pos-sales", ZeltoSection::sales,
         [](const ZeltoWindow& w) { return w.findChild<ZeltoSalesView*>() != nullptr; }},
        {"zelto-pos-cash", ZeltoSection::cash,
         [](const ZeltoWindow& w) { return w.findChild<ZeltoCashView*>() != nullptr; }},
        {"zelto-pos-inventory", ZeltoSection::inventory,
         [](const ZeltoWindow& w) { return w.findChild<ZeltoInventoryView*>() != nullptr; }},
        {"zelto-pos-customers", ZeltoSection::customers,
         [](const ZeltoWindow& w) { return w.findChild<ZeltoCustomersView*>() != nullptr; }},
        {"zelto-pos-support", ZeltoSection::support, shows("zelto-connected-support")},
    };
    openDemoWindow(business());
    // The rows are clicked one after another without returning to selling, so each step also
    // covers the change from the pane before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        click(c.row);
        EXPECT_EQ(window->section(), c.section);
        EXPECT_TRUE(c.shows(*window));
        EXPECT_TRUE(named<QAbstractButton>(c.row)->isChecked());
        EXPECT_FALSE(named<QAbstractButton>("zelto-pos-register")->isChecked());
    }
    int settingsOpened = 0;
    // The settings row calls back instead of changing the section. One click must lead to exactly
    // one call.
    window->setOpenSettings([&] { ++settingsOpened; });
    click("zelto-pos-settings");
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(ZeltoWindowTest, WhileShownTheWindowLendsItsStoreToTheSettingsAndTakesTheirSectionRequests)
{
    using Destination = ZeltoSettingsNavigation::Destination;
    openDemoWindow(business());
    // A local object that the window will point to. The window belongs to the fixture and would
    // outlive it, so the reset at the end of the test also has to come before this goes out of
    // scope.
    ZeltoSettingsNavigation navigation;
    // A request sent before the window joined is taken when it does.
    navigation.open(Destination::to(ZeltoSection::cash));
    window->setSettingsNavigation(&navigation);
    EXPECT_EQ(navigation.localRegisterObject(), store.get());
    EXPECT_EQ(window->section(), ZeltoSection::cash);
    // An empty request means the window has taken it. One that stays set is still waiting for
    // somebody else.
    EXPECT_FALSE(navigation.request());

    // The free local options are not this window's to show.
    navigation.open(Destination::localOptions());
    EXPECT_TRUE(navigation.request());
    EXPECT_EQ(window->section(), ZeltoSection::cash);
    // Replaces the request that was left waiting, and is taken at once since the window is shown.
    navigation.open(Destination::to(ZeltoSection::inventory));
    EXPECT_EQ(window->section(), ZeltoSection::inventory);
    EXPECT_FALSE(navigation.request());

    // While hidden, the window withdraws its store and takes no requests. The one for customers
    // waits in the navigation and is carried out when the window is shown again.
    window->hide();
    EXPECT_EQ(navigation.localRegisterObject(), nullptr);
    navigation.open(Destination::to(ZeltoSection::customers));
    EXPECT_EQ(window->section(), ZeltoSection::inventory);
    window->show();
    drainEvents();
    EXPECT_EQ(navigation.localRegisterObject(), store.get());
    EXPECT_EQ(window->section(), ZeltoSection::customers);
    window.reset();
    EXPECT_EQ(navigation.localRegisterObject(), nullptr);
}

TEST_F(ZeltoWindowTest, TheShiftBadgeFollowsTheStore)
{
    ZeltoDemoState state = business();
    state.activeShift.reset();
    openDemoWindow(state);
    auto* badge = named<QAbstractButton>("zelto-local-shift");
    EXPECT_EQ(badge->text(), QStringLiteral("Sin turno abierto"));
    store->openShift(20'000);
    // Read without draining events, so the badge has to change within the store's own notice of
    // the opened shift.
    EXPECT_EQ(badge->text(), QStringLiteral("Turno abierto"));
}

TEST_F(ZeltoWindowTest, UsingACustomerSetsItOnTheOrderAndReturnsToSelling)
{
    openDemoWindow(business());
    // Shared by the refused and the accepted round. An ASSERT in here ends just this function and
    // not the test, so the checks after each call still run.
    const auto useRosa = [this] {
        click("zelto-pos-customers");
        auto* table = named<QTableWidget>("zelto-customers-table");
        ASSERT_EQ(table->item(1, 0)->text(), QStringLiteral("Rosa Almaraz"));
        // The signal is sent directly in place of a mouse click, so the test does not depend on
        // where the row lies on screen. Row 1 is checked to be Rosa Almaraz first.
        Q_EMIT table->cellClicked(1, 0);
        drainEvents();
        QDialog* dossier = named<QDialog>("zelto-local-customer-dossier");
        ASSERT_NE(dossier, nullptr);
        buttonLabelled(*dossier, QStringLiteral("Usar en la orden"))->click();
        drainEvents();
    };

    // Refused: the section stays and the alert tells why.
    changeBehindTheWindowsBack();
    useRosa();
    EXPECT_EQ(window->section(), ZeltoSection::customers);
    ASSERT_NE(failureAlert(), nullptr);
    // The refused customer must not stay on the order: it still has the general one, even though
    // the cashier remains in the customers section.
    EXPECT_EQ(store->state().order.customer, ZeltoCustomer::general());
    failureAlert()->findChild<QAbstractButton*>(QStringLiteral("zelto-local-failure-accept"))->click();
    drainEvents();

    // Accepted: back at the order with the customer on it.
    click("zelto-pos-register");
    // The store in use will go on refusing, because its revision is behind the file. The window
    // goes first, then a new register is loaded from the same repository, and a new window is
    // opened on that.
    window.reset();
    store = std::shared_ptr<ZeltoDemoRegister>(
        new ZeltoDemoRegister(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{}, clock));
    openWindow(store);
    useRosa();
    EXPECT_EQ(window->section(), ZeltoSection::register_);
    EXPECT_EQ(store->state().order.customer.id, QStringLiteral("customer-rosa"));
    EXPECT_EQ(failureAlert(), nullptr);
}

// ---------------------------------------------------------------------------
// Toolbar and workspace popover.

TEST_F(ZeltoWindowTest, TheOperatorMenuCarriesTheWindowsEntries)
{
    // The expected entries leave out the role picker and its divider, which the loop cuts off, and
    // name the rest in menu order.
    struct Case {
        const char* name;
        bool offersConnected;
        ZeltoSection section;
        QStringList windowEntries;
    };
    // The entry for the connected account appears when the window was opened with it on offer.
    // Hiding the order, with its divider, belongs to the selling section alone in these cases.
    const QString demo = QStringLiteral("Abrir Zelto Ondravel · Gratis");
    const QString connected = QStringLiteral("Abrir Cuenta conectada");
    const QString hide = QStringLiteral("Ocultar orden");
    const QString rule = QStringLiteral("—");
    const Case cases[] = {
        {"selling, no connected account", false, ZeltoSection::register_, {demo, rule, hide}},
        {"selling, connected account offered", true, ZeltoSection::register_, {demo, connected, rule, hide}},
        {"sales, no connected account", false, ZeltoSection::sales, {demo}},
        {"cash, connected account offered", true, ZeltoSection::cash, {demo, connected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openDemoWindow(business(), c.offersConnected);
        window->setSelection(c.section);
        const QStringList entries = operatorEntries();
        // The demonstration's role picker and its divider come first.
        ASSERT_GE(entries.size(), 2);
        // Drops the first two entries. For sales without a connected account, what remains is the
        // single entry that opens the free mode.
        EXPECT_EQ(entries.mid(2), c.windowEntries);
        // Closes this case's window before the next one is opened, since the fixture holds one
        // window at a time.
        window.reset();
    }
}

TEST_F(ZeltoWindowTest, TheOperatorMenuSwitchesModesAndTogglesTheOrder)
{
    openDemoWindow(business());
    auto* inspector = window->findChild<ZeltoOrderInspector*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isVisible());

    // The entry is found by its text, and the text follows the state: once the order is hidden,
    // the same place in the menu reads "Mostrar orden".
    operatorEntry(QStringLiteral("Ocultar orden"))->trigger();
    drainEvents();
    EXPECT_FALSE(window->showOrder());
    EXPECT_FALSE(inspector->isVisible());
    operatorEntry(QStringLiteral("Mostrar orden"))->trigger();
    drainEvents();
    EXPECT_TRUE(inspector->isVisible());

    operatorEntry(QStringLiteral("Abrir Zelto Ondravel · Gratis"))->trigger();
    operatorEntry(QStringLiteral("Abrir Cuenta conectada"))->trigger();
    // The fixture counts the two callbacks separately, so a swapped connection would show as 2 and
    // 0 or the like and not pass unseen.
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(connects, 1);
}

TEST_F(ZeltoWindowTest, TheRegisterSellsInTheSharedLayoutWhoseColoursTintTheSidebarOnlyWhileSelling)
{
    openDemoWindow(business());
    auto* layout = window->findChild<ZeltoSellingLayout*>();
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->catalogSurface()->isAncestorOf(window->findChild<ZeltoCatalogView*>()));
    EXPECT_TRUE(layout->orderSurface()->isAncestorOf(window->findChild<ZeltoOrderInspector*>()));
    EXPECT_TRUE(layout->showsOrder());
    operatorEntry(QStringLiteral("Ocultar orden"))->trigger();
    drainEvents();
    EXPECT_FALSE(layout->showsOrder());
    // With the order column hidden there is no divider between two columns, so nothing is left to
    // cover.
    EXPECT_FALSE(layout->dividerCover().has_value());
    operatorEntry(QStringLiteral("Mostrar orden"))->trigger();
    drainEvents();
    EXPECT_TRUE(layout->showsOrder());

    // What the catalog publishes reaches the order column and the sidebar,
    // and leaves the sidebar while another section is shown.
    auto* sidebar = window->findChild<ZeltoPOSSidebar*>();
    // One colour is enough to tell a published set from an empty one. Sending the layout's signal
    // by hand replaces whatever the catalog would draw.
    const ZeltoCatalogReflectionColors red{{1, 0, 0}};
    Q_EMIT layout->catalogReflectionsChanged(red);
    EXPECT_EQ(window->catalogReflections(), red);
    EXPECT_EQ(layout->orderSurface()->catalogReflections(), red);
    EXPECT_EQ(sidebar->catalogReflections(), red);
    click("zelto-pos-sales");
    // Just the sidebar loses the colours. The window and the order column keep them, which is why
    // the sidebar has them again on return without the signal being sent a second time.
    EXPECT_TRUE(sidebar->catalogReflections().isEmpty());
    EXPECT_EQ(layout->orderSurface()->catalogReflections(), red);
    click("zelto-pos-register");
    EXPECT_EQ(sidebar->catalogReflections(), red);
    // The catalog's own surface is left out of the distribution: the colours come from it and are
    // meant for its neighbours.
    EXPECT_TRUE(layout->catalogSurface()->catalogReflections().isEmpty());
}

TEST_F(ZeltoWindowTest, ChoosingARoleGoesThroughTheStoreAndItsAlert)
{
    openDemoWindow(business());
    // Called for its effect and not for the list it returns: the role menu is looked up right
    // after it, once the operator menu has been read.
    operatorEntries();
    auto* roles = window->findChild<QMenu*>(QStringLiteral("zelto-demo-operator-role"));
    ASSERT_NE(roles, nullptr);
    for (QAction* entry : roles->actions())
        if (entry->text() == QStringLiteral("Personal"))
            entry->trigger();
    drainEvents();
    // Both are read, because the role lives in the store and the window has to follow it in its
    // title.
    EXPECT_EQ(store->demoOperatorRole(), ZeltoDemoOperatorRole::staff);
    EXPECT_EQ(window->roleTitle(), QStringLiteral("Personal"));
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowTest, TheWorkspacePopoverNamesOperatorModeBranchAndRegister)
{
    // Fixes the zone that the clock's tooltip names below, so the result does not depend on the
    // machine running the test.
    const ScopedTimeZone zone("America/Tijuana");
    struct Case {
        const char* name;
        bool freeLocal;
        // The start of the workspace button's text and not all of it; the loop compares with
        // startsWith.
        QString button;
        QStringList shown;
        bool gratis;
    };
    const Case cases[] = {
        {"demonstration", false, QStringLiteral("Centro · Caja 01"),
         {QStringLiteral("Administrador"), QStringLiteral("Demostración"), QStringLiteral("Centro"),
          QStringLiteral("Caja 01")},
         false},
        {"free local business", true, QStringLiteral("Papelería Robles · Caja 01"),
         {QStringLiteral("Lucía Robles"), QStringLiteral("Propietario"), QStringLiteral("Zelto Ondravel"),
          QStringLiteral("Papelería Robles"), QStringLiteral("Caja 01")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.freeLocal)
            openWindow(std::shared_ptr<ZeltoDemoRegister>(openFree(business(true))));
        else
            openDemoWindow(business());
        auto* button = named<QAbstractButton>("zelto-local-workspace");
        EXPECT_TRUE(button->text().startsWith(c.button)) << button->text().toStdString();
        EXPECT_EQ(button->toolTip(), QStringLiteral("Espacio de trabajo"));
        EXPECT_EQ(named<QLabel>("zelto-local-mode")->text(), c.freeLocal ? QStringLiteral("Zelto Ondravel")
                                                                          : QStringLiteral("Demostración"));
        // No company names a zone here: the clock keeps this computer's time.
        EXPECT_EQ(named<QLabel>("zelto-connected-clock")->toolTip(), QStringLiteral("Hora local · America/Tijuana"));

        button->click();
        drainEvents();
        ASSERT_TRUE(window->showWorkspace());
        auto* popover = named<QFrame>("zelto-local-workspace-popover");
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->isVisible());
        const QStringList texts = labelTexts(*popover);
        for (const QString& text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        // The operator's name is taken from the store, which ties the popover to the live value on
        // top of the fixed texts in the table.
        EXPECT_TRUE(texts.contains(store->cashOperatorName()));
        // Checked in both directions: the word has to be there for the free local business and
        // must be absent for the demonstration.
        EXPECT_EQ(texts.contains(QStringLiteral("Gratis")), c.gratis);

        // Closed from outside, the popover's state goes with it.
        popover->hide();
        drainEvents();
        EXPECT_FALSE(window->showWorkspace());
        window.reset();
    }
}

// ---------------------------------------------------------------------------
// Sheets.

TEST_F(ZeltoWindowTest, EverySheetHasItsIdentity)
{
    // Only the product's id ends up in a line's identity, and only the sale's id in a receipt's;
    // the other values merely fill the structures.
    ZeltoOrderLine line;
    line.product = LocalTest::product("cafe", "Café", 4'900, 10);
    line.quantity = 1;
    ZeltoSale sale;
    sale.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    struct Case {
        ZeltoSheet sheet;
        const char* id;
    };
    // Identities name the content where it matters: two payment methods or two sales are different
    // sheets. The quick-number bar has a fixed one, whatever order it was opened for, as the
    // random id in the first row shows.
    const Case cases[] = {
        {ZeltoSheet::quickNumber(QUuid::createUuid()), "quick-number"},
        {ZeltoSheet::editLine(line), "line.cafe"},
        {ZeltoSheet::checkout(ZeltoPayment::Method::cash), "checkout.cash"},
        {ZeltoSheet::checkout(ZeltoPayment::Method::card), "checkout.card"},
        {ZeltoSheet::checkout(ZeltoPayment::Method::transfer), "checkout.transfer"},
        {ZeltoSheet::checkout(ZeltoPayment::Method::mixed), "checkout.mixed"},
        {ZeltoSheet::receipt(sale), "receipt.0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {ZeltoSheet::of(SheetKind::product), "product"},
        {ZeltoSheet::of(SheetKind::order), "order"},
        {ZeltoSheet::of(SheetKind::discountApproval), "discount-approval"},
        {ZeltoSheet::of(SheetKind::customer), "customer"},
        {ZeltoSheet::of(SheetKind::newCustomer), "new-customer"},
        {ZeltoSheet::of(SheetKind::held), "held"},
        {ZeltoSheet::of(SheetKind::quotes), "quotes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sheet.id(), QString::fromLatin1(c.id));
}

TEST_F(ZeltoWindowTest, ASheetOfAnotherIdentityReplacesTheOneOnScreen)
{
    ZeltoDemoState state = business();
    // The number takes effect when an order is started, so startOrder must follow. The order on
    // screen is then #12, the first sale takes that number and the second takes #13.
    state.nextOrderNumber = 12;
    state.startOrder(clock);
    openDemoWindow(state);
    const ZeltoSale first = sell(QStringLiteral("cafe"));
    const ZeltoSale second = sell(QStringLiteral("pan"));

    window->setSheet(ZeltoSheet::receipt(first));
    // A QPointer turns null when the dialog is deleted, so the test can check that a replaced
    // sheet is really gone and not just hidden.
    QPointer<QDialog> shown = window->presentedSheet();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->property("zeltoSheetID").toString(), ZeltoSheet::receipt(first).id());

    // The same identity keeps the sheet on screen.
    window->setSheet(ZeltoSheet::receipt(first));
    // Asking for the identity already on screen must not rebuild the dialog, or a repeated request
    // would throw away what has been entered in it.
    EXPECT_EQ(window->presentedSheet(), shown.data());

    // A scanned folio of the other sale replaces it.
    EXPECT_TRUE(window->openScannedOrder(QStringLiteral("#00013")));
    drainEvents();
    EXPECT_FALSE(shown);
    ASSERT_NE(window->presentedSheet(), nullptr);
    EXPECT_EQ(window->sheet(), ZeltoSheet::receipt(second));

    // Closing itself leaves no sheet; nothing closes the one on screen.
    QPointer<QDialog> receipt = window->presentedSheet();
    // The dialog closes itself here and the window has to clear its own sheet value in answer.
    // Further down it goes the other way: the value is cleared and the dialog has to go.
    receipt->reject();
    drainEvents();
    EXPECT_FALSE(window->sheet().has_value());
    EXPECT_EQ(window->presentedSheet(), nullptr);
    window->setSheet(ZeltoSheet::of(SheetKind::order));
    shown = window->presentedSheet();
    window->setSheet(std::nullopt);
    drainEvents();
    EXPECT_FALSE(shown);
}

TEST_F(ZeltoWindowTest, ScannedFoliosOpenTheReceiptOfThatSale)
{
    struct Case {
        const char* text;
        bool opens;
    };
    // Spaces around the text, one leading # and leading zeros are accepted, so "  12 \n" finds
    // #12. A second #, a letter or a missing number is refused, and so is a number no sale has,
    // such as 99.
    const Case cases[] = {
        {"#00012", true}, {"00012", true}, {"  12 \n", true}, {"#0", false},
        {"12a", false},   {"#", false},    {"99", false},     {"##12", false},
    };
    ZeltoDemoState state = business();
    state.nextOrderNumber = 12;
    state.startOrder(clock);
    openDemoWindow(state);
    const ZeltoSale twelve = sell(QStringLiteral("cafe"));
    // The current order #13 and a held order are no receipts.
    store->add(QStringLiteral("pan"), 1);
    // Holding #13 starts order #14. Both numbers exist at the end of the test, yet neither opens
    // anything, because only sales have a receipt.
    store->holdOrder();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool opened = window->openScannedOrder(QString::fromUtf8(c.text));
        EXPECT_EQ(opened, c.opens);
        if (c.opens)
            EXPECT_EQ(window->sheet(), ZeltoSheet::receipt(twelve));
        else
            EXPECT_FALSE(window->sheet().has_value());
        // Cleared after each text, so a sheet left by an accepted case cannot be mistaken for the
        // result of the next one.
        window->setSheet(std::nullopt);
    }
    EXPECT_FALSE(window->openScannedOrder(QStringLiteral("13")));
    EXPECT_FALSE(window->openScannedOrder(QStringLiteral("14")));
}

TEST_F(ZeltoWindowTest, TheCustomerPickerGivesWayToTheNewCustomerEditor)
{
    openDemoWindow(business());
    click("zelto-local-sale-customer");
    ASSERT_EQ(window->sheet(), ZeltoSheet::of(SheetKind::customer));
    auto* picker = qobject_cast<ZeltoPickerSheet*>(window->presentedSheet());
    ASSERT_NE(picker, nullptr);
    QStringList rows;
    const auto* list = picker->findChild<QTreeWidget*>(QStringLiteral("picker-list"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Público general"), QStringLiteral("Rosa Almaraz")}));

    QPointer<QDialog> pickerSheet = picker;
    // The picker and the editor are two sheets with different identities, so the first is
    // destroyed when the second is asked for; the QPointer above shows it.
    picker->findChild<QAbstractButton*>(QStringLiteral("picker-create"))->click();
    drainEvents();
    EXPECT_FALSE(pickerSheet);
    EXPECT_EQ(window->sheet(), ZeltoSheet::of(SheetKind::newCustomer));
    QDialog* editor = window->presentedSheet();
    ASSERT_NE(editor, nullptr);

    // Invalid input stays in the editor with the validation's message.
    editor->findChild<QAbstractButton*>(QStringLiteral("zelto-save-customer"))->click();
    drainEvents();
    EXPECT_EQ(window->presentedSheet(), editor);
    EXPECT_EQ(store->state().customers.size(), 2u);

    // The name field is taken as the first line edit in the editor. value(0) gives null for an
    // empty list, where an index would be out of range.
    QLineEdit* name = editor->findChildren<QLineEdit*>().value(0);
    ASSERT_NE(name, nullptr);
    // The spaces around the name are typed on purpose: the stored customer has to be plain "Ana
    // Torres".
    QTest::keyClicks(name, QStringLiteral("  Ana Torres  "));
    editor->findChild<QAbstractButton*>(QStringLiteral("zelto-save-customer"))->click();
    drainEvents();
    ASSERT_EQ(store->state().customers.size(), 3u);
    EXPECT_EQ(store->state().customers.back().name, QStringLiteral("Ana Torres"));
    EXPECT_FALSE(window->sheet().has_value());
    // A customer created from the order's own picker is chosen for it.
    EXPECT_EQ(store->state().order.customer, store->state().customers.back());
    EXPECT_EQ(named<QWidget>("zelto-local-sale-customer")->toolTip(), QStringLiteral("Ana Torres"));
}

TEST_F(ZeltoWindowTest, TheHeldPickerRestoresAndShowsRefusalsInside)
{
    openDemoWindow(business());
    store->add(QStringLiteral("cafe"), 2);
    store->holdOrder();
    // A copy taken before the next add. The picker's row is compared with its folio and with 9'800
    // cents, which is two cafés at 4'900.
    const ZeltoOrder held = store->state().heldOrders.front();
    store->add(QStringLiteral("pan"), 1);
    const QUuid current = store->state().order.id;

    window->setSheet(ZeltoSheet::of(SheetKind::held));
    auto* picker = qobject_cast<ZeltoPickerSheet*>(window->presentedSheet());
    ASSERT_NE(picker, nullptr);
    auto* list = picker->findChild<QTreeWidget*>(QStringLiteral("picker-list"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), held.folio());
    EXPECT_EQ(list->topLevelItem(0)->text(1), ZeltoMoney::formatted(9'800));
    list->setCurrentItem(list->topLevelItem(0));

    // Refused while another instance changed the register: the sheet stays.
    changeBehindTheWindowsBack();
    // The row was selected before the other instance wrote, so the picker still offers it and the
    // refusal comes from the store at the moment of confirming.
    picker->findChild<QAbstractButton*>(QStringLiteral("picker-confirm"))->click();
    drainEvents();
    EXPECT_EQ(window->presentedSheet(), picker);
    EXPECT_TRUE(picker->error().has_value());
    EXPECT_EQ(store->state().order.id, current);
    // The picker shows the error itself. The window's alert must stay away, or the cashier would
    // be told twice.
    EXPECT_EQ(failureAlert(), nullptr);
}

TEST_F(ZeltoWindowTest, RestoringAHeldOrderKeepsTheCurrentOneAtTheFront)
{
    openDemoWindow(business());
    store->add(QStringLiteral("cafe"), 2);
    store->holdOrder();
    const ZeltoOrder held = store->state().heldOrders.front();
    store->add(QStringLiteral("pan"), 1);
    const QUuid current = store->state().order.id;

    click("order-held-orders");
    auto* picker = qobject_cast<ZeltoPickerSheet*>(window->presentedSheet());
    ASSERT_NE(picker, nullptr);
    auto* list = picker->findChild<QTreeWidget*>(QStringLiteral("picker-list"));
    list->setCurrentItem(list->topLevelItem(0));
    picker->findChild<QAbstractButton*>(QStringLiteral("picker-confirm"))->click();
    drainEvents();
    // The two orders change places: the held one becomes current, and the one being built goes on
    // hold with its line, so the count of held orders stays at one.
    EXPECT_EQ(store->state().order.id, held.id);
    ASSERT_EQ(store->state().heldOrders.size(), 1u);
    EXPECT_EQ(store->state().heldOrders.front().id, current);
    EXPECT_FALSE(window->sheet().has_value());
}

TEST_F(ZeltoWindowTest, SavingALineAtItsOwnPriceDropsTheOverride)
{
    struct Case {
        const char* name;
        QString price;
        std::optional<int64_t> override;
    };
    const Case cases[] = {
        {"another price becomes the override", QStringLiteral("45.50"), 4'550},
        {"the price it was added at is none", QStringLiteral("49.00"), std::nullopt},
    };
    openDemoWindow(business());
    store->add(QStringLiteral("cafe"), 1);
    // Starts the line with an override of 4'000, so each case has something to change: the first
    // replaces it with 4'550, and the second has to remove that again because 49.00 is the price
    // the café was added at.
    store->editLine(QStringLiteral("cafe"), 1, 4'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setSheet(ZeltoSheet::editLine(store->state().order.lines.front()));
        auto* sheet = qobject_cast<ZeltoProductSheet*>(window->presentedSheet());
        ASSERT_NE(sheet, nullptr);
        auto* price = sheet->findChild<QLineEdit*>(QStringLiteral("product-sheet-price"));
        // The field opens with the line's present price, and typed keys would be added to it.
        price->clear();
        QTest::keyClicks(price, c.price);
        sheet->findChild<QSpinBox*>(QStringLiteral("product-sheet-quantity"))->setValue(3);
        sheet->findChild<QAbstractButton*>(QStringLiteral("product-sheet-save"))->click();
        drainEvents();
        const ZeltoOrderLine& line = store->state().order.lines.front();
        EXPECT_EQ(line.quantity, 3);
        // Compares optionals, so a line saved at its own price must have no override at all. A
        // stored 4'900 would fail, although it charges the same amount.
        EXPECT_EQ(line.priceOverrideCents, c.override);
        EXPECT_FALSE(window->sheet().has_value());
    }
}

TEST_F(ZeltoWindowTest, AQuickProductIsAddedThroughTheStore)
{
    openDemoWindow(business());
    click("zelto-local-quick-product");
    auto* sheet = qobject_cast<ZeltoProductSheet*>(window->presentedSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->sheet(), ZeltoSheet::of(SheetKind::product));

    // The store's refusal stays in the sheet.
    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("product-sheet-price")), QStringLiteral("12"));
    sheet->findChild<QAbstractButton*>(QStringLiteral("product-sheet-save"))->click();
    drainEvents();
    EXPECT_EQ(sheet->error(), QStringLiteral("Escribe el nombre del producto."));
    EXPECT_EQ(window->presentedSheet(), sheet);

    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("product-sheet-name")), QStringLiteral(" Envoltura "));
    sheet->findChild<QAbstractButton*>(QStringLiteral("product-sheet-save"))->click();
    drainEvents();
    ASSERT_EQ(store->state().order.lines.size(), 1u);
    EXPECT_EQ(store->state().order.lines.front().product.name, QStringLiteral("Envoltura"));
    EXPECT_EQ(store->state().order.lines.front().product.priceCents, 1'200);
    EXPECT_FALSE(window->sheet().has_value());
}

// ---------------------------------------------------------------------------
// Quick numbers.

TEST_F(ZeltoWindowTest, TheQuickNumberBarOpensOnlyInTheSellingSectionWithNothingElseUp)
{
    openDemoWindow(business());
    window->setSelection(ZeltoSection::sales);
    window->requestQuickNumber();
    EXPECT_FALSE(window->sheet().has_value());

    window->setSelection(ZeltoSection::register_);
    window->setSheet(ZeltoSheet::of(SheetKind::order));
    window->requestQuickNumber();
    // The request is ignored, and the order sheet stays where it is; it is neither closed nor
    // replaced.
    EXPECT_EQ(window->sheet(), ZeltoSheet::of(SheetKind::order));
    window->setSheet(std::nullopt);

    click("zelto-quick-number-open");
    // The sheet carries the id of the order it was opened for, which is what later lets an add be
    // refused once the order has changed.
    EXPECT_EQ(window->sheet(), ZeltoSheet::quickNumber(store->state().order.id));
    ASSERT_NE(window->presentedSheet(), nullptr);
    EXPECT_EQ(window->presentedSheet()->objectName(), QStringLiteral("zelto-quick-number-bar"));
}

TEST_F(ZeltoWindowTest, AResolvedNumberAddsOnlyToTheOrderItWasAskedFor)
{
    ZeltoDemoState state = business();
    state.catalog.push_back(LocalTest::product("gone-soon", "Tarjeta", 1'000, 3));
    openDemoWindow(state);
    std::vector<std::optional<QString>> scopes;
    window->setQuickNumberLookup([&](int64_t number, const std::optional<QString>& installation) -> QString {
        // Recorded before the number is looked at, so numbers that end in an error count as well.
        // The size of the list then tells whether the lookup was called at all.
        scopes.push_back(installation);
        if (number == 7)
            return QStringLiteral("cafe");
        if (number == 8)
            return QStringLiteral("no-longer-here");
        throw ZeltoError::invalid(QStringLiteral("El número ") + QString::number(number) +
                                  QStringLiteral(" no está asignado en este inventario."));
    });
    const QUuid order = store->state().order.id;

    // The catalog price, then the order's own price once the line has one.
    ZeltoQuickNumberItem item = window->resolveQuickNumber(order, 7);
    EXPECT_EQ(item.name, QStringLiteral("Café"));
    EXPECT_EQ(item.price, ZeltoMoney::formatted(4'900));
    EXPECT_EQ(scopes.back(), std::nullopt) << "the demonstration's own scope";
    item.add(2);
    store->editLine(QStringLiteral("cafe"), 2, 4'500);
    EXPECT_EQ(window->resolveQuickNumber(order, 7).price, ZeltoMoney::formatted(4'500));
    // The store's refusals pass unchanged.
    const QString refusal = LocalTest::failureOf([&] { store->add(QStringLiteral("cafe"), 9); });
    EXPECT_NE(refusal, LocalTest::kNoFailure);
    EXPECT_EQ(LocalTest::failureOf([&] { item.add(9); }), refusal);

    // The lookup answers with a product id here, but the catalog has no such product. That is a
    // different message from the one for a number nobody assigned.
    EXPECT_EQ(LocalTest::failureOf([&] { window->resolveQuickNumber(order, 8); }),
              QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."));
    EXPECT_EQ(LocalTest::failureOf([&] { window->resolveQuickNumber(order, 31); }),
              QStringLiteral("El número 31 no está asignado en este inventario."));

    // Once the order is held, neither the lookup nor the item touches it.
    store->holdOrder();
    const QString changed = QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número.");
    // The order is checked before the number is looked up, so the count must not grow on the
    // refused call.
    const size_t lookups = scopes.size();
    EXPECT_EQ(LocalTest::failureOf([&] { window->resolveQuickNumber(order, 7); }), changed);
    EXPECT_EQ(scopes.size(), lookups);
    // An item resolved earlier keeps the old order's id. It must not add to the new order, nor to
    // the held one, whose quantity stays at 2.
    EXPECT_EQ(LocalTest::failureOf([&] { item.add(1); }), changed);
    EXPECT_TRUE(store->state().order.lines.empty());
    EXPECT_EQ(store->state().heldOrders.front().lines.front().quantity, 2);

    // Asked again for the new order, it works there.
    const QUuid next = store->state().order.id;
    window->resolveQuickNumber(next, 7).add(1);
    EXPECT_EQ(store->state().order.lines.front().quantity, 1);
}

TEST_F(ZeltoWindowTest, TheFreeLocalBusinessLooksUpItsInstallationsNumbers)
{
    openWindow(std::shared_ptr<ZeltoDemoRegister>(openFree(business(true))));
    std::optional<QString> scope;
    window->setQuickNumberLookup([&](int64_t, const std::optional<QString>& installation) {
        // The lookup is told which installation's numbers to use. In the free local business that
        // is its own id, where the demonstration passes none.
        scope = installation;
        return QStringLiteral("pan");
    });
    EXPECT_EQ(window->resolveQuickNumber(store->state().order.id, 3).name, QStringLiteral("Pan dulce"));
    EXPECT_EQ(scope, LocalTest::kInstallation);

    // Without a quick-number store nothing is assigned.
    window->setQuickNumberLookup({});
    EXPECT_EQ(LocalTest::failureOf([&] { window->resolveQuickNumber(store->state().order.id, 3); }),
              QStringLiteral("El número 3 no está asignado en este inventario."));
}
