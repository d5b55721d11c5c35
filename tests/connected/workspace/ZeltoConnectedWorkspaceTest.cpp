/*
 * Exercises the connected workspace window from sign-in to receipt: choosing and changing
 * registers, selling, checkout, recovery, live events and the sidebar. The tests press real
 * widgets and set the fake service's catalog, shift, account and sales before the press that reads
 * them. Timed steps wait on authClock for sign-in polls and on workspaceClock for the register's
 * own delays, so they happen when a test advances those clocks. Answers arrive through the event
 * loop, which is why most steps wait with until. Choosing another register replaces the register
 * workspace and its models, so older pointers are guarded with QPointer or merely compared.
 */
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/catalog/PhotoTestSupport.h"
#include "connected/catalog/ZeltoConnectedQuickProductView.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/sale/SaleModelFixture.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedAvatar.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "connected/workspace/ZeltoConnectedWorkspace.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeRealtime.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceSales.h"
#include "support/ScopedTimeZone.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoBranchClock.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoPOSSidebar.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoSettingsNavigation.h"

using namespace ConnectedTest;

namespace {

using Screen = ZeltoConnectedWorkspace::Screen;
using Detail = ZeltoConnectedWorkspace::Detail;

const QString kPoll = QStringLiteral("/api/zelto/auth/poll");

TEST_F(WorkspaceTest, ANewUserSignsInInTheBrowserChoosesARegisterAndSignsOut)
{
    // The one product and the shift are placed before any sign-in. The shift belongs to reg-2, the
    // register chosen further down, so its badge can read as open.
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC"))};
    catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-2"),
                                                  QStringLiteral("branch-1"));
    // The argument is the UI testing flag. With it the window starts no restore of its own, so the
    // sign-in card shows at once instead of the starting screen.
    open(true);
    EXPECT_EQ(workspace->screen(), Screen::signIn);
    EXPECT_TRUE(shown("zelto-connected-title"));
    EXPECT_EQ(menuEntry("zelto-workspace-sign-out"), nullptr) << "nothing to sign out of yet";
    EXPECT_NE(menuEntry("zelto-workspace-open-demo"), nullptr);
    EXPECT_NE(menuEntry("zelto-workspace-open-local"), nullptr);

    named<QPushButton>("zelto-connected-sign-in")->click();
    // The code alone is not enough: the pending sleep guarantees that nextDeadline() has a value
    // to dereference when the clock is moved.
    ASSERT_TRUE(until([&] { return shown("zelto-connected-code") && authClock.pendingSleeps() > 0; }));
    EXPECT_EQ(named<QLabel>("zelto-connected-code")->text(), fake.userCode);
    EXPECT_FALSE(shown("zelto-connected-sign-in"));
    fake.approval = QStringLiteral("approved");
    const int polls = service.count(kPoll);
    // The approval was set first, so the poll released by this deadline is the one that meets it.
    authClock.advance(*authClock.nextDeadline());
    ASSERT_TRUE(service.waitForRequests(kPoll, polls + 1));
    // The screen can change before the account has finished its work, and the checks below need
    // both to be over.
    ASSERT_TRUE(until([&] { return workspace->screen() == Screen::connected && !account->isBusy(); }));

    // Nothing was remembered for a new user, so signing in ends at the choice of a register and
    // not in a sale.
    EXPECT_EQ(workspace->detail(), Detail::chooseRegister);
    EXPECT_TRUE(shown("zelto-connected-no-register"));
    EXPECT_EQ(named<QToolButton>("zelto-connected-workspace")->accessibleName(), QStringLiteral("Centro · Seleccionar caja"));
    EXPECT_EQ(named<QToolButton>("zelto-workspace-mode")->text(), QStringLiteral("Ana"));

    named<QPushButton>("zelto-connected-choose-register")->click();
    // The button opens the popover, and the picker inside it is what the following lines use.
    ASSERT_TRUE(workspace->showWorkspace());
    EXPECT_TRUE(shown("zelto-connected-workspace-popover"));
    EXPECT_EQ(named<QLabel>("zelto-connected-operator")->text(), QStringLiteral("Ana"));
    EXPECT_EQ(named<QLabel>("zelto-connected-role")->text(), QStringLiteral("Propietario"));
    auto* picker = named<QComboBox>("zelto-connected-register");
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Seleccionar"));
    chooseRegister(QStringLiteral("Caja 2"));
    // Choosing asks the account for the register, so the register's workspace appears some turns
    // of the event loop later.
    ASSERT_TRUE(until([&] { return workspace->registerWorkspace() != nullptr; }));
    EXPECT_FALSE(workspace->showWorkspace()) << "a register taken closes the popover";
    EXPECT_EQ(workspace->registerWorkspace()->scope().registerID, QStringLiteral("reg-2"));
    EXPECT_EQ(named<QToolButton>("zelto-connected-workspace")->accessibleName(), QStringLiteral("Centro · Caja 2"));
    // The catalog and the shift read come first.
    EXPECT_TRUE(shown("zelto-connected-settling"));
    // The flag turns true when the opening reads are over, and the sale then takes the place of
    // the settling placeholder.
    ASSERT_TRUE(until([&] { return workspace->registerWorkspace()->state().initialRegisterSettled; }));
    EXPECT_TRUE(shown("zelto-connected-sale"));
    // On a mismatch the notice under the catalog is printed, since it may tell why the products
    // did not load.
    EXPECT_EQ(named<ZeltoCatalogItemsView>("zelto-connected-catalog")->count(), 1)
        << named<QLabel>("zelto-connected-notice")->text().toStdString();
    EXPECT_EQ(named<ZeltoRegisterShiftBadge>("zelto-connected-shift")->text(), QStringLiteral("Turno abierto"));

    menuEntry("zelto-workspace-sign-out")->trigger();
    // Leaving waits for the account to be idle as well, so that the register's workspace has gone
    // by the time it is checked.
    ASSERT_TRUE(until([&] { return workspace->screen() == Screen::signIn && !account->isBusy(); }));
    EXPECT_TRUE(shown("zelto-connected-sign-in"));
    EXPECT_EQ(workspace->registerWorkspace(), nullptr);
}

