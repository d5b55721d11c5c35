/*
 * Drives the register's scan field in a real workspace window whose service, sales history, clock
 * and camera are fakes. A code goes first to the catalog; an article found there joins the sale
 * with the scan quantity, and a code that is no article is searched among the branch's past sales,
 * whose order then opens in a sheet. The ScanTest fixture fills the fakes before settled() builds
 * the window, since the window starts loading as it opens. Two plain tests below check the rules
 * behind this without a window: the outcome of a scan by its steps, and the matching of a code to
 * a sale.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCodeRow.h"
#include "connected/workspace/ZeltoConnectedCodeScan.h"
#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "connected/workspace/ZeltoConnectedScannedOrder.h"
#include "connected/workspace/ZeltoConnectedWorkspace.h"
#include "domain/ZeltoError.h"
#include "entry/camera/ZeltoCameraScanner.h"
#include "entry/ZeltoScanQuantityControl.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeCamera.h"
#include "support/FakeServiceCatalog.h"
#include "support/LayoutCheck.h"
#include "support/FakeServiceSales.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoSettingsNavigation.h"

using namespace ConnectedTest;

namespace {

// The catalog's list. An article's own read is this path with "/" and its id behind it, so a
// comparison with the bare path leaves those reads out.
const QString kScanProducts = QStringLiteral("/api/mobile/pos/products");
const QString kOrders = QStringLiteral("/api/mobile/pos/orders");

// A row of the sales history as the service sends it. The id and the folio are given apart so that
// a test can tell by which of the two a scan found the sale.
JsonValue pastSale(const char* id, const char* folio)
{
    return JsonValue(JsonValue::Object{{"documentId", JsonValue(id)},
                                       {"order_number", JsonValue(folio)},
                                       {"order_status", JsonValue("completed")},
                                       {"total", JsonValue(int64_t(1250))}});
}

// The register open on reg-1 with one article, Café (SKU "ABC"), and two
// earlier sales of the branch in the service's history.
class ScanTest : public AccountTest {
protected:
    // The fakes are filled here and the window is built later by settled(), so a test can still
    // add articles or hold replies before the first load.
    void SetUp() override
    {
        AccountTest::SetUp();
        useOwnDataFolder();
        catalog.products = {FakeServiceCatalog::product(
            QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC"),
            {{"trackStock", JsonValue(false)}, {"id", JsonValue(1)}, {"taxCategoryCode", JsonValue("standard")}})};
        catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                      QStringLiteral("branch-1"));
        sales.pastSales = {pastSale("ord-77", "F-77"), pastSale("doc-9", "A-12")};
    }
    void TearDown() override
    {
        // The window was built on the base fixture's account. Without this reset it would live on
        // until the fixture's destructor, after the base's TearDown() has run.
        workspace.reset();
        AccountTest::TearDown();
    }

    // The register open and its first loads over; with `catalogRead`, the
    // scans' first full read of its catalog too.
    ZeltoConnectedRegisterWorkspace& settled(bool catalogRead = true)
    {
        ready();
        workspace = std::make_unique<ZeltoConnectedWorkspace>(
            *account, [] {}, [] {}, &navigation, settings, true, workspaceClock);
        workspace->resize(1100, 720);
        workspace->show();
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        // A fatal assertion needs a function that returns void. This one returns a reference, so a
        // failure here or in the wait below is recorded and the test goes on.
        EXPECT_NE(open, nullptr);
        // Three things must be over: the register's first settling, the catalog's own loading and,
        // if asked for, the scans' full read. A test that counts requests needs the last one too,
        // or late pages would land in its count.
        EXPECT_TRUE(until([&] {
            return open->state().initialRegisterSettled && !open->catalog().isBusy()
                && !(catalogRead && open->catalog().scanLookup().state().fullRead);
        }));
        return *open;
    }
    // Searches the whole window by object name and gives null when no widget of that type bears
    // the name.
    template <typename T = QWidget>
    T* named(const char* name) const
    {
        return workspace->findChild<T*>(QString::fromLatin1(name));
    }
    // Keeps the event loop running while it polls, which the replies and timers need to make
    // progress, and gives false after 20 seconds.
    bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    QLineEdit* field() const { return named<QLineEdit>("zelto-connected-scan"); }
    // The code as a keyboard-wedge scanner sends it: the text, then Return.
    void submit(ZeltoConnectedRegisterWorkspace& open, const QString& code)
    {
        field()->setText(code);
        QTest::keyClick(field(), Qt::Key_Return);
        // A failed assertion leaves this helper but not the test that called it. A code that
        // starts no lookup passes at once, as the catalog was not busy to begin with.
        ASSERT_TRUE(until([&] { return !open.catalog().isBusy(); }));
    }
    // Goes through the control as a person would: the click brings up the editor, the text
    // replaces what it held, and the button named after the control with "-done" takes the number
    // over.
    void setScanQuantity(const QString& typed)
    {
        auto* control = named<ZeltoScanQuantityControl>("zelto-connected-scan-quantity");
        control->click();
        ASSERT_NE(control->editor(), nullptr);
        control->editor()->findChild<QLineEdit*>()->setText(typed);
        control->editor()->findChild<QPushButton*>(control->objectName() + QStringLiteral("-done"))->click();
    }
    // Gives null both when there is no panel and when there is one but hidden, so tests can ask
    // for "no order on screen" without caring which it is.
    ZeltoConnectedLinkedOrderPanel* orderSheet() const
    {
        auto* panel = workspace->findChild<ZeltoConnectedLinkedOrderPanel*>();
        return panel && panel->isVisible() ? panel : nullptr;
    }

    // In the order the shop takes their routes: the catalog's read of one
    // article is not the operations' catch-all.
    FakeServiceOperations operations{service, fake};
    FakeServiceCatalog catalog{service, fake};
    // Built on the operations fake, so it has to be declared after it.
    FakeServiceSales sales{operations};
    // The workspace is handed the clock, the settings and the navigation. Members are destroyed in
    // reverse order, so all three must stay declared before it.
    FakeClock workspaceClock;
    ZeltoMemorySettingsStore settings;
    ZeltoSettingsNavigation navigation;
    std::unique_ptr<ZeltoConnectedWorkspace> workspace;
};

// Runs every case on the same open register, so state left by one case has to be cleared before
// the next.
TEST_F(ScanTest, AScannedCodeOpensOnlyTheSaleWhoseIdOrFolioItNames)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    const QString longest = QString(200, u'7');
    struct Case {
        const char* name;
        QString code;
        std::optional<QString> opened;
        // The "q" of each history read; none: the service is not asked.
        QStringList searches;
    };
    // What is searched is the code without the spaces and "#" around it, its case kept: "f-77"
    // plus a line end is asked as "f-77" and still opens the sale with folio F-77. " # # " leaves
    // nothing to ask for. "A-1" is just the start of the folio A-12, which is not enough to open
    // that sale.
    const Case cases[] = {
        {"the exact document id", QStringLiteral("ord-77"), QStringLiteral("ord-77"), {"ord-77"}},
        {"the folio in another case", QStringLiteral("f-77\n"), QStringLiteral("ord-77"), {"f-77"}},
        {"a leading #", QStringLiteral("#F-77"), QStringLiteral("ord-77"), {"F-77"}},
        {"one sale found that it does not name", QStringLiteral("A-1"), std::nullopt, {"A-1"}},
        {"# alone", QStringLiteral(" # # "), std::nullopt, {}},
        {"201 bytes", longest + u'7', std::nullopt, {}},
        {"200 bytes are searched", longest, std::nullopt, {longest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sheet left open by the case before would make a case that opens nothing look as if it
        // had opened one.
        open.setCounterSheet(std::nullopt);
        // The fake adds each search to this list, so it is emptied to compare the searches of one
        // case.
        sales.historySearches.clear();
        submit(open, c.code);
        EXPECT_EQ(sales.historySearches, c.searches);
        EXPECT_EQ(operations.refusals, QStringList());
        if (c.opened) {
            ASSERT_TRUE(open.state().counterSheet);
            EXPECT_EQ(open.state().counterSheet->id, *c.opened);
            EXPECT_FALSE(open.state().counterSheet->readOnly);
            ASSERT_NE(orderSheet(), nullptr);
            EXPECT_EQ(orderSheet()->orderID(), *c.opened);
            EXPECT_EQ(open.catalog().notice(), QString());
        } else {
            // With no sale named, the state and the screen must agree that nothing is open, and
            // the notice says that there was no match.
            EXPECT_EQ(open.state().counterSheet, std::nullopt);
            EXPECT_EQ(orderSheet(), nullptr);
            EXPECT_EQ(open.catalog().notice(), ZeltoConnectedCodeScan::kNoMatch);
        }
        EXPECT_EQ(field()->text(), QString()) << "a verdict empties the field";
        // The codes here name sales or nothing, so none of them may put an article in the sale.
        EXPECT_TRUE(open.sale().catalogLines().empty());
    }
}

TEST_F(ScanTest, ClosingTheOrderSheetLeavesTheCounterFree)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    submit(open, QStringLiteral("F-77"));
    ASSERT_NE(orderSheet(), nullptr);
    orderSheet()->findChild<QPushButton*>(QStringLiteral("zelto-connected-linked-order-close"))->click();
    // The panel's going is waited for rather than expected right after the click. The register's
    // state is checked too, since it would otherwise still name an order that is no longer shown.
    EXPECT_TRUE(until([&] { return orderSheet() == nullptr; }));
    EXPECT_EQ(open.state().counterSheet, std::nullopt);
}

TEST_F(ScanTest, ASecondSubmitWhileTheFirstRunsIsIgnored)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    // Opening the register has read the list already, so the scan's share is the difference from
    // this count.
    const int reads = service.count(kScanProducts);
    field()->setText(QStringLiteral("F-77"));
    QTest::keyClick(field(), Qt::Key_Return);
    // This Return and the click on the look-up button come with no wait after the first Return,
    // while its lookup still runs. One catalog read and one history search at the end prove that
    // both were dropped and not queued.
    QTest::keyClick(field(), Qt::Key_Return);
    named<QToolButton>("zelto-connected-scan-look-up")->click();
    ASSERT_TRUE(until([&] { return !open.catalog().isBusy(); }));
    EXPECT_EQ(service.count(kScanProducts) - reads, 1);
    EXPECT_EQ(sales.historySearches, QStringList{"F-77"});
    EXPECT_EQ(open.state().counterSheet->id, QStringLiteral("ord-77"));
}

TEST_F(ScanTest, AScannedArticleGoesInWithTheScanQuantityWhichThenReturnsToOne)
{
    // A second article on the page, which the scan's result leaves out.
    catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p-2"), QStringLiteral("Té"),
                                                           QStringLiteral("TE1"), {{"trackStock", JsonValue(false)}}));
    ZeltoConnectedRegisterWorkspace& open = settled();
    EXPECT_EQ(ScreenTest::catalogTiles(*named("zelto-connected-catalog")).size(), 2u);
    setScanQuantity(QStringLiteral("5"));
    // The SKU is "ABC", so this also shows that an article's code is matched whatever its case.
    submit(open, QStringLiteral("abc"));
    ASSERT_EQ(open.sale().catalogLines().size(), 1u) << open.catalog().notice().toStdString();
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 5);
    // The quantity serves one scan. If it stayed at 5, the next article scanned would go in five
    // times unasked.
    EXPECT_EQ(named<ZeltoConnectedCodeRow>("zelto-connected-code-row")->scanQuantity(), 1);
    EXPECT_EQ(field()->text(), QString());
    ASSERT_TRUE(open.catalog().state().lookup);
    EXPECT_EQ(open.catalog().state().lookup->documentID, QStringLiteral("p-1"));
    // The catalog now shows the scan's result in place of its page, so one tile is left of the
    // two.
    EXPECT_EQ(ScreenTest::catalogTiles(*named("zelto-connected-catalog")).size(), 1u);
    EXPECT_EQ(sales.historySearches, QStringList()) << "an article is no order";

    // The scan says what it shows, and the way back brings the page again.
    EXPECT_EQ(open.catalog().resultCount(), QStringLiteral("Resultado del escaneo"));
    auto* back = named<QPushButton>("zelto-connected-back-to-catalog");
    ASSERT_TRUE(back->isVisible());
    back->click();
    // Checked with no wait after the click: going back drops the result and shows the page at
    // once.
    EXPECT_FALSE(open.catalog().state().lookup);
    EXPECT_EQ(open.catalog().resultCount(), QStringLiteral("2 artículos"));
    EXPECT_EQ(ScreenTest::catalogTiles(*named("zelto-connected-catalog")).size(), 2u);
    EXPECT_FALSE(back->isVisible());
}

// The register reads its whole catalog as it opens, three pages here: its
// own first page is that read's first too, and the other two are held. A
// code scanned meanwhile is answered once they came, the screen saying
// how far the read is until then.
TEST_F(ScanTest, AScanBeforeTheCatalogIsReadSaysHowFarItIsAndAddsTheArticleAtItsEnd)
{
    // These 249 and Café make 250 articles, enough for the three pages the notices below count.
    for (int i = 2; i <= 250; ++i)
        catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p-%1").arg(i),
                                                               QStringLiteral("Artículo %1").arg(i),
                                                               QStringLiteral("ART-%1").arg(i)));
    // The path is compared whole, so the article's own read passes while pages 2 and 3 wait for
    // release().
    catalog.hold = [](const FakeService::Request& request) {
        return request.path == kScanProducts && request.queryValue("page") != QStringLiteral("1");
    };
    // The full read cannot end while its pages are held, so waiting for it here would run into the
    // time limit.
    ZeltoConnectedRegisterWorkspace& open = settled(false);
    ASSERT_TRUE(until([&] { return service.heldIndex(kScanProducts) >= 0; }));
    EXPECT_EQ(open.catalog().notice(), QString()) << "nothing to say while no scan waits";
    auto* notice = named<QLabel>("zelto-connected-notice");

    workspaceClock.advance(std::chrono::seconds(1));
    field()->setText(QStringLiteral("abc"));
    QTest::keyClick(field(), Qt::Key_Return);
    const QString first = QStringLiteral("Preparando el catálogo… 1 de 3 páginas");
    ASSERT_TRUE(until([&] { return open.catalog().notice() == first; })) << open.catalog().notice().toStdString();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), first);
    EXPECT_TRUE(open.catalog().isBusy());
    EXPECT_FALSE(named<QToolButton>("zelto-connected-scan-look-up")->isEnabled());
    // The code stays in the field while its scan waits and is taken out once there is an answer.
    EXPECT_EQ(field()->text(), QStringLiteral("abc"));
    // Lets one page go. The scan must go on waiting: the count moves to 2 of 3 and the sale is
    // still empty.
    ASSERT_TRUE(catalog.release(kScanProducts));
    EXPECT_TRUE(until([&] { return notice->text() == QStringLiteral("Preparando el catálogo… 2 de 3 páginas"); }));
    EXPECT_TRUE(open.sale().catalogLines().empty());

    // There is nothing to release until the request for the last page has arrived and is held.
    ASSERT_TRUE(until([&] { return service.heldIndex(kScanProducts) >= 0; }));
    ASSERT_TRUE(catalog.release(kScanProducts));
    ASSERT_TRUE(until([&] { return !open.catalog().isBusy(); }));
    ASSERT_EQ(open.sale().catalogLines().size(), 1u) << open.catalog().notice().toStdString();
    EXPECT_EQ(open.catalog().state().lookup->documentID, QStringLiteral("p-1"));
    EXPECT_EQ(open.catalog().notice(), QString());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(field()->text(), QString());
    EXPECT_EQ(service.count(kScanProducts + QStringLiteral("/p-1")), 1) << "answered with the article's own read";

    // Every scan from then on costs that one request of the catalog.
    const auto catalogReads = [&] {
        const auto sent = service.requests();
        return std::count_if(sent.begin(), sent.end(), [](const FakeService::Request& request) {
            return request.path.startsWith(kScanProducts);
        });
    };
    const auto reads = catalogReads();
    submit(open, QStringLiteral("abc"));
    // The same article scanned again raises its line from 1 to 2.
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 2);
    EXPECT_EQ(catalogReads() - reads, 1);
}

TEST_F(ScanTest, ACodeTypedWhileTheLookupRunsStaysInTheField)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    setScanQuantity(QStringLiteral("5"));
    // While the article is read the quantity cannot change, and the person
    // starts typing the next code.
    std::optional<bool> quantityEnabled;
    // Set after settled(), so the loads of the opening do not set it off. It runs while the
    // service prepares its reply, which is a moment when the lookup is surely under way.
    catalog.alter = [&](const FakeService::Request& request, JsonValue&) {
        // An optional that holds false still counts as set, so this lets the body run for the
        // first catalog request and no later one.
        if (quantityEnabled || !request.path.startsWith(kScanProducts))
            return;
        quantityEnabled = named("zelto-connected-scan-quantity")->isEnabled();
        field()->setText(QStringLiteral("abc7"));
    };
    submit(open, QStringLiteral("abc"));
    // Also fails if the hook was not reached, as an empty optional does not equal false.
    EXPECT_EQ(quantityEnabled, false);
    ASSERT_EQ(open.sale().catalogLines().size(), 1u) << open.catalog().notice().toStdString();
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 5);
    EXPECT_EQ(named<ZeltoConnectedCodeRow>("zelto-connected-code-row")->scanQuantity(), 1);
    // The answer was for "abc". Emptying the field now would throw away the next code, so it is
    // left alone once its text differs from the code that was sent.
    EXPECT_EQ(field()->text(), QStringLiteral("abc7"));
}

TEST_F(ScanTest, AFailedLookupKeepsTheCodeForAnotherAttempt)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    // The failures are put in place after settled(), so the register opens as usual and the scan
    // is what meets them.
    service.on("GET", kScanProducts, [](const FakeService::Request&) { return FakeService::Reply::empty(503); });
    catalog.productFailure = 503;
    submit(open, QStringLiteral("abc"));
    EXPECT_FALSE(open.catalog().notice().isEmpty());
    EXPECT_EQ(field()->text(), QStringLiteral("abc"));
    EXPECT_TRUE(named<QToolButton>("zelto-connected-scan-look-up")->isEnabled());
    EXPECT_EQ(open.catalog().state().lookup, std::nullopt);
    EXPECT_TRUE(open.sale().catalogLines().empty());
    // A failed catalog read leaves open whether the code is an article, so the scan stops there
    // and does not go on to the sales.
    EXPECT_EQ(sales.historySearches, QStringList());
}

TEST_F(ScanTest, TheCameraIsOfferedAndABlankCodeDoesNothing)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    auto* camera = named<QToolButton>("zelto-connected-camera-scan");
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->isEnabled());
    const int reads = service.count(kScanProducts);
    submit(open, QStringLiteral("   "));
    // Spaces alone start no request. The field keeps them, and the look-up button is off because
    // there is no code to look up.
    EXPECT_EQ(service.count(kScanProducts), reads);
    EXPECT_EQ(field()->text(), QStringLiteral("   "));
    EXPECT_FALSE(named<QToolButton>("zelto-connected-scan-look-up")->isEnabled());
    // What the camera reads replaces what was typed and is looked up.
    named<ZeltoConnectedCodeRow>("zelto-connected-code-row")->onScan(QStringLiteral("F-77"));
    ASSERT_TRUE(until([&] { return !open.catalog().isBusy(); }));
    EXPECT_EQ(open.state().counterSheet->id, QStringLiteral("ord-77"));
}

TEST_F(ScanTest, AFrameOfAnArticlesCodeAddsItWithTheScanQuantity)
{
    ZeltoConnectedRegisterWorkspace& open = settled();
    // The layout check on the camera sheet further down is made with the window at this size.
    workspace->resize(1024, 700);
    FakeCamera camera;
    // The fake devices must be in place before the camera button is pressed, as the sheet opens
    // from that click.
    named<ZeltoConnectedCodeRow>("zelto-connected-code-row")->setCameraDevices(camera.devices());
    setScanQuantity(QStringLiteral("4"));
    named<QToolButton>("zelto-connected-camera-scan")->click();
    auto* sheet = workspace->findChild<ZeltoCameraScanner*>(QStringLiteral("zelto-camera-scanner"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return sheet->isVisible(); }));
    // The sheet may be deleted once it has read a code. The guarded pointer turns null then, where
    // the plain one would dangle.
    QPointer<ZeltoCameraScanner> watched(sheet);
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-camera-activate"))->click();
    // Opening the sheet does not start the camera; it has to be activated, and a frame shown
    // before it reads could be missed.
    ASSERT_TRUE(until([&] { return sheet->model().state() == ZeltoCameraScannerModel::State::reading; }));
    EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
    camera.source()->show(CameraFrames::nv12(ZXing::BarcodeFormat::Code128, "ABC"));
    ASSERT_TRUE(until([&] { return !watched || !watched->isVisible(); }));
    // The catalog is not busy before the lookup starts either, so that alone could pass too early.
    // Waiting for a line in the sale as well makes sure that the scan is over.
    ASSERT_TRUE(until([&] { return !open.catalog().isBusy() && !open.sale().catalogLines().empty(); }));
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 4);
    EXPECT_EQ(named<ZeltoConnectedCodeRow>("zelto-connected-code-row")->scanQuantity(), 1);
    // The camera must be let go after the scan, and that may come a little later than the closing
    // of the sheet.
    EXPECT_TRUE(until([&] { return !camera.script->open; }));
}

// The outcome rules of one scan, with steps that answer at once.
TEST(CodeScanTest, TheOutcomeFollowsWhatEachStepAnswered)
{
    // The id is enough here: the steps below are stand-alone lambdas that look at nothing else of
    // the article.
    const ZeltoConnectedProduct cafe = [] {
        ZeltoConnectedProduct product;
        product.documentID = QStringLiteral("p-1");
        return product;
    }();
    enum class Product { found, none, fails, cancelled };
    enum class Order { opens, none, fails };
    enum class Add { works, refused };
    struct Case {
        const char* name;
        Product product;
        bool canAdd;
        Add add;
        Order order;
        std::optional<QString> notice;
        bool settled;
        bool added;
        int adds;
    };
    const QString refusal = QStringLiteral("La orden admite hasta 200 productos distintos.");
    // A scan is settled when the code got its answer, even if that is "no match" or a locked
    // order. A refusal, a failure or a cancelled read leaves it unsettled, and a cancelled one
    // gives no notice either. A locked order is noticed before add is called, hence 0 adds, while
    // a refusal comes out of add itself, hence 1.
    const Case cases[] = {
        {"an article that goes in", Product::found, true, Add::works, Order::none, std::nullopt, true, true, 1},
        {"an article the order cannot take now", Product::found, false, Add::works, Order::none,
         ZeltoConnectedCodeScan::kOrderLocked, true, false, 0},
        {"an article the order refuses", Product::found, true, Add::refused, Order::none, refusal, false, false, 1},
        {"an order's folio", Product::none, true, Add::works, Order::opens, std::nullopt, true, false, 0},
        {"neither", Product::none, true, Add::works, Order::none, ZeltoConnectedCodeScan::kNoMatch, true, false, 0},
        {"the order read fails", Product::none, true, Add::works, Order::fails, QStringLiteral("Sin conexión."),
         false, false, 0},
        {"the catalog read fails", Product::fails, true, Add::works, Order::none, QStringLiteral("Sin conexión."),
         false, false, 0},
        {"the catalog read is cancelled", Product::cancelled, true, Add::works, Order::none, std::nullopt, false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int adds = 0;
        int64_t addedQuantity = 0;
        QStringList asked;
        ZeltoConnectedCodeScan::Steps steps;
        // The steps are coroutines that reach the locals of this loop by reference, so the steps
        // and those locals must live until await() returns. An exception thrown inside comes out
        // where the scan awaits the step.
        steps.product = [&](QString code) -> QCoro::Task<std::optional<ZeltoConnectedProduct>> {
            asked << code;
            if (c.product == Product::fails)
                throw ZeltoError::invalid(QStringLiteral("Sin conexión."));
            if (c.product == Product::cancelled)
                throw ZeltoCancelled();
            co_return c.product == Product::found ? std::optional(cafe) : std::nullopt;
        };
        steps.canAdd = [&] { return c.canAdd; };
        steps.add = [&](const ZeltoConnectedProduct&, int64_t quantity) {
            // Counted before the refusal is thrown, so a refused add is seen as tried.
            ++adds;
            addedQuantity = quantity;
            if (c.add == Add::refused)
                throw ZeltoError::invalid(refusal);
        };
        steps.findOrder = [&](QString code) -> QCoro::Task<bool> {
            // Both lookups note the code they were given, so one check at the end covers the
            // catalog and the order search.
            asked << code;
            if (c.order == Order::fails)
                throw ZeltoError::invalid(QStringLiteral("Sin conexión."));
            co_return c.order == Order::opens;
        };
        // The code keeps its space and line end on purpose, to show that run() hands it on
        // untouched. The 4 is the quantity that add must receive.
        const auto outcome = await(ZeltoConnectedCodeScan::run(QStringLiteral(" abc\n"), 4, steps));
        EXPECT_EQ(outcome.notice, c.notice);
        EXPECT_EQ(outcome.settled, c.settled);
        EXPECT_EQ(outcome.added, c.added);
        EXPECT_EQ(adds, c.adds);
        if (adds) {
            EXPECT_EQ(addedQuantity, 4);
        }
        EXPECT_EQ(outcome.lookup.has_value(), c.product == Product::found) << "a found article stays shown";
        for (const QString& code : asked)
            EXPECT_EQ(code, QStringLiteral(" abc\n")) << "the code goes out as it was read";
    }
}

TEST(ScannedOrderTest, TheSearchTextAndThePick)
{
    // Spaces and "#" are taken off both ends in whatever order they come, while the "-" inside
    // stays. When nothing is left there is no search text at all, rather than an empty one.
    EXPECT_EQ(ZeltoConnectedScannedOrder::searchText(QStringLiteral(" ##F-1#\n")), QStringLiteral("F-1"));
    EXPECT_EQ(ZeltoConnectedScannedOrder::searchText(QStringLiteral("#\t#")), std::nullopt);
    // 100 two-byte letters are 200 bytes; one more letter is too long.
    EXPECT_EQ(ZeltoConnectedScannedOrder::searchText(QString(100, QChar(0xF1))), QString(100, QChar(0xF1)));
    EXPECT_EQ(ZeltoConnectedScannedOrder::searchText(QString(100, QChar(0xF1)) + u'a'), std::nullopt);

    const auto sale = [](const char* id, std::optional<QString> folio) {
        ZeltoConnectedSaleSummary summary;
        summary.id = QString::fromLatin1(id);
        summary.folio = std::move(folio);
        return summary;
    };
    // "ord-1" is the id of the first sale and also the folio of the third, whose own id differs
    // from it just in case. The first sale has no folio, which the matching must bear.
    const std::vector<ZeltoConnectedSaleSummary> sales{sale("ord-1", std::nullopt), sale("ord-2", QStringLiteral("Ñ-2")),
                                                       sale("ORD-1", QStringLiteral("ord-1"))};
    EXPECT_EQ(ZeltoConnectedScannedOrder::pick(QStringLiteral("ord-1"), sales), QStringLiteral("ord-1"));
    // Ignoring case has to work beyond ASCII: "ñ-2" finds the folio "Ñ-2".
    EXPECT_EQ(ZeltoConnectedScannedOrder::pick(QStringLiteral("ñ-2"), sales), QStringLiteral("ord-2"));
    // No id is spelled exactly "Ord-1", so the first sale is passed over and the third is found by
    // its folio.
    EXPECT_EQ(ZeltoConnectedScannedOrder::pick(QStringLiteral("Ord-1"), sales), QStringLiteral("ORD-1"))
        << "an id matches exactly, a folio ignoring case";
    EXPECT_EQ(ZeltoConnectedScannedOrder::pick(QStringLiteral("ord"), {sale("ord-3", QStringLiteral("F-3"))}),
              std::nullopt)
        << "the only sale found is no answer";
}

}  // namespace

// "#" and the folio of an order with a balance open it in "Pedido", where a
// payment on account is recorded once, however often it is pressed.
TEST_F(ScanTest, AFolioOpensTheOrderWhereAPaymentOnAccountIsRecordedOnce)
{
    // The order must exist before the register opens and the scan looks for it.
    const FakeServiceSales::Order order = sales.makeOpenOrder(100000);
    ZeltoConnectedRegisterWorkspace& open = settled();
    // Taken before the scan, so that the check at the end sees how far the payment moved it.
    const int64_t revision = open.state().catalogRevision;
    submit(open, "#" + order.folio);
    ASSERT_NE(orderSheet(), nullptr);
    EXPECT_EQ(orderSheet()->orderID(), order.documentID);
    auto& detail = orderSheet()->pane().detail();
    // The sheet is there before its order can be paid. The payment controls are used once the
    // detail has loaded and allows a payment; if it does not, the failure is printed.
    ASSERT_TRUE(until([&] { return detail.mayClose() && detail.model().state().canPay(); }))
        << detail.model().state().failure.value_or("").toStdString();
    // Looks inside the sheet and gives a plain QWidget. The casts below are unchecked, so each
    // name must belong to a widget of the type it is cast to.
    const auto find = [&](const char* name) { return orderSheet()->findChild<QWidget*>(QString::fromLatin1(name)); };
    static_cast<QPushButton*>(find("zelto-connected-order-payment-open"))->click();
    auto* amount = static_cast<QLineEdit*>(find("zelto-connected-order-payment-amount"));
    // keyClicks() adds to the text that is there, so an amount already filled in would run into
    // the one typed.
    amount->clear();
    QTest::keyClicks(amount, "420.50");
    // 500 received for 420.50 leaves 79.50 to give back, which is why the change is expected on
    // screen below.
    QTest::keyClicks(static_cast<QLineEdit*>(find("zelto-connected-order-payment-received")), "500");
    static_cast<QCheckBox*>(find("zelto-connected-order-payment-confirmed"))->setChecked(true);
    // From here on this name hides the fixture's submit().
    auto* submit = static_cast<QPushButton*>(find("zelto-connected-order-payment-submit"));
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    // Pressed again before the first payment is answered. The single payment counted below shows
    // that this press sent nothing.
    submit->click();
    ASSERT_TRUE(until([&] { return detail.mayClose() && detail.model().state().message; }));
    EXPECT_EQ(static_cast<QLabel*>(find("zelto-connected-order-message"))->text(), "Abono confirmado en Quembino.");
    EXPECT_TRUE(find("zelto-connected-order-change")->isVisible());
    EXPECT_EQ(sales.paymentsOnAccount().size(), 1u);
    // The payment moves the register's catalog revision by one step, in spite of the two presses.
    EXPECT_EQ(open.state().catalogRevision, revision + 1);
    EXPECT_EQ(operations.refusals, QStringList());
}