TEST_F(WorkspaceTest, ASessionTheServiceEndsFallsBackToTheSignInCardAndSignsInToTheSameRegister)
{
    // Saved with reg-2 and restored before the window opens, so the register is there immediately
    // and is also the one to come back to.
    saveSession(destination(QStringLiteral("reg-2")));
    await(account->restore());
    open(true);
    ASSERT_NE(workspace->registerWorkspace(), nullptr);

    // The access token runs out and the service will not renew it.
    fake.issueAccessToken();
    // With a new token issued, the account's own is stale and its next request has to renew it.
    // The 401 here refuses that renewal, which ends the session.
    fake.refreshAnswer = FakeService::Reply::empty(401);
    // The read reports the failure to its caller, and the account drops the session as well; the
    // window learns of it from the account.
    EXPECT_TRUE(thrown<ZeltoConnectedError>([&] {
        await(account->authorizedReadResponse(QStringLiteral("/api/mobile/session/context"), {}, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    }));
    // Lifted before signing in again, so the refusal does not outlast the session it was meant to
    // end.
    fake.refreshAnswer.reset();
    ASSERT_TRUE(until([&] { return workspace->screen() == Screen::signIn; }));
    EXPECT_EQ(workspace->registerWorkspace(), nullptr);
    EXPECT_TRUE(shown("zelto-connected-error"));
    EXPECT_EQ(named<QLabel>("zelto-connected-error")->text(), QStringLiteral("Tu sesión venció. Vuelve a iniciar sesión."));

    named<QPushButton>("zelto-connected-sign-in")->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-code") && authClock.pendingSleeps() > 0; }));
    // Starting again clears the sentence about the ended session; it must not stand beside the new
    // code.
    EXPECT_FALSE(shown("zelto-connected-error"));
    fake.approval = QStringLiteral("approved");
    const int polls = service.count(kPoll);
    authClock.advance(*authClock.nextDeadline());
    ASSERT_TRUE(service.waitForRequests(kPoll, polls + 1));
    // No register is picked in between: the wait is for the workspace of the remembered register,
    // which opens by itself after the approval.
    ASSERT_TRUE(until([&] { return workspace->registerWorkspace() != nullptr && !account->isBusy(); }));
    EXPECT_EQ(workspace->registerWorkspace()->scope().registerID, QStringLiteral("reg-2"));
    EXPECT_EQ(named<QToolButton>("zelto-connected-workspace")->accessibleName(), QStringLiteral("Centro · Caja 2"));
}

TEST_F(WorkspaceTest, LeavingDuringTheBrowserSignInSwitchesAtOnceAndCancelsInTheBackground)
{
    open(true);
    named<QPushButton>("zelto-connected-sign-in")->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-code"); }));
    named<QPushButton>("zelto-connected-open-demo")->click();
    // Read straight after the click with no wait, which is what proves that the change of mode
    // does not depend on an answer.
    EXPECT_EQ(demos, 1) << "the mode changes before the service answers";
    EXPECT_FALSE(account->state().challenge);
    // The cancellation reaches the service later, after the account has already dropped its
    // challenge.
    ASSERT_TRUE(until([&] { return !fake.signIns.isEmpty() && fake.signIns[0].cancelled; }));
    named<QPushButton>("zelto-connected-open-local")->click();
    EXPECT_EQ(locals, 1);
}

TEST_F(WorkspaceTest, TheWaysOutSitSideBySideUnlessTheWindowIsNarrow)
{
    open(true);
    struct Case {
        const char* name;
        int width;
        bool stacked;
    };
    const Case cases[] = {{"wide", 1100, false}, {"narrow", 340, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is resized in place, so the same two buttons have to change their arrangement
        // while open.
        workspace->resize(c.width, 720);
        QTest::qWait(0);
        // Handling the resize can post further layout work, so a second pass runs before the
        // geometry is read.
        QTest::qWait(0);
        const QRect demo = named("zelto-connected-open-demo")->geometry();
        const QRect local = named("zelto-connected-open-local")->geometry();
        // QRect::bottom() is the last row inside the rectangle. A button with top 0 and height 40
        // ends at 39, so one placed under it starts at 40 or later and counts as stacked; side by
        // side, the second starts above 39.
        EXPECT_EQ(local.top() >= demo.bottom(), c.stacked);
    }
}

TEST_F(WorkspaceTest, TheRestoreOpensTheRememberedRegisterOnlyWhenItIsStillActive)
{
    // failureShown holds the object name of the placeholder that has to carry the explanation, not
    // the sentence itself. The sentence is taken from the account's failure.
    struct Case {
        const char* name;
        std::optional<QString> savedRegister;
        bool uiTesting;
        Screen screen;
        Detail detail;
        QString failureShown;
    };
    const Case cases[] = {
        {"an active register", QStringLiteral("reg-1"), false, Screen::connected, Detail::registerWorkspace, {}},
        {"a register no longer active", QStringLiteral("reg-9"), false, Screen::connected, Detail::chooseRegister,
         QStringLiteral("zelto-connected-no-register")},
        {"under test nothing is restored", QStringLiteral("reg-1"), true, Screen::signIn, Detail::none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSession(destination(*c.savedRegister));
        // Cleared for each case, because the last one requires that opening the window made no
        // request at all.
        service.clearLog();
        open(c.uiTesting);
        if (!c.uiTesting) {
            // Checked before the event loop runs, while the restore has been started but cannot
            // have finished.
            EXPECT_EQ(workspace->screen(), Screen::starting);
            EXPECT_TRUE(shown("zelto-connected-restoring"));
        }
        ASSERT_TRUE(until([&] { return !workspace->isStarting() && !account->isBusy(); }));
        EXPECT_EQ(workspace->screen(), c.screen);
        EXPECT_EQ(workspace->detail(), c.detail);
        // Only the register that is gone needs an explanation: the account signs in, drops the
        // remembered reg-9 and leaves a failure to show.
        if (c.detail == Detail::chooseRegister) {
            // The account's failure explains why no register opened.
            ASSERT_TRUE(account->state().failure);
            auto* placeholder = named(c.failureShown.toLatin1().constData());
            ASSERT_NE(placeholder, nullptr);
            bool explained = false;
            // The label has no name to look up, so the sentence may sit in any label inside the
            // placeholder.
            for (QLabel* label : placeholder->findChildren<QLabel*>())
                explained = explained || label->text() == *account->state().failure;
            EXPECT_TRUE(explained);
        }
        if (c.uiTesting) {
            EXPECT_TRUE(shown("zelto-connected-sign-in"));
            EXPECT_TRUE(service.requests().isEmpty());
        }
        // The window goes before the account signs out, and signing out leaves nothing of this
        // case's session for the next one, which saves its own.
        workspace.reset();
        await(account->signOut());
    }
}

TEST_F(WorkspaceTest, TheRegisterKeepsItsModelsUntilItsScopeChangesAndHoldsTheLockWhileOpen)
{
    ready();
    open(true);
    // The account already has its register here, so the workspace exists as soon as the window is
    // open.
    ZeltoConnectedRegisterWorkspace* first = workspace->registerWorkspace();
    ASSERT_NE(first, nullptr);
    // The plain pointer is kept for comparison only; this guard turns null when the object is
    // deleted, which is checked after the change of register.
    QPointer<ZeltoConnectedRegisterWorkspace> firstGuard(first);
    ZeltoConnectedRegisterEvents* firstEvents = &first->events();
    EXPECT_NE(first->serveDiscountClient(), nullptr) << "the operator is known";
    const ZeltoConnectedScope firstScope = first->scope();

    // Redraws and section changes keep the same register and its models.
    workspace->setSection(ZeltoSection::cash);
    EXPECT_TRUE(shown("zelto-connected-cash"));
    EXPECT_FALSE(shown("zelto-slot-connected-sale"));
    // Read while cash is showing, so that the return to selling is the only thing that can account
    // for the one step up.
    const int64_t revision = first->state().catalogRevision;
    workspace->setSection(ZeltoSection::register_);
    EXPECT_EQ(first->state().catalogRevision, revision + 1) << "coming back to selling reloads the catalog once";
    account->setFailure(QStringLiteral("algo"));
    // A failure on the account changes what the window has to show but not the scope, and the
    // scope is what decides whether the register is replaced.
    EXPECT_EQ(workspace->registerWorkspace(), first);
    EXPECT_EQ(&first->events(), firstEvents);

    // The open order forbids changing the register; the popover says so.
    first->setCanChangeWorkspace(false);
    // The lock is published as the scope it protects, through the navigation object that the
    // settings window also uses.
    EXPECT_EQ(navigation.lockedScope(), firstScope);
    workspace->setShowWorkspace(true);
    EXPECT_TRUE(shown("zelto-connected-locked-note"));
    EXPECT_FALSE(named<QComboBox>("zelto-connected-register")->isEnabled());
    // Closed again so that the popover plays no part in the change of register below.
    workspace->setShowWorkspace(false);
    first->setCanChangeWorkspace(true);
    EXPECT_FALSE(navigation.lockedScope());

    // The lock is left on for the change. The account can still move to reg-2, and the register
    // being replaced must then take its own lock away.
    first->setCanChangeWorkspace(false);
    await(account->selectRegister(QStringLiteral("reg-2")));
    ZeltoConnectedRegisterWorkspace* second = workspace->registerWorkspace();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->scope().registerID, QStringLiteral("reg-2"));
    // Objects given to deleteLater go when their DeferredDelete event is handled. A test runs
    // outside a main event loop, where these events can stay queued, so each pass sends them
    // explicitly.
    until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstGuard.isNull();
    });
    EXPECT_TRUE(firstGuard.isNull()) << "the old register goes with its models";
    EXPECT_FALSE(navigation.lockedScope()) << "leaving releases the lock";

    // The same register chosen again keeps the set.
    await(account->selectRegister(QStringLiteral("reg-2")));
    // The scope is equal to the one already open, so the models and whatever they hold survive the
    // second choice.
    EXPECT_EQ(workspace->registerWorkspace(), second);
}

TEST_F(WorkspaceTest, TheCatalogColoursTintTheSidebarWhileSellingAndGoWithTheRegister)
{
    ready();
    open(true);
    ZeltoConnectedRegisterWorkspace* first = workspace->registerWorkspace();
    ASSERT_NE(first, nullptr);
    ZeltoSellingLayout* layout = first->sellingLayout();
    // The surfaces are told apart by what they contain: the catalog lies in one, the sale in the
    // other, and the colours below concern the second.
    EXPECT_TRUE(layout->catalogSurface()->isAncestorOf(&first->catalog()));
    EXPECT_TRUE(layout->orderSurface()->isAncestorOf(named("zelto-connected-sale")));
    EXPECT_TRUE(layout->showsOrder());
    auto* sidebar = named<ZeltoPOSSidebar>("zelto-pos-sidebar");
    ASSERT_NE(sidebar, nullptr);

    // The workspace keeps what the catalog publishes; the sidebar shows it
    // only while the selling section is chosen.
    const ZeltoCatalogReflectionColors red{{1, 0, 0}};
    // Emitted from the test so that the colours are known exactly and do not depend on what the
    // catalog has drawn.
    Q_EMIT layout->catalogReflectionsChanged(red);
    EXPECT_EQ(workspace->catalogReflections(), red);
    EXPECT_EQ(layout->orderSurface()->catalogReflections(), red);
    // With no section chosen the sale is on view all the same, yet the sidebar stays untinted: it
    // goes by the section, not by what is visible.
    EXPECT_TRUE(sidebar->catalogReflections().isEmpty()) << "no section chosen yet";
    workspace->setSection(ZeltoSection::register_);
    // The signal was emitted once. The sidebar gets the colours from what the workspace kept, both
    // here and on the return from cash.
    EXPECT_EQ(sidebar->catalogReflections(), red);
    workspace->setSection(ZeltoSection::cash);
    EXPECT_TRUE(sidebar->catalogReflections().isEmpty());
    workspace->setSection(ZeltoSection::register_);
    EXPECT_EQ(sidebar->catalogReflections(), red);

    // Another register starts without the first one's colours.
    await(account->selectRegister(QStringLiteral("reg-2")));
    ASSERT_NE(workspace->registerWorkspace(), first);
    // Three places held the colours: the workspace, the sidebar and the order surface. The first
    // two outlive the register and must be emptied; the third belongs to the new layout.
    EXPECT_TRUE(workspace->catalogReflections().isEmpty());
    EXPECT_TRUE(sidebar->catalogReflections().isEmpty());
    EXPECT_TRUE(workspace->registerWorkspace()->sellingLayout()->orderSurface()->catalogReflections().isEmpty());
}

TEST_F(RegisterSaleTest, ArticlesAddedFromTheCatalogShowInTheOrderColumnAndCobrarAsksTheServiceForTheQuote)
{
    // The reference is good while this register stays open; choosing another one deletes the
    // object behind it.
    ZeltoConnectedRegisterWorkspace& open = settled();
    EXPECT_TRUE(shown("zelto-connected-sale"));
    EXPECT_TRUE(shown("zelto-connected-sale-empty"));
    // The order column keeps its width limits beside the catalog, however
    // wide or narrow the window.
    auto* split = named<QSplitter>("zelto-connected-selling-split");
    // At 700 the two minimums, 384 for the catalog and 288 for the order, take 672 and leave 28
    // for the rest. At 1800 it is the upper limit of 420 that holds the order column back, and the
    // catalog takes the surplus.
    for (const int width : {700, 1100, 1800}) {
        workspace->resize(width, 720);
        QCoreApplication::processEvents();
        EXPECT_GE(split->widget(0)->width(), 384) << width;
        EXPECT_GE(split->widget(1)->width(), 288) << width;
        EXPECT_LE(split->widget(1)->width(), 420) << width;
    }
    // Checked before any article is added, because the first line of the order is what takes the
    // lock.
    EXPECT_FALSE(navigation.lockedScope()) << "an empty order lets the register change";
    addTwoArticles(open);

    // The order column: both lines, the units and their amount.
    EXPECT_TRUE(shown("zelto-connected-sale-quantity-p-1"));
    EXPECT_TRUE(shown("zelto-connected-sale-quantity-p-2"));
    EXPECT_EQ(named<QLabel>("zelto-connected-sale-units")->text(), QStringLiteral("2 artículos"));
    QStringList amounts;
    // The row holds its title and its amount as separate labels, so the amount is looked for among
    // all of them. It is $12.50 for p-1 plus $25.00 for p-2.
    for (QLabel* label : named("zelto-connected-sale-article-amount")->findChildren<QLabel*>())
        amounts << label->text();
    EXPECT_TRUE(amounts.contains(QStringLiteral("$37.50"))) << amounts.join(u'|').toStdString();
    EXPECT_EQ(navigation.lockedScope(), open.scope()) << "an order with lines holds the settings window's lock";

    // The tile counts what the order holds.
    addButton(QStringLiteral("p-2"))->click();
    // Lines keep the order in which they were added, so p-2 is the second; the press raises its
    // quantity from 1 to 2 and adds no third line.
    EXPECT_EQ(open.sale().catalogLines().at(1).quantity, 2);

    // "Cobrar": the service prices the order; the checkout sheet follows it.
    service.clearLog();
    named<QPushButton>("zelto-connected-sale-checkout")->click();
    // If the quote never comes, the panel's own failure is printed as the reason.
    ASSERT_TRUE(until([&] { return open.sale().state().kind() == ZeltoConnectedSaleState::Case::quoted; }))
        << open.salePanel().quoteFailure().value_or(QString()).toStdString();
    // The live amounts use the same path, but only after a delay on workspaceClock, which is not
    // advanced here. The single request is therefore the one that the button made.
    EXPECT_EQ(service.count(kQuote), 1);
    EXPECT_EQ(open.salePanel().inputs().state.kind(), ZeltoConnectedSaleState::Case::quoted);
    EXPECT_FALSE(open.salePanel().quoteFailure());
    // The sheet is created as a descendant of the workspace window, which is how it is found
    // without an object name.
    auto* sheet = workspace->findChild<ZeltoConnectedSaleCheckout*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The tenders are asked for after the quote, so the sheet is already visible before its
    // options arrive.
    ASSERT_TRUE(until([&] { return sheet->view().options.has_value(); })) << "the sheet asks for the tenders";
}

TEST_F(RegisterSaleTest, AnArticleOutsideTheCatalogGoesInThroughTheQuickProductSheet)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    // A quote-only order takes no quick product.
    open.sale().toggleQuoteOnly();
    EXPECT_FALSE(named<QPushButton>("zelto-connected-quick-product")->isEnabled());
    // Toggled back before the sheet is opened; the button has to follow the order's mode in both
    // directions.
    open.sale().toggleQuoteOnly();
    ASSERT_TRUE(named<QPushButton>("zelto-connected-quick-product")->isEnabled());

    named<QPushButton>("zelto-connected-quick-product")->click();
    auto* sheet = workspace->findChild<ZeltoConnectedQuickProductView*>();
    ASSERT_NE(sheet, nullptr);
    // The fields are taken by position: the first becomes the line's name and the third its
    // quantity, as the checks below show. A new field placed ahead of them would shift what each
    // text means.
    QList<QLineEdit*> fields = sheet->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 3);
    fields.at(0)->setText(QStringLiteral("Bolsa"));
    fields.at(1)->setText(QStringLiteral("5"));
    fields.at(2)->setText(QStringLiteral("2"));
    sheet->add();
    // The failure is checked before the order, so a refused entry prints its own sentence and not
    // just a missing line.
    ASSERT_FALSE(sheet->failure()) << sheet->failure()->toStdString();
    ASSERT_EQ(open.sale().catalogLines().size(), 1u);
    EXPECT_EQ(open.sale().catalogLines().at(0).name, QStringLiteral("Bolsa"));
    EXPECT_EQ(open.sale().catalogLines().at(0).quantity, 2);
    // The line's id is not known beforehand, so the row's name is built from it. The array is kept
    // in a variable because constData() points into it.
    const QByteArray row = "zelto-connected-sale-quantity-" + open.sale().catalogLines().at(0).id.toUtf8();
    EXPECT_TRUE(shown(row.constData()));
}

TEST_F(RegisterSaleTest, DraftsImportedForThisRegisterShowAtOnceAndOthersAreIgnored)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    // The sale's own first load has to be over. Otherwise the note could reach the order through
    // that load, and the notification would prove nothing.
    ASSERT_TRUE(until([&] { return open.sale().draftsLoaded(); }));
    // The settings window writes this register's working orders.
    const ZeltoConnectedOrderDraftStore store =
        ZeltoConnectedOrderDraftStore::inApplicationSupport(account->saleOwner(open.scope()), workspaceClock);
    // Loaded, changed and saved whole, which keeps the rest of the working orders as they were.
    ZeltoConnectedOrderDrafts drafts = store.load();
    drafts.active.note = QStringLiteral("Importada");
    store.save(drafts);

    ZeltoConnectedScope other = open.scope();
    other.registerID = QStringLiteral("reg-2");
    navigation.notifyImportedDraftChange(other);
    // The file already holds the note at this point, so an order still without it shows that the
    // notification for reg-2 was ignored.
    EXPECT_EQ(open.sale().draftNote(), QString());
    navigation.notifyImportedDraftChange(open.scope());
    // Read with no wait in between: the notification reloads the drafts before it returns, and the
    // panel's inputs follow in the same step.
    EXPECT_EQ(open.sale().draftNote(), QStringLiteral("Importada"));
    EXPECT_EQ(open.salePanel().inputs().draftNote, QStringLiteral("Importada"));
}

TEST_F(RegisterSaleTest, AnotherRegisterDropsTheSaleAndALateAnswerTouchesNothingGone)
{
    ZeltoConnectedRegisterWorkspace& first = settled();
    addTwoArticles(first);
    // The model and the panel are guarded separately, because either could survive the register by
    // itself if something still held it.
    QPointer<ZeltoConnectedSaleModel> firstSale(&first.sale());
    QPointer<ZeltoConnectedSaleView> firstPanel(&first.salePanel());

    // The quote is held at the service while the register changes.
    holdQuotes = true;
    named<QPushButton>("zelto-connected-sale-checkout")->click();
    // One held request means that the quote has left and is waiting, which is the moment at which
    // the register has to change.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    await(account->selectRegister(QStringLiteral("reg-2")));
    ZeltoConnectedRegisterWorkspace* second = workspace->registerWorkspace();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->scope().registerID, QStringLiteral("reg-2"));
    // The late answer must find both objects really deleted, so the deferred deletions are sent
    // until the guards are null.
    ASSERT_TRUE(until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstSale.isNull() && firstPanel.isNull();
    }));
    EXPECT_NE(&second->sale(), nullptr);
    EXPECT_TRUE(second->sale().catalogLines().empty()) << "another register has its own working order";

    // The late answer reaches a quote whose model and panel are gone.
    holdQuotes = false;
    // Answers the oldest held request, the quote that reg-1 asked for.
    service.answerHeld(0, FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"total", JsonValue(0)}})));
    // There is no visible result to wait for, so a short real pause gives the late answer time to
    // arrive and do harm if it could.
    QTest::qWait(50);
    EXPECT_TRUE(second->sale().catalogLines().empty());

    // Back on reg-1 a new sale model restores its working order at opening.
    await(account->selectRegister(QStringLiteral("reg-1")));
    ZeltoConnectedRegisterWorkspace* again = workspace->registerWorkspace();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(until([&] { return again->sale().draftsLoaded(); }));
    // Both lines were kept with reg-1's working order when its first model went, and the new model
    // reads them from there.
    EXPECT_EQ(again->sale().catalogLines().size(), 2u);
    EXPECT_TRUE(until([&] { return shown("zelto-connected-sale-quantity-p-1"); }));
}

TEST_F(RegisterSaleTest, ARegisterClosedWhileTheCheckoutAsksForTheTendersIsLeftAlone)
{
    // Held from the start. The quote is answered as usual, so the checkout gets as far as asking
    // for the tenders and stops there.
    service.on("GET", QStringLiteral("/api/mobile/pos/card/availability"),
               [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    ZeltoConnectedRegisterWorkspace& first = settled();
    addTwoArticles(first);
    QPointer<ZeltoConnectedSaleModel> firstSale(&first.sale());
    named<QPushButton>("zelto-connected-sale-checkout")->click();
    // The held request is the one for card availability, which means the sheet is open and its
    // operation is under way.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    await(account->selectRegister(QStringLiteral("reg-2")));
    // The sale model going is the sign that the register's objects have been deleted and not
    // merely hidden.
    ASSERT_TRUE(until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstSale.isNull();
    }));

    // The late answer reaches an operation whose register is gone.
    service.answerHeld(0, FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", nullptr}})));
    // Nothing should come of the answer, so the test gives it real time to arrive and then looks
    // at the register now open.
    QTest::qWait(50);
    ASSERT_NE(workspace->registerWorkspace(), nullptr);
    EXPECT_TRUE(workspace->registerWorkspace()->sale().catalogLines().empty());
}

TEST_F(RegisterCheckoutTest, ACashSaleThroughThePanelLeavesOneOrderOfTheJournalsBytes)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    // Taken before paying, because the journal's entry is found by this id whatever order the sale
    // turns to afterwards.
    const QUuid draft = open.sale().draftID();
    payCash(open);
    expectReceipt();
    const QByteArray stored = storedBody(open, draft);
    ASSERT_FALSE(stored.isEmpty());
    // One body in the list proves that the sale was sent once, and equality byte by byte proves
    // that it was sent as stored and not built anew.
    EXPECT_EQ(createBodies(), std::vector<QByteArray>{stored}) << "the sale left once, as the journal keeps it";
    ASSERT_EQ(sales.orders().size(), 1u);
    EXPECT_EQ(sales.orders().begin()->second.body, stored);
    newSale(open);
    // The sale is in the branch's history: its folio, scanned, opens it.
    const FakeServiceSales::Order& made = sales.orders().begin()->second;
    auto* code = named<QLineEdit>("zelto-connected-scan");
    // Typed in lower case, so the search has to find the folio without regard to case.
    code->setText(made.folio.toLower());
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return open.state().counterSheet.has_value(); }));
    // The sheet is matched by the document's id and not by the folio, which is only what was
    // scanned.
    EXPECT_EQ(open.state().counterSheet->id, made.documentID);
}

TEST_F(RegisterCheckoutTest, ALostAnswerIsRecoveredFromTheFooterWithTheSameBytes)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    const QUuid draft = open.sale().draftID();
    // The connection is dropped in answer to the create, so the register cannot know whether the
    // sale was made.
    sales.afterCreate = FakeService::Reply::drop();
    payCash(open);
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recovery") != nullptr; }));
    // An unanswered sale is neither finished nor back to editing: it stays in recovery until the
    // service has confirmed it.
    EXPECT_EQ(open.sale().state().kind(), ZeltoConnectedSaleState::Case::recovery);

    // The sheet closed, the order column says what is pending.
    inSheet<QPushButton>("zelto-connected-sale-recovery-close")->click();
    // The sheet has to be gone before the column is checked, since both have a control named
    // zelto-connected-sale-recovery.
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    ASSERT_TRUE(shown("zelto-connected-sale-recovery"));
    bool pending = false;
    // The footer may hold labels for other states too, so a label counts only while it is visible.
    for (QLabel* label : named("zelto-connected-sale-recovery")->findChildren<QLabel*>())
        pending = pending || (label->isVisible() && label->text() == QStringLiteral("Venta por verificar"));
    EXPECT_TRUE(pending);
    EXPECT_FALSE(shown("zelto-connected-sale-discard-unsent")) << "the request left";

    named<QPushButton>("zelto-connected-sale-recover")->click();
    expectReceipt();
    const QByteArray stored = storedBody(open, draft);
    ASSERT_FALSE(stored.isEmpty());
    // Two requests and a single order: because the second create carries the bytes of the first,
    // the service can take it for the same sale.
    EXPECT_EQ(createBodies(), (std::vector<QByteArray>{stored, stored})) << "the recovery resent the same bytes";
    ASSERT_EQ(sales.orders().size(), 1u);
    EXPECT_EQ(sales.orders().begin()->second.body, stored);
    newSale(open);
}

TEST_F(RegisterCheckoutTest, ASaleTheAccountNeverSentIsDiscardedFromTheFooterAndKeepsItsLines)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    // Another write of the register holds the account: the sale does not leave.
    account->setPOSWriting(true);
    // The payment goes through the same steps as a real one and stops at the account, so the sale
    // is in the journal but no request leaves.
    payCash(open);
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recovery") != nullptr; }));
    // This is what separates the case from a lost answer: the sale is known not to have left, so
    // it may be dropped without asking the service.
    EXPECT_TRUE(open.sale().canDiscardUnsent());
    inSheet<QPushButton>("zelto-connected-sale-recovery-close")->click();
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    // Released before discarding, so that what follows is not held back by the other write.
    account->setPOSWriting(false);

    ASSERT_TRUE(shown("zelto-connected-sale-discard-unsent"));
    named<QPushButton>("zelto-connected-sale-discard-unsent")->click();
    // The click returns while the question is still open, so the box can be found and pressed from
    // here. One that ran its own event loop would keep the test inside click().
    auto* confirmation =
        workspace->findChild<QMessageBox*>(QStringLiteral("zelto-connected-sale-discard-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-discard-confirm"))->click();
    // Back in editing the order can be quoted again, which is why its lines have to survive the
    // discard.
    ASSERT_TRUE(until([&] { return open.sale().state().kind() == ZeltoConnectedSaleState::Case::editing; }));
    EXPECT_EQ(open.sale().catalogLines().size(), 2u) << "discarding keeps the order to quote again";
    EXPECT_TRUE(createBodies().empty()) << "nothing was sent";
    EXPECT_TRUE(sales.orders().empty());
}

// Every failure of the register is said in the cashier's words where the
// cashier is looking, and leaves what was there: the fault the service
// meets, the press that runs into it, the sentence and what is kept.
TEST_F(RegisterCheckoutTest, EachFailureIsSaidWhereItHappensAndKeepsWhatWasThere)
{
    using Fault = FakeService::ConnectionFault;
    using Case = ZeltoConnectedSaleState::Case;
    const QString invalidResponse = QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");
    const QString approvals = QStringLiteral("/api/mobile/pos/discount-approvals");
    // Quotes carry the account's token, as every request does; the service
    // may also refuse the session outright.
    bool sessionRefused = false;
    // The flag is read at each request, so a row can start refusing the session after its articles
    // are in place. The 16 is the tax rate in percent that the reply applies.
    service.on("POST", kQuote, [&](const FakeService::Request& request) {
        if (sessionRefused || !fake.authorised(request))
            return FakeService::Reply::empty(401);
        return FakeService::Reply::json(200, SaleModelTest::quoteReply(request.json(), 16));
    });
    // Written by one row's inject and read by its kept, so it has to live outside both.
    int refreshes = 0;
    // Asks the journal directly, by the register's owner, so the answer does not depend on what
    // the screen says.
    const auto journalPending = [&](ZeltoConnectedRegisterWorkspace& open) {
        return ZeltoConnectedSaleJournal::inApplicationSupport(true).pending(account->saleOwner(open.scope()));
    };
    const auto badge = [&] { return named<ZeltoRegisterShiftBadge>("zelto-connected-shift")->text(); };
    // Shared by the rows in which no sale may leave. The card row does not use it, since there a
    // charge is pending on purpose.
    const auto nothingSold = [&](ZeltoConnectedRegisterWorkspace& open) {
        EXPECT_EQ(open.sale().catalogLines().size(), 2u) << "the order keeps its lines";
        EXPECT_TRUE(createBodies().empty()) << "no sale left the register";
        EXPECT_FALSE(journalPending(open)) << "no sale is pending";
    };

    // A row runs as prepare, inject, press, the wait for the sentence, and kept. Preparing apart
    // from the fault lets the register reach its moment over a service that still works. An ASSERT
    // inside one of these functions leaves that function only.
    struct Row {
        const char* name;
        // Brings the register to the moment before the fault.
        std::function<void(ZeltoConnectedRegisterWorkspace&)> prepare;
        std::function<void()> inject;
        // The press that meets the fault.
        std::function<void(ZeltoConnectedRegisterWorkspace&)> press;
        // The label that says it, in the order column or the sheet over it.
        const char* where;
        // Compared whole with the label's text, so an extra word in the sentence fails the row.
        QString sentence;
        std::function<void(ZeltoConnectedRegisterWorkspace&)> kept;
    };
    const Row rows[] = {
        {"Quembino down at \"Confirmar venta en Quembino\"",
         [&](auto& open) {
             // The order is quoted and the cash typed while the service still answers; only the
             // confirmation meets the refused connection.
             addTwoArticles(open);
             typeCash(open);
         },
         [&] { service.setConnectionFault(Fault::refused); },
         [&](auto&) { inSheet<QPushButton>("zelto-connected-sale-submit")->click(); },
         "zelto-connected-cash-payment-error", ZeltoConnectedError::unavailable().description(),
         [&](auto& open) {
             nothingSold(open);
             // The received amount is the cashier's typing, and the failure must not cost it. It
             // is checked in the form here and in the field after the retry.
             EXPECT_EQ(sheet()->view().form.received, QStringLiteral("50"));
             // Back online, the same amounts again: the cash typed is there.
             service.setConnectionFault(Fault::none);
             // The retry asks for a new quote, and the wait is for the cash field that comes back
             // with it.
             inSheet<QPushButton>("zelto-connected-quote-retry")->click();
             ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-cash-received") != nullptr; }));
             EXPECT_EQ(inSheet<QLineEdit>("zelto-connected-sale-cash-received")->text(), QStringLiteral("50"));
             EXPECT_EQ(said("zelto-connected-cash-payment-error"), QString()) << "the new quote is a new attempt";
         }},
        {"a discount approvals list without its \"meta\"",
         [&](auto& open) {
             addTwoArticles(open);
             // The discount is what makes the quote ask for the approvals list. Its value is in
             // hundredths of a percent, so 1000 is 10 %.
             open.sale().applyDiscount(ZeltoConnectedOrderDiscount::percent(1000), QStringLiteral("Cliente frecuente"));
         },
         [&] { operations.answer("GET", approvals, FakeService::Reply::json(200, parseJson(R"({"data":[]})"))); },
         [&](auto&) { named<QPushButton>("zelto-connected-sale-checkout")->click(); },
         "zelto-connected-quote-unavailable", invalidResponse,
         [&](auto& open) {
             nothingSold(open);
             // A reply that cannot be read puts the order back in editing, so the cashier can
             // press again with the discount still applied.
             EXPECT_EQ(open.sale().state().kind(), Case::editing);
             EXPECT_EQ(open.sale().discount(), ZeltoConnectedOrderDiscount::percent(1000));
             // The reader's own words about the missing key must not reach any label; the cashier
             // sees only the general sentence.
             EXPECT_FALSE(anyLabelHolds(QStringLiteral("key not found")));
             EXPECT_FALSE(anyLabelHolds(QStringLiteral("\"meta\"")));
         }},
        {"an expired token the service still refuses once renewed, for the live amounts",
         [&](auto& open) { addTwoArticles(open); },
         [&] {
             // The new token makes the account's stale, and the flag goes on refusing after the
             // renewal, so the retry fails as well.
             fake.issueAccessToken();
             sessionRefused = true;
             refreshes = fake.refreshes;
             service.clearLog();
         },
         [&](auto&) { workspaceClock.advance(std::chrono::milliseconds(300)); },
         "zelto-connected-sale-preview-failure", ZeltoConnectedError::status(401).description(),
         [&](auto& open) {
             nothingSold(open);
             // The first quote gets a 401, the token is renewed, and the second quote gets a 401
             // too. A third request, or a second renewal, would mean that the client keeps trying
             // against a session that is refused.
             EXPECT_EQ(service.count(kQuote), 2) << "asked, renewed once, asked once more";
             EXPECT_EQ(fake.refreshes, refreshes + 1);
             // With no amounts to show, the button goes by its plain word and carries no old
             // total.
             EXPECT_EQ(named<QPushButton>("zelto-connected-sale-checkout")->text(), QStringLiteral("Cobrar"));
             sessionRefused = false;
         }},
        {"Quembino unreachable while a card charge waits at the terminal",
         [&](auto& open) {
             addTwoArticles(open);
             named<QPushButton>("zelto-connected-sale-checkout")->click();
             ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-method-card") != nullptr; }));
             inSheet<QPushButton>("zelto-connected-sale-method-card")->click();
             // The button can be there before the charge may start, so the wait is for it to be
             // enabled and not just to exist.
             ASSERT_TRUE(until([&] {
                 auto* start = inSheet<QPushButton>("zelto-connected-sale-terminal-start");
                 return start && start->isEnabled();
             }));
             inSheet<QPushButton>("zelto-connected-sale-terminal-start")->click();
             // The charge must have reached the service and the sheet be idle, so the fault falls
             // on the next status check and not on the charge itself.
             ASSERT_TRUE(until([&] {
                 return sales.charges().size() == 1 && inSheet("zelto-connected-sale-terminal-status") && !sheet()->working();
             }));
         },
         [&] { service.setConnectionFault(Fault::refused); },
         [&](auto&) { workspaceClock.advance(std::chrono::seconds(2)); },
         "zelto-connected-sale-terminal-unanswered", QString::fromUtf8(ZeltoConnectedSaleCheckout::kChargeUnanswered),
         [&](auto& open) {
             const auto charged = sales.charges();
             ASSERT_EQ(charged.size(), 1u);
             // The value counts how often that charge was sent, so 1 means that it was not
             // repeated.
             EXPECT_EQ(charged.begin()->second, 1);
             const auto pending = journalPending(open);
             // The pending entry is what lets the charge be followed up later, so losing the
             // connection must leave it in the journal.
             ASSERT_TRUE(pending && pending->terminal());
             EXPECT_TRUE(pending->terminal()->sendClaimed) << "the charge stays claimed";
             EXPECT_NE(inSheet("zelto-connected-sale-terminal-status"), nullptr);
             // Only the silence is known: nothing is said of the terminal,
             // and no sentence sends the cashier to a button.
             EXPECT_EQ(said("zelto-connected-sale-terminal-wait"), QString());
             EXPECT_FALSE(anyLabelHolds(QStringLiteral("La terminal aún no responde")));
             EXPECT_FALSE(anyLabelHolds(QStringLiteral("«Consultar confirmación»")));
             // Back online, the next pass finds it still waiting; nothing was sent again.
             service.setConnectionFault(Fault::none);
             // Counted after the connection is back and compared after the next pass, so a charge
             // sent again in between would show.
             const int sent = service.count(QStringLiteral("/api/mobile/clip/payment"));
             workspaceClock.advance(std::chrono::seconds(2));
             ASSERT_TRUE(until([&] { return said("zelto-connected-sale-terminal-unanswered").isEmpty(); }));
             EXPECT_EQ(sales.charges(), charged);
             EXPECT_EQ(service.count(QStringLiteral("/api/mobile/clip/payment")), sent);
         }},
        {"the shift closed at the service while the badge says it is open",
         [&](auto& open) {
             addTwoArticles(open);
             // Makes sure that the badge is out of date when the shift is taken away: the service
             // tells the register nothing, and only the quote finds out.
             ASSERT_EQ(badge(), QStringLiteral("Turno abierto"));
         },
         [&] { catalog.shift.reset(); },
         [&](auto&) { named<QPushButton>("zelto-connected-sale-checkout")->click(); },
         "zelto-connected-quote-unavailable", ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::shiftRequired).description(),
         [&](auto& open) {
             nothingSold(open);
             // The refusal also has the badge corrected, by a read that ends later; hence the
             // wait.
             EXPECT_TRUE(until([&] { return badge() == QStringLiteral("Sin turno abierto"); })) << badge().toStdString();
         }},
    };
    ready();
    // Counts the rows from 1, so that they use row-1, row-2 and so on as folders.
    int number = 0;
    // The approvals reply and the closed shift are not undone between rows, so a row added after
    // them starts with both in force.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row on a register of its own, with journals of its own.
        workspace.reset();
        // Set before the window opens, because the journals and drafts are looked up under this
        // folder. With a shared one, a sale left pending by one row would greet the next.
        qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/row-%1").arg(++number)).toUtf8());
        open(true);
        ZeltoConnectedRegisterWorkspace& open = *workspace->registerWorkspace();
        // The catalog must be idle as well, so that no request of the opening meets the fault
        // meant for the press.
        ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled && !open.catalog().isBusy(); }));
        service.clearLog();
        row.prepare(open);
        row.inject();
        row.press(open);
        // Waits because most of these sentences come after an answer or a failed connection; on a
        // miss, what the label really says is printed.
        EXPECT_TRUE(until([&] { return said(row.where) == row.sentence; })) << said(row.where).toStdString();
        row.kept(open);
        // Put right here as well as in the rows, since a kept that stops at a failed ASSERT would
        // hand its fault on to the next row.
        service.setConnectionFault(Fault::none);
        sessionRefused = false;
    }
}

// A preview that meets an expired token renews it once and shows the
// amounts, as every read does.
TEST_F(RegisterCheckoutTest, AnExpiredTokenIsRenewedOnceForTheLiveAmounts)
{
    // The request is checked against the token that the fake holds at that moment, so the
    // account's old one gets a 401 and the renewed one is accepted.
    service.on("POST", kQuote, [this](const FakeService::Request& request) {
        if (!fake.authorised(request))
            return FakeService::Reply::empty(401);
        return FakeService::Reply::json(200, SaleModelTest::quoteReply(request.json(), 16));
    });
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    // Issued after the articles are added and before the delay is over, so the preview is the
    // first request to meet the stale token.
    fake.issueAccessToken();
    const int refreshes = fake.refreshes;
    service.clearLog();
    // The live amounts wait this long after a change of the order; nothing is asked until the
    // clock moves.
    workspaceClock.advance(std::chrono::milliseconds(300));
    auto* checkout = named<QPushButton>("zelto-connected-sale-checkout");
    // The lines make $37.50, and 16 % on top adds $6.00, which gives the $43.50 on the button.
    ASSERT_TRUE(until([&] { return checkout->text() == QStringLiteral("Cobrar $43.50"); })) << checkout->text().toStdString();
    // One refused request and one repeated with the new token, for a single renewal.
    EXPECT_EQ(service.count(kQuote), 2);
    EXPECT_EQ(fake.refreshes, refreshes + 1);
    // The refusal was overcome, so the cashier must not be told of it.
    EXPECT_EQ(said("zelto-connected-sale-preview-failure"), QString());
}

// The live amounts of the register's order are kept, as the order stands,
// for its offline preparation.
TEST_F(RegisterCheckoutTest, TheLiveAmountsAreKeptForAnOfflinePreparation)
{
    service.on("POST", kQuote, [](const FakeService::Request& request) {
        return FakeService::Reply::json(200, SaleModelTest::quoteReply(request.json(), 16));
    });
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    workspaceClock.advance(std::chrono::milliseconds(300));
    auto* checkout = named<QPushButton>("zelto-connected-sale-checkout");
    // The amount on the button shows that the preview has been answered, and with that there is
    // something to keep.
    ASSERT_TRUE(until([&] { return checkout->text() == QStringLiteral("Cobrar $43.50"); })) << checkout->text().toStdString();
    // A second store over the same owner reads what was written, so the check does not lean on the
    // register's memory.
    const auto store = ZeltoOfflinePreparationStore::inApplicationSupport(account->saleOwner(*account->scope()));
    // The estimate is looked up by the order as it stands and at the register's own time, so a
    // changed order would not get these amounts.
    const auto kept = store.estimate(open.sale().drafts().active, workspaceClock.now());
    ASSERT_TRUE(kept);
    // The same $43.50 as on the button, in cents.
    EXPECT_EQ(kept->totalCents, 4350);
    // The amounts were quoted by the service, and the estimate has to say so.
    EXPECT_FALSE(kept->usesDownloadedRules);
}

// A 10 % order discount leaves the lines at their price. The service's
// subtotal has it taken off already: in the order column and in the
// checkout the summed rows (subtotal, taxes) add up to the total, each
// labelled for what it is, and the discount is told beside them.
TEST_F(RegisterCheckoutTest, TheOrderDiscountIsToldAndTheRowsAddUpInTheColumnAndTheCheckout)
{
    // The company's policy lets this operator give the discount.
    operations.answer("GET", QStringLiteral("/api/mobile/pos/discount-approvals"),
                      FakeService::Reply::json(200, parseJson(R"({"data":[],"meta":{"scope":"mine","branchDocumentId":"branch-1",)"
                                                              R"("canApprove":false,"policy":{"enabled":false,)"
                                                              R"("maxDiscountBasisPoints":0,"roleAutoApprovalBasisPoints":{}},)"
                                                              R"("userRole":"owner"}})")));
    ZeltoConnectedRegisterWorkspace& open = settled();
    addTwoArticles(open);
    // Given to the order as a whole; 1000 means 10 %, and the lines themselves are left alone.
    open.sale().applyDiscount(ZeltoConnectedOrderDiscount::percent(1000), QStringLiteral("Cliente frecuente"));
    workspaceClock.advance(std::chrono::milliseconds(300));
    auto* checkout = named<QPushButton>("zelto-connected-sale-checkout");
    // $37.50 less 10 % is $33.75, and 16 % on it makes $39.15.
    ASSERT_TRUE(until([&] { return checkout->text() == QStringLiteral("Cobrar $39.15"); })) << checkout->text().toStdString();
    const auto texts = [](QWidget* row) {
        QStringList found;
        if (row)
            for (QLabel* label : row->findChildren<QLabel*>())
                found << label->text();
        // A null row gives an empty list, so a missing total fails the comparison and does not
        // crash the test.
        return found;
    };
    // Every amount row of the column but the total: title and amount.
    const auto rows = [&](QWidget* holder) {
        QStringList found;
        // Only direct children count as rows. The total row is left out because it has an object
        // name, and the sentence about the discount because it does not hold two labels.
        for (QWidget* row : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QList<QLabel*> labels = row->findChildren<QLabel*>();
            if (row->isVisible() && labels.size() == 2 && row->objectName().isEmpty())
                found << labels[0]->text() + u' ' + labels[1]->text();
        }
        return found;
    };
    auto* discount = named<QLabel>("zelto-connected-sale-preview-discount");
    ASSERT_TRUE(discount);
    // 10 % of $37.50 is $3.75.
    EXPECT_EQ(discount->text(), QStringLiteral("Incluye un descuento de $3.75."));
    // The subtotal is $37.50 − $3.75 = $33.75 and the tax is 16 % of that, $5.40. Had the full
    // $37.50 been shown here, the rows would not add up to the $39.15 on the button.
    EXPECT_EQ(rows(discount->parentWidget()),
              (QStringList{QStringLiteral("Subtotal con descuento $33.75"), QStringLiteral("Impuestos $5.40")}))
        << "$33.75 + $5.40 = $39.15";
    EXPECT_TRUE(shown("zelto-connected-sale-quantity-p-1"));
    // The first line stays at $12.50, since the discount is never spread over the lines.
    EXPECT_EQ(open.sale().catalogLines().at(0).unitPriceCents, 1250) << "the line keeps its price";

    checkout->click();
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-quote-discount") != nullptr; }))
        << open.salePanel().quoteFailure().value_or(QString()).toStdString();
    // The checkout names its own label, but its sentence and rows must be the same as in the
    // column, so the same helper reads them.
    auto* told = qobject_cast<QLabel*>(inSheet("zelto-connected-quote-discount"));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text(), QStringLiteral("Incluye un descuento de $3.75."));
    EXPECT_EQ(rows(told->parentWidget()),
              (QStringList{QStringLiteral("Subtotal con descuento $33.75"), QStringLiteral("Impuestos $5.40")}));
    EXPECT_TRUE(texts(inSheet("zelto-connected-quote-total")).contains(QStringLiteral("$39.15")));
}

// The held orders tell when they were held in the branch's time, as the
// toolbar's clock does, whatever zone this computer runs in.
TEST_F(RegisterCheckoutTest, HeldOrdersAreTimedInTheBranchsZone)
{
    // Kept in a variable for the whole test, because the zone applies only while the object lives.
    const ScopedTimeZone computer("Asia/Tokyo");
    // The tenant is copied, changed and put back into the context before the window opens, so the
    // account reads the branch's zone from the start.
    JsonValue tenant = *fake.context.find("tenant");
    tenant.set("timezone", "America/Tijuana");
    fake.context.set("tenant", tenant);
    ZeltoConnectedRegisterWorkspace& open = settled();
    // 18:00 UTC on 2 March 2026: 10:00 in Tijuana, 03:00 the next day in Tokyo.
    workspaceClock.setNow(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
    addTwoArticles(open);
    // Held after the clock was set, so the order carries that moment as its time.
    open.sale().pause();
    named<QPushButton>("zelto-connected-sale-functions")->click();
    named<QPushButton>("zelto-connected-sale-held")->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-sale-held-orders"); }));
    QStringList details;
    // The panel has other labels as well; the one with the units is the one that carries the time.
    for (QLabel* label : named("zelto-connected-sale-held-orders")->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("artículos")))
            details << label->text();
    EXPECT_EQ(details, QStringList{QStringLiteral("2 artículos · 2 mar 2026, 10:00")}) << "not Tokyo's 3 mar, 03:00";
    // The toolbar's clock names its zone, which shows that both take it from the branch and not
    // from the computer.
    EXPECT_EQ(named<QLabel>(ZeltoBranchClock::kObjectName)->toolTip(), QStringLiteral("Hora local · America/Tijuana"));
}

TEST_F(WorkspaceTest, ALiveInventoryEventReloadsTheCatalogOnce)
{
    FakeRealtime realtime;
    // Returns the register once its live channel is up, so the events sent below are not lost.
    ZeltoConnectedRegisterWorkspace* open = listening(realtime);
    ASSERT_NE(open, nullptr);

    // A copy, because the register's state moves on with each event and the comparison needs the
    // values from before.
    const ZeltoConnectedRegisterWorkspace::State before = open->state();
    realtime.send("inventory:update", "private-branch-1",
                  parseJson(std::string_view(R"({"tenant":"tenant-1","type":"inventory:update"})")));
    // Sent second as a marker. Once its revision has moved, the inventory event ahead of it has
    // been dealt with too, and a catalog revision higher by exactly one is final.
    realtime.send("pos:payment-update", "private-branch-1", parseJson(std::string_view(R"({"tenant":"tenant-1"})")));
    ASSERT_TRUE(until([&] { return open->state().paymentRevision == before.paymentRevision + 1; }));
    EXPECT_EQ(open->state().catalogRevision, before.catalogRevision + 1);
}

// The service closed the shift (from another register, say): the live
// payment event, which cash changes raise, has the badge read it again,
// and nothing else of the catalog.
TEST_F(WorkspaceTest, ALivePaymentEventReadsTheShiftAgainForTheBadge)
{
    // Belongs to reg-1, the register that is open here, so the badge starts as open.
    catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                  QStringLiteral("branch-1"));
    FakeRealtime realtime;
    ZeltoConnectedRegisterWorkspace* open = listening(realtime);
    ASSERT_NE(open, nullptr);
    // The opening's loads, the one its section queued included, are over.
    QCoreApplication::processEvents();
    // A read left over from the opening would be counted below, or would meet the closed shift
    // without any event.
    ASSERT_TRUE(until([&] { return open->state().initialRegisterSettled && !open->catalog().isBusy(); }));
    auto* badge = named<ZeltoRegisterShiftBadge>("zelto-connected-shift");
    ASSERT_EQ(badge->text(), QStringLiteral("Turno abierto"));

    // The service says nothing by itself: the badge stays at open until the event makes it ask.
    catalog.shift.reset();
    service.clearLog();
    realtime.send("pos:payment-update", "private-branch-1", parseJson(std::string_view(R"({"tenant":"tenant-1"})")));
    ASSERT_TRUE(until([&] { return badge->text() == QStringLiteral("Sin turno abierto"); })) << badge->text().toStdString();
    EXPECT_EQ(open->state().shiftStatus, ZeltoRegisterShiftStatus::closed);
    // One read of the shift and none of the products, which separates this event from the
    // inventory one.
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/sessions/current")), 1);
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/products")), 0);
}

TEST_F(WorkspaceTest, ANewCatalogRevisionReplacesTheRunningLoadWhichStillEnds)
{
    const QString products = QStringLiteral("/api/mobile/pos/products");
    const QString shift = QStringLiteral("/api/mobile/pos/sessions/current");
    ready();
    // The load stays busy until its shift read is answered.
    service.on("GET", shift, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    service.clearLog();
    open(true);
    // The products have been read once and the shift read is waiting, so the load is at the point
    // where it will be replaced.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1 && service.count(products) == 1; }));
    ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
    EXPECT_TRUE(open->catalog().isBusy());

    // Coming back to selling raises the revision: the running load gives up
    // its shift read and frees the view, and the new one reads again (the
    // cash section read the shift too, for the cash model).
    workspace->setSection(ZeltoSection::cash);
    // Two changes are needed, since the revision rises only on coming back to selling from another
    // section.
    workspace->setSection(ZeltoSection::register_);
    // The second load waits on workspaceClock, so each pass moves it a little until the requests
    // appear. The three shift reads are the first load's, the cash section's and the second
    // load's.
    ASSERT_TRUE(until([&] {
        workspaceClock.advance(std::chrono::milliseconds(80));
        return service.count(products) == 2 && service.count(shift) == 3;
    }));
    // The new load starts over at the first page and does not go on from where the old one
    // stopped.
    EXPECT_EQ(service.requests(products).at(1).queryValue(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_EQ(open->state().shiftStatus, ZeltoRegisterShiftStatus::loading) << "the abandoned read reports nothing";
    // Each answer takes the first held request off the list, so index 0 works until none is left,
    // the abandoned read included. Null data means that there is no shift, hence closed.
    while (service.heldCount() > 0)
        service.answerHeld(0, FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", nullptr}})));
    ASSERT_TRUE(until([&] { return !open->catalog().isBusy(); }));
    EXPECT_EQ(open->state().shiftStatus, ZeltoRegisterShiftStatus::closed);
}

TEST_F(WorkspaceTest, ReturnInTheSearchReadsTheFirstPageForTheTrimmedText)
{
    const QString products = QStringLiteral("/api/mobile/pos/products");
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC")),
                        FakeServiceCatalog::product(QStringLiteral("p-2"), QStringLiteral("Té"), QStringLiteral("TE1"))};
    ready();
    open(true);
    ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
    // The opening reads the whole catalog first; the search is then the only thing that can ask
    // for products.
    ASSERT_TRUE(until([&] { return open->state().initialRegisterSettled; }));
    auto* items = named<ZeltoCatalogItemsView>("zelto-connected-catalog");
    EXPECT_EQ(items->count(), 2);
    service.clearLog();
    auto* search = named<QLineEdit>("zelto-connected-search");
    // Spaces on both sides are there to be trimmed: the service and the applied query must see
    // "abc" alone.
    search->setText(QStringLiteral("  abc "));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return service.count(products) == 1 && !open->catalog().isBusy(); }));
    EXPECT_EQ(service.requests(products).at(0).queryValue(QStringLiteral("q")), QStringLiteral("abc"));
    EXPECT_EQ(open->catalog().appliedQuery(), QStringLiteral("abc"));
    // Only the product with code ABC matches, whatever the case; Té, with TE1, drops out.
    EXPECT_EQ(items->count(), 1);
    EXPECT_EQ(service.count(QStringLiteral("/api/mobile/pos/sessions/current")), 0) << "a search reads no shift";

    // Nothing new to search: the shortcut only focuses the field.
    named<QToolButton>("zelto-connected-search-button")->click();
    // One pass of the event loop, so that a search started by the button would have had its chance
    // before the count is read.
    QTest::qWait(0);
    EXPECT_EQ(service.count(products), 1);
}

TEST_F(WorkspaceTest, TheShiftBadgeSaysWhatTheShiftReadFound)
{
    // The service's side comes first, the shift or its failure, then the badge's words for it.
    struct Case {
        const char* name;
        std::optional<JsonValue> shift;
        bool fails;
        QString title;
    };
    JsonValue closing = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                      QStringLiteral("branch-1"));
    // A pending close on an otherwise open shift is enough to put it in review; here the payload
    // is an empty object.
    closing.set("pending_close_payload_json", "{}");
    const Case cases[] = {
        {"no shift", std::nullopt, false, QStringLiteral("Sin turno abierto")},
        {"a close pending", closing, false, QStringLiteral("Turno en revisión")},
        {"the read fails", std::nullopt, true, QStringLiteral("Turno sin confirmar")},
    };
    ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.shift = c.shift;
        // This handler is not removed afterwards, so the failing case has to stay the last one.
        if (c.fails)
            service.on("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                       [](const FakeService::Request&) { return FakeService::Reply::empty(500); });
        open(true);
        // The opening settles even when the shift read fails, so the register does not hang on a
        // service error.
        ASSERT_TRUE(until([&] { return workspace->registerWorkspace()->state().initialRegisterSettled; }));
        EXPECT_EQ(named<ZeltoRegisterShiftBadge>("zelto-connected-shift")->text(), c.title);
        // Whatever the badge says, selling stays open to use; the shift is asked for at the quote.
        EXPECT_TRUE(named("zelto-connected-selling")->isEnabled());
        workspace.reset();
    }
}

TEST_F(WorkspaceTest, WhileTheAccountWorksWithoutARegisterItSaysItIsAskingTheService)
{
    // reg-9 is not among the active registers, so the restore signs in and leaves the choice of a
    // register open.
    saveSession(destination(QStringLiteral("reg-9")));
    await(account->restore());
    open(true);
    ASSERT_EQ(workspace->detail(), Detail::chooseRegister);
    // Kept so that the held request can be answered with the same list, and nothing but the
    // waiting changes on the screen.
    const JsonValue registers = fake.registers;
    service.on("GET", QStringLiteral("/api/mobile/pos/registers"),
               [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    // Started without being awaited: awaiting it here would never end, since its request is held
    // until the test answers it.
    Started<void> refreshing(account->refreshRegisters());
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    EXPECT_EQ(workspace->detail(), Detail::loading);
    EXPECT_TRUE(shown("zelto-connected-loading"));
    EXPECT_FALSE(menuEntry("zelto-workspace-sign-out")->isEnabled()) << "no sign-out while the account works";
    service.answerHeld(0, FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", registers}})));
    // Ends the refresh before the window is checked, so the account is no longer at work.
    refreshing.result();
    EXPECT_EQ(workspace->detail(), Detail::chooseRegister);
    EXPECT_TRUE(menuEntry("zelto-workspace-sign-out")->isEnabled());
}

TEST_F(WorkspaceTest, ASettingsRequestForHelpBeforeAnyRegisterShowsHelp)
{
    // The last argument is the access to the point of sale. Without it the window shows the
    // restricted notice in place of a register choice.
    fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1", false);
    saveSession(destination());
    await(account->restore());
    open(true);
    EXPECT_EQ(workspace->detail(), Detail::restricted);
    EXPECT_TRUE(shown("zelto-connected-no-access"));
    navigation.open(ZeltoSettingsNavigation::Destination::localOptions());
    // A destination that this window cannot show is left in place for whoever can; taking it would
    // lose the request.
    EXPECT_TRUE(navigation.request()) << "the local register's options are not taken here";
    navigation.open(ZeltoSettingsNavigation::Destination::to(ZeltoSection::support));
    // Help needs no register, so the request is taken, cleared and turned into the section.
    EXPECT_FALSE(navigation.request());
    EXPECT_EQ(workspace->section(), ZeltoSection::support);
    EXPECT_EQ(workspace->detail(), Detail::support);
    EXPECT_TRUE(shown("zelto-connected-support"));
    EXPECT_TRUE(shown("zelto-connected-support-sections"));
}

TEST_F(WorkspaceTest, TheSidebarIsAPlainListUntilARegisterIsChosenAndFollowsTheChoice)
{
    saveSession(destination(QStringLiteral("reg-9")));
    await(account->restore());
    open(true);
    int settingsOpened = 0;
    // Only counts the calls, so each press of the settings row can be checked without a real
    // window.
    workspace->setOpenSettings([&] { ++settingsOpened; });
    auto* sidebar = named<ZeltoPOSSidebar>("zelto-pos-sidebar");
    ASSERT_NE(sidebar, nullptr);
    // The sidebar goes by whether a register is chosen, and the pointer to it is kept to show that
    // it is never rebuilt.
    EXPECT_FALSE(sidebar->registerStyle());

    struct Case {
        const char* name;
        bool registerChosen;
        std::optional<ZeltoSection> section;
        Detail detail;
    };
    // The order matters: each row starts from the register and section that the one before it
    // left, so the last two really do lose a register that was open.
    const Case cases[] = {
        {"no register, nothing chosen", false, std::nullopt, Detail::chooseRegister},
        {"no register, selling", false, ZeltoSection::register_, Detail::chooseRegister},
        {"no register, cash", false, ZeltoSection::cash, Detail::chooseRegister},
        {"no register, help", false, ZeltoSection::support, Detail::support},
        {"a register, help", true, ZeltoSection::support, Detail::registerWorkspace},
        {"a register, cash", true, ZeltoSection::cash, Detail::registerWorkspace},
        {"a register, nothing chosen", true, std::nullopt, Detail::registerWorkspace},
        {"the register gone, help", false, ZeltoSection::support, Detail::support},
        {"the register gone, customers", false, ZeltoSection::customers, Detail::chooseRegister},
    };
    const JsonValue registers = fake.registers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account is touched only when the row asks for a change, so rows that agree with the
        // last one test the section alone.
        if (c.registerChosen != account->scope().has_value()) {
            if (c.registerChosen) {
                await(account->selectRegister(QStringLiteral("reg-1")));
            } else {
                // The register leaves the branch's active ones.
                fake.registers = JsonValue(JsonValue::Array{});
                // With an empty list from the service, the account gives up its register as it
                // would if the branch had retired it.
                await(account->refreshRegisters());
                fake.registers = registers;
            }
        }
        ASSERT_EQ(account->scope().has_value(), c.registerChosen);
        // The same sidebar changes its layout in place.
        ASSERT_EQ(named<ZeltoPOSSidebar>("zelto-pos-sidebar"), sidebar);
        EXPECT_EQ(sidebar->registerStyle(), c.registerChosen);
        // No row of the sidebar stands for having nothing chosen, so that case is set on the
        // workspace directly.
        if (c.section)
            sidebar->row(*c.section)->click();
        else
            workspace->setSection(std::nullopt);
        EXPECT_EQ(workspace->section(), c.section);
        EXPECT_EQ(workspace->detail(), c.detail);
        // An unset section is equal to none of them, so in those cases no row may be checked;
        // otherwise exactly the chosen one is.
        for (const ZeltoSection section : ZeltoSections::allCases) {
            // The joined string lives until the end of the statement, so the pointer from c_str()
            // is good for the whole call.
            QAbstractButton* row = named<QAbstractButton>(("zelto-pos-" + std::string(rawValue(section))).c_str());
            ASSERT_EQ(row, sidebar->row(section));
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(row->isChecked(), c.section == section) << rawValue(section);
        }
        // The wordmark heads the plain list only.
        bool wordmark = false;
        // The wordmark may exist while hidden, so it counts only when it is visible.
        for (QWidget* child : sidebar->findChildren<QWidget*>())
            wordmark = wordmark || (child->isVisible() && child->accessibleName() == QStringLiteral("Quembino Zelto"));
        EXPECT_EQ(wordmark, !c.registerChosen);

        // Settings opens the settings window and leaves the section as it is.
        const int opened = settingsOpened;
        // The settings row is no section, so it must call the callback once and leave the choice
        // and the page behind it alone.
        named<QAbstractButton>("zelto-pos-settings")->click();
        EXPECT_EQ(settingsOpened, opened + 1);
        EXPECT_EQ(workspace->section(), c.section);
        EXPECT_EQ(workspace->detail(), c.detail);
    }
}

// A picker the context leaves disabled says why under it.
TEST_F(WorkspaceTest, ThePickersOfferWhatTheContextAllows)
{
    const QString noOtherBranch = QStringLiteral("Quembino no ofrece otra sucursal para tu cuenta.");
    const QString noSwitching = QStringLiteral("Quembino no permite cambiar de sucursal con tu cuenta.");
    // extra is laid over the plain context, so each case names only what differs from it.
    struct Case {
        const char* name;
        JsonValue::Object extra;
        bool posAccess;
        QStringList companies;
        bool branchEnabled;
        // Under the branch picker; empty: nothing.
        QString branchNote;
    };
    const JsonValue::Object other{{"tenantId", "tenant-2"},
                                  {"tenantDocumentId", "tdoc-2"},
                                  {"tenantName", "Otra"},
                                  {"role", "owner"},
                                  {"primaryBranchDocumentId", "branch-9"},
                                  {"primaryBranchName", "Norte"},
                                  {"isActive", true}};
    // A full company, copied so that the missing primary branch is the one thing that can keep it
    // off the list.
    JsonValue branchless(other);
    branchless.set("tenantId", "tenant-3");
    branchless.set("tenantDocumentId", "tdoc-3");
    branchless.set("tenantName", "Sin sucursal");
    branchless.set("primaryBranchDocumentId", "");
    // The branch offered in two of the cases, once without the switching flag and once with it.
    const JsonValue::Array branches{JsonValue(JsonValue::Object{{"documentId", "branch-2"}, {"name", "Sur"}})};
    // The branch picker goes by the switching flag, not by the branches offered. Flag off with a
    // branch offered says that switching is not allowed; flag off with none says that there is no
    // other; flag on leaves the picker enabled with no note, even without another branch.
    const Case cases[] = {
        {"a company without a primary branch is not offered",
         {{"workspaces", JsonValue(JsonValue::Array{JsonValue(other), branchless})}},
         true,
         {QStringLiteral("Café Centro"), QStringLiteral("Otra")},
         false,
         noOtherBranch},
        {"branch options without the switching flag", {{"branchOptions", JsonValue(branches)}}, true,
         {QStringLiteral("Café Centro")}, false, noSwitching},
        {"switching allowed, no other branch offered", {{"canSwitchBranch", true}}, true,
         {QStringLiteral("Café Centro")}, true, QString()},
        {"branch switching allowed", {{"branchOptions", JsonValue(branches)}, {"canSwitchBranch", true}}, true,
         {QStringLiteral("Café Centro")}, true, QString()},
        {"no register access", {}, false, {QStringLiteral("Café Centro")}, false, noOtherBranch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1", c.posAccess);
        for (const auto& [key, value] : c.extra)
            context.set(key, value);
        // Put in place before the restore, which is when the account reads its context.
        fake.context = context;
        saveSession(destination());
        await(account->restore());
        open(true);
        workspace->setShowWorkspace(true);
        auto* company = named<QComboBox>("zelto-connected-company");
        ASSERT_NE(company, nullptr);
        QStringList offered;
        for (int row = 0; row < company->count(); ++row)
            offered << company->itemText(row);
        // The whole list is compared in order, the current company first, so an extra company
        // fails as surely as a missing one.
        EXPECT_EQ(offered, c.companies);
        EXPECT_EQ(named<QComboBox>("zelto-connected-branch")->isEnabled(), c.branchEnabled);
        auto* note = named<QLabel>("zelto-connected-branch-note");
        ASSERT_NE(note, nullptr);
        // A hidden note may still hold a text, so what counts is what the cashier can read:
        // nothing when it is hidden.
        EXPECT_EQ(note->isVisible() ? note->text() : QString(), c.branchNote);
        // The register picker and its refresh button come and go together with the access to the
        // point of sale.
        EXPECT_EQ(shown("zelto-connected-register"), c.posAccess);
        EXPECT_EQ(shown("zelto-connected-refresh-registers"), c.posAccess);
        workspace.reset();
        // Signed out so that the next case restores its own session with its own context.
        await(account->signOut());
    }
}

// Takes its picture cache and its local host from the photo tests; the avatar needs nothing more.
class AvatarTest : public PhotoCacheTest {};

TEST_F(AvatarTest, OnlyAnHttpsPictureIsFetched)
{
    serve("/ana.png", PhotoFiles::png(8, 8));
    // The same host and path with only the scheme changed, so a refusal can have no other cause
    // than the scheme.
    QUrl plain = host.url("/ana.png");
    plain.setScheme(QStringLiteral("http"));
    struct Case {
        const char* name;
        std::optional<QString> image;
        bool fetched;
    };
    const Case cases[] = {
        {"https", host.url("/ana.png").toString(), true},
        {"http", plain.toString(), false},
        {"a file", QStringLiteral("file:///etc/passwd"), false},
        {"data", QStringLiteral("data:image/png;base64,iVBORw0KGgo="), false},
        {"none", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its own requests, and the https one has just made one.
        host.server.clearLog();
        // The avatar lives for this pass of the loop only and is built on the fixture's cache.
        ZeltoConnectedAvatar avatar(c.image, nullptr, cache.get());
        avatar.show();
        EXPECT_EQ(avatar.fetchesPicture(), c.fetched);
        if (c.fetched) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return avatar.showsPicture(); }, 20000));
            EXPECT_EQ(host.count("/ana.png"), 1);
        } else {
            // Gives a fetch that should not have begun the chance to reach the host before the
            // requests are counted.
            QTest::qWait(0);
            EXPECT_FALSE(avatar.showsPicture());
            // Counts requests for any path, so an attempt under another address would show as
            // well.
            EXPECT_EQ(host.server.requests().size(), 0);
        }
    }
}

}  // namespace

namespace {

// The register's cash model is the workspace's own, on its scope, and the
// cash section has it read the shift.
TEST_F(WorkspaceTest, TheCashSectionReadsTheRegistersShift)
{
    ready();
    open(true);
    ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
    ASSERT_NE(open, nullptr);
    // A cash model on another scope would read a different register's shift.
    EXPECT_EQ(open->cash().scope(), open->scope());
    // The model exists from the opening but has read nothing; it stays at loading until its
    // section is chosen.
    EXPECT_EQ(open->cash().state().kind, ZeltoConnectedCashState::Kind::loading);
    workspace->setSection(ZeltoSection::cash);
    // Any other state will do: what matters is that choosing the section started the read and that
    // its answer arrived.
    EXPECT_TRUE(until([&] { return open->cash().state().kind != ZeltoConnectedCashState::Kind::loading; }));
}

}  // namespace
