/*
 * Drives a real catalog view against a fake service, a clock the tests advance by hand and
 * settings kept in memory. A test fills the fake's products, categories and shift, then opens the
 * view, because the first load already reads them. It then acts through widgets found by object
 * name, or through new inputs and revisions, and waits for the load to end. What it checks is both
 * sides: the requests the service received and what the view's state, widgets and callbacks show.
 * The fake's hooks break a reply or hold it back, which makes failures and half-finished loads
 * repeatable.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCodeScan.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeServiceCatalog.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoCatalogDensity.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

// The hooks compare request paths with these to break or hold one kind of read and leave the
// others alone, and the counts of reads are kept by the same paths.
const QString kProducts = QStringLiteral("/api/mobile/pos/products");
const QString kCategories = QStringLiteral("/api/mobile/pos/categories");
const QString kShift = QStringLiteral("/api/mobile/pos/sessions/current");
using Status = ZeltoRegisterShiftStatus;

class CatalogViewTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // An open shift is the default, so a plain load ends in Status::open. A test that needs
        // another outcome replaces the shift before it opens the view.
        catalog.shift =
            FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"), QStringLiteral("branch-1"));
        ready();
    }
    void TearDown() override
    {
        // The view is built on the base's scope and account, so it goes before the base tears
        // down. Its report callback also writes to reports, a member declared after the view and
        // so destroyed before it; resetting here keeps the callback from outliving the list.
        view.reset();
        AccountTest::TearDown();
    }

    // Inputs of an active register that may add articles. The callbacks only record what they are
    // given. Each call builds a fresh value, so a test changes the one field it cares about and
    // hands the rest over as they are.
    ZeltoConnectedCatalogView::Inputs inputs()
    {
        ZeltoConnectedCatalogView::Inputs in;
        in.isActive = true;
        in.canAdd = true;
        in.add = [this](const ZeltoConnectedProduct& product) { added.append(product.documentID); };
        in.refreshStock = [this](QStringList ids) -> QCoro::Task<> {
            // One entry per ask, with the ids in the order the view gave them. A test can thus
            // check the number of asks, their contents and the sorting in one comparison.
            stockAsks.append(ids.join(QLatin1Char(',')));
            co_return;
        };
        return in;
    }
    // Shown, loaded once and idle.
    ZeltoConnectedCatalogView& open(std::optional<ZeltoConnectedCatalogView::Inputs> given = std::nullopt)
    {
        // idle() looks at the last report, so a status left by an earlier view could pass for the
        // end of this load before the new view has reported anything.
        reports.clear();
        view = std::make_unique<ZeltoConnectedCatalogView>(
            scope(), ZeltoConnectedCatalogClient::over(*account), settings, true, clock,
            [this](Status status) { reports.append(status); });
        // The inputs go in before the first revision, so the load already runs with them. Revision
        // 0 is the first one the view gets; tests pass 1 later to ask for a refresh.
        view->setInputs(given ? std::move(*given) : inputs());
        view->resize(900, 700);
        view->show();
        view->setRevision(0);
        // EXPECT, because a gtest ASSERT returns without a value and cannot stand in a function
        // that returns a reference. A view that never settles fails the test but the body goes on.
        EXPECT_TRUE(idle());
        return *view;
    }
    // Runs the event loop until the condition holds, and gives false after 20 seconds of real
    // time. The fake clock does not move meanwhile, so whatever sleeps on it has to be woken with
    // advance() first.
    bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    // The view's load and the scans' full read have ended and every report
    // is in.
    bool idle()
    {
        // An empty list means the load has not reported yet, and it is tested first because last()
        // needs an element. Before waiting for a second load, clear reports, or the final status
        // of the first may answer for it.
        return until([&] {
            return !reports.isEmpty() && reports.last() != Status::loading && !view->isBusy()
                && !view->scanLookup().state().fullRead;
        });
    }
    // Searches all descendants of the view, not just direct children, and gives null when none has
    // both the name and the type. The view must exist.
    template <typename T = QWidget>
    T* named(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    // False for a missing widget as well as for a hidden one. Visibility also depends on the
    // parents, so this tells something only once the view itself is shown.
    bool shown(const QString& name) const
    {
        QWidget* widget = named(name);
        return widget && widget->isVisible();
    }
    // The assertion leaves this helper, not the test that called it. Qt ignores click() on a
    // disabled button, so a press that changes nothing may mean the button was off.
    void click(const QString& name)
    {
        auto* button = named<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }
    // Replaces the field's text, then types key by key and ends with Return, as a user or a
    // keyboard scanner would. Spaces around the text reach the view as typed.
    void submit(const QString& text)
    {
        auto* search = named<QLineEdit>(QStringLiteral("zelto-connected-search"));
        search->clear();
        QTest::keyClicks(search, text);
        QTest::keyClick(search, Qt::Key_Return);
    }
    // The products read last, as the service saw it.
    QString lastRead(const QString& name) const
    {
        return service.requests(kProducts).last().queryValue(name).value_or(QStringLiteral("-"));
    }

    // Its products, categories and shift can be replaced between loads: the next read answers from
    // what they hold then.
    FakeServiceCatalog catalog{service, fake};
    FakeClock clock;
    ZeltoMemorySettingsStore settings;
    // Declared after the clock and the settings it is built with, so it is destroyed before them
    // even without the reset in TearDown.
    std::unique_ptr<ZeltoConnectedCatalogView> view;
    QList<Status> reports;
    QStringList added;
    QStringList stockAsks;
};

// Fields for a stock-tracked product. A category or subcategory that is not given is left out of
// the record rather than sent as null: tracked(1, 10) carries all three fields, tracked(2) only
// trackStock and categoryId.
JsonValue::Object tracked(std::optional<int64_t> category = std::nullopt,
                          std::optional<int64_t> subcategory = std::nullopt)
{
    JsonValue::Object extra{{"trackStock", JsonValue(true)}};
    if (category)
        extra.emplace_back("categoryId", JsonValue(*category));
    if (subcategory)
        extra.emplace_back("subcategoryId", JsonValue(*subcategory));
    return extra;
}

TEST_F(CatalogViewTest, EveryRefreshReportsLoadingThenWhatTheShiftReadFound)
{
    // A copy, so adding the pending close leaves the shift of the other cases as it was. The
    // payload is an empty object in text form, and that is already enough for the review status.
    JsonValue closing = *catalog.shift;
    closing.set("pending_close_payload_json", "{}");
    const JsonValue open = *catalog.shift;
    struct Case {
        const char* name;
        std::optional<JsonValue> shift;
        bool shiftBroken;
        bool categoriesBroken;
        Status status;
    };
    const Case cases[] = {
        {"an open shift", open, false, false, Status::open},
        {"no shift", std::nullopt, false, false, Status::closed},
        {"a close pending", closing, false, false, Status::review},
        {"the shift read fails", open, true, false, Status::unavailable},
        {"the category read fails, silently", open, false, true, Status::open},
    };
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC"))};
    catalog.categories = {FakeServiceCatalog::category(1, QStringLiteral("c-1"), QStringLiteral("Bebidas"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        catalog.shift = c.shift;
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
            // The request is answered, but data is a bare number where a shift or a list of
            // categories belongs, so the read fails on its contents and not on the connection.
            if ((c.shiftBroken && request.path == kShift) || (c.categoriesBroken && request.path == kCategories))
                reply = JsonValue(JsonValue::Object{{"data", JsonValue(5)}});
        };
        // The local JsonValue named open hides the fixture's method of that name, hence the
        // explicit this.
        this->open();
        // The whole list is compared, so a repeated or extra report fails too. In the last case
        // the broken category read must leave no trace here: the status comes from the shift
        // alone.
        EXPECT_EQ(reports, (QList<Status>{Status::loading, c.status}));
        EXPECT_EQ(view->notice(), QString()) << "neither the shift nor the categories speak in the catalog";
        EXPECT_EQ(view->state().categories.size(), c.categoriesBroken ? 0u : 1u);
        EXPECT_EQ(named<ZeltoCatalogItemsView>(QStringLiteral("zelto-connected-catalog"))->count(), 1);
        // Destroyed here because open() builds the next view before its assignment would drop this
        // one, and two views would then share the account and the report list for a moment.
        view.reset();
    }
    // The hook refers to the loop's local case, while the catalog lives on through TearDown.
    catalog.alter = nullptr;
}

TEST_F(CatalogViewTest, ARefreshAskedDuringAFilterLoadWaitsThenReadsTheSamePageAndFilterAgain)
{
    // Categories go 1, 2, 1 for the three products, so the filter on category 1 must end with two
    // articles on its page.
    for (int i = 0; i < 3; ++i)
        catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p-%1").arg(i), QStringLiteral("Café"),
                                                               QStringLiteral("C%1").arg(i), tracked(1 + i % 2)));
    catalog.categories = {FakeServiceCatalog::category(1, QStringLiteral("c-1"), QStringLiteral("Bebidas")),
                          FakeServiceCatalog::category(2, QStringLiteral("c-2"), QStringLiteral("Pan"))};
    open();
    // The hook reads this flag by reference. Turning it off lets later products reads through but
    // does not answer the one already held, which needs release().
    bool holding = true;
    catalog.hold = [&](const FakeService::Request& request) { return holding && request.path == kProducts; };
    click(QStringLiteral("zelto-connected-category-1"));
    // One held request means the filter's read has reached the service and is waiting there. From
    // here on the half-loaded state stays put while it is examined.
    ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
    EXPECT_TRUE(view->state().busy);
    EXPECT_TRUE(view->state().applyingFilter);
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-catalog-filter-loading")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-result-count")));
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("zelto-connected-category-2"))->isEnabled());

    // Everything else asked meanwhile is dropped, not queued.
    view->applyFilter(2, std::nullopt);
    submit(QStringLiteral("pan"));
    // Taken while the filter's read is held, and that read is already counted. The refresh alone
    // must therefore account for the one extra products read expected at the end.
    const int reads = service.count(kProducts);
    const int categoryReads = service.count(kCategories);
    view->setRevision(1);
    // The waiting refresh runs on the fake clock: one step of 80 ms is what lets it start further
    // down. Advancing in five steps, with a turn of the event loop after each, gives it five
    // chances to start too early, where one jump of 400 ms could wake it just once.
    for (int step = 0; step < 5; ++step) {
        clock.advance(80ms);
        QTest::qWait(0);
    }
    EXPECT_EQ(service.count(kProducts), reads);
    EXPECT_EQ(service.count(kCategories), categoryReads) << "the refresh waits for the filter load";
    // Category 1 and the empty query show that the second filter and the search were dropped and
    // did not merely wait to be sent.
    EXPECT_EQ(view->state().categoryID, 1);
    EXPECT_EQ(view->state().appliedQuery, QString());

    // The flag goes off before the release. Otherwise the refresh's own products read would be
    // held as well and the final wait would run out.
    holding = false;
    ASSERT_TRUE(catalog.release(kProducts));
    // Waits for the end of the filter load alone. idle() would be the wrong question here, because
    // the refresh has yet to start.
    ASSERT_TRUE(until([&] { return !view->state().applyingFilter; }));
    EXPECT_EQ(view->page()->products.size(), 2u);
    // Cleared while the refresh still sleeps on the clock, so the idle() below can be satisfied
    // only by the refresh's own reports.
    reports.clear();
    clock.advance(80ms);
    ASSERT_TRUE(idle());
    EXPECT_EQ(service.count(kCategories), categoryReads + 1);
    ASSERT_EQ(service.count(kProducts), reads + 1);
    EXPECT_EQ(lastRead(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_EQ(lastRead(QStringLiteral("categoryId")), QStringLiteral("1"));
    EXPECT_EQ(reports, (QList<Status>{Status::loading, Status::open}));
}

TEST_F(CatalogViewTest, ARefreshKeepsThePageAndTheFilterThatStillExist)
{
    // 110 cold drinks (two pages), 5 hot ones, 5 loaves.
    for (int i = 0; i < 120; ++i)
        catalog.products.push_back(FakeServiceCatalog::product(
            QStringLiteral("p-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Artículo %1").arg(i),
            QStringLiteral("S%1").arg(i), i < 110 ? tracked(1, 10) : i < 115 ? tracked(1, 11) : tracked(2)));
    const JsonValue cold = FakeServiceCatalog::subcategory(10, QStringLiteral("s-10"), QStringLiteral("Frías"));
    const JsonValue hot = FakeServiceCatalog::subcategory(11, QStringLiteral("s-11"), QStringLiteral("Calientes"));
    const JsonValue bread = FakeServiceCatalog::category(2, QStringLiteral("c-2"), QStringLiteral("Pan"));
    // Category 1 with the subcategories a case wants, which lets one subcategory vanish while its
    // category stays.
    const auto drinks = [](JsonValue::Array subcategories) {
        return FakeServiceCatalog::category(1, QStringLiteral("c-1"), QStringLiteral("Bebidas"), std::move(subcategories));
    };
    struct Case {
        const char* name;
        std::vector<JsonValue> categories;
        bool categoriesBroken;
        QString page;
        std::optional<int64_t> category;
        std::optional<int64_t> subcategory;
    };
    // A page number belongs to its filter. When the subcategory goes, the view falls back to
    // category 1 and to page 1; when the category goes, its subcategory goes with it. In the last
    // case the list lacks category 1 too, but the reply is unreadable, so filter and page 2 must
    // both survive.
    const Case cases[] = {
        {"both still exist: the same page", {drinks({cold, hot}), bread}, false, QStringLiteral("2"), 1, 10},
        {"the subcategory is gone", {drinks({hot}), bread}, false, QStringLiteral("1"), 1, std::nullopt},
        {"the category is gone", {bread}, false, QStringLiteral("1"), std::nullopt, std::nullopt},
        {"the category read fails: all stays", {bread}, true, QStringLiteral("2"), 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have removed categories or broken their read, and both must be
        // whole again before the chips pressed below can exist.
        catalog.categories = {drinks({cold, hot}), bread};
        catalog.alter = nullptr;
        open();
        for (const char* press : {"zelto-connected-category-1", "zelto-connected-subcategory-10",
                                  "zelto-connected-next-page"}) {
            click(QString::fromLatin1(press));
            // Each press needs the one before it to finish, since a filter asked for during a
            // filter load is dropped.
            ASSERT_TRUE(until([&] { return !view->isBusy(); }));
        }
        // Page 2 exists because the filter matches 110 articles and a page holds 100, leaving ten
        // for the second.
        ASSERT_EQ(view->state().pageNumber, 2);
        catalog.categories = c.categories;
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
            if (c.categoriesBroken && request.path == kCategories)
                reply = JsonValue(JsonValue::Object{{"data", JsonValue(5)}});
        };
        // Holds only the products, so the refresh stops after its category read has been answered
        // and the indicator can be examined over the old results.
        catalog.hold = [&](const FakeService::Request& request) { return request.path == kProducts; };
        const int reads = service.count(kProducts);
        view->setRevision(1);
        ASSERT_TRUE(until([&] { return service.heldCount() == 1; }));
        // Over the results on screen: no additions, the small indicator.
        EXPECT_FALSE(named<ZeltoCatalogItemsView>(QStringLiteral("zelto-connected-catalog"))->options().canAdd);
        EXPECT_TRUE(shown(QStringLiteral("zelto-connected-catalog-progress")));
        catalog.hold = nullptr;
        ASSERT_TRUE(catalog.release(kProducts));
        ASSERT_TRUE(idle());
        // One read in all, and it already carries the corrected filter and page. The refresh
        // therefore has to know the categories before it asks for products; reading both at once
        // would need a second products read.
        ASSERT_EQ(service.count(kProducts), reads + 1);
        EXPECT_EQ(lastRead(QStringLiteral("page")), c.page);
        EXPECT_EQ(view->state().categoryID, c.category);
        EXPECT_EQ(view->state().subcategoryID, c.subcategory);
        EXPECT_EQ(view->notice(), QString());
        EXPECT_TRUE(named<ZeltoCatalogItemsView>(QStringLiteral("zelto-connected-catalog"))->options().canAdd);
        EXPECT_FALSE(shown(QStringLiteral("zelto-connected-catalog-progress")));
        view.reset();
    }
    catalog.alter = nullptr;
}

TEST_F(CatalogViewTest, FocusRequestsAndTheClearButton)
{
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC")),
                        FakeServiceCatalog::product(QStringLiteral("p-2"), QStringLiteral("Té"), QStringLiteral("T"))};
    open();
    // In Qt a widget has the keyboard focus only while its window is active, so without this
    // hasFocus() would be false in every case.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* search = named<QLineEdit>(QStringLiteral("zelto-connected-search"));
    auto* refresh = named<QToolButton>(QStringLiteral("zelto-connected-catalog-refresh"));
    struct Case {
        const char* name;
        bool isActive;
        bool newRequest;
        bool focused;
    };
    const Case cases[] = {
        {"the same request again", true, false, false},
        {"a request while the catalog is away", false, true, false},
        {"a request on the selling surface", true, true, true},
    };
    // Starts from the request the view already holds, so the first case repeats it and must not
    // move the focus. The other two each bring a new id.
    QUuid request = view->inputs().focusRequest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus is put elsewhere first, so finding it in the search field proves that
        // setInputs() moved it there.
        refresh->setFocus();
        ZeltoConnectedCatalogView::Inputs in = inputs();
        in.isActive = c.isActive;
        if (c.newRequest)
            request = QUuid::createUuid();
        in.focusRequest = request;
        view->setInputs(in);
        EXPECT_EQ(search->hasFocus(), c.focused);
    }

    // The clear button shows only with text, searches again only when a
    // search was applied, and always gives the field the keyboard.
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-search-clear")));
    submit(QStringLiteral("abc"));
    ASSERT_TRUE(until([&] { return view->appliedQuery() == QStringLiteral("abc") && !view->isBusy(); }));
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-search-clear")));
    const int reads = service.count(kProducts);
    refresh->setFocus();
    click(QStringLiteral("zelto-connected-search-clear"));
    // The count is part of the condition because the view may not be busy yet right after the
    // press. Waiting for idleness alone could end before the read has begun.
    ASSERT_TRUE(until([&] { return service.count(kProducts) == reads + 1 && !view->isBusy(); }));
    EXPECT_EQ(view->appliedQuery(), QString());
    EXPECT_EQ(search->text(), QString());
    EXPECT_TRUE(search->hasFocus());
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-search-clear")));
    // Typed without Return, so there is text to clear but no applied search.
    QTest::keyClicks(search, QStringLiteral("x"));
    click(QStringLiteral("zelto-connected-search-clear"));
    // One turn of the event loop gives a read started by mistake the chance to reach the service
    // before it is counted.
    QTest::qWait(0);
    EXPECT_EQ(service.count(kProducts), reads + 1) << "nothing applied, nothing read";
}

TEST_F(CatalogViewTest, ChipsAndPageButtonsReadThePagesOfTheFilter)
{
    // 230 articles: 120 in "Bebidas" (110 cold, 10 hot), 110 in "Pan".
    for (int i = 0; i < 230; ++i)
        catalog.products.push_back(FakeServiceCatalog::product(
            QStringLiteral("p-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Artículo %1").arg(i),
            QStringLiteral("S%1").arg(i), i < 120 ? tracked(1, i < 110 ? 10 : 11) : tracked(2, 20)));
    const auto subcategory = [](int64_t id, const char* name) {
        return FakeServiceCatalog::subcategory(id, QStringLiteral("s-%1").arg(id), QString::fromUtf8(name));
    };
    // No article is in "Salado", yet its chip is expected below: the chips follow the category
    // list, not the articles found.
    catalog.categories = {
        FakeServiceCatalog::category(1, QStringLiteral("c-1"), QStringLiteral("Bebidas"),
                                     {subcategory(10, "Frías"), subcategory(11, "Calientes")}),
        FakeServiceCatalog::category(2, QStringLiteral("c-2"), QStringLiteral("Pan"),
                                     {subcategory(20, "Dulce"), subcategory(21, "Salado")}),
    };
    open();
    // The steps run in order on one view, each starting from the filter and page the one before
    // left. Moving or removing a step changes what the later ones must expect.
    struct Step {
        const char* name;
        QString press;
        // The products read it makes, or none.
        std::optional<QString> page;
        QString category;
        QString subcategory;
        QString count;
        // "" when the paging row is hidden.
        QString pageText;
        bool previous;
        bool next;
        QStringList subcategoryChips;
    };
    const QStringList everySubcategory{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("20"),
                                       QStringLiteral("21")};
    // With 100 articles to a page, 230 make three pages and 120 make two, while the 10 hot drinks
    // fit on one and hide the paging row. The "last page" step starts on page 1 of category 1 and
    // so reads page 2 with categoryId 1. Choosing a category narrows the subcategory chips to its
    // own; choosing a subcategory with no category leaves all four.
    const Step steps[] = {
        {"next page", QStringLiteral("zelto-connected-next-page"), QStringLiteral("2"), QStringLiteral("-"),
         QStringLiteral("-"), QStringLiteral("230 artículos"), QStringLiteral("Página 2 de 3"), true, true,
         everySubcategory},
        {"a category shows its first page", QStringLiteral("zelto-connected-category-1"), QStringLiteral("1"),
         QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("120 artículos"), QStringLiteral("Página 1 de 2"),
         false, true, {QStringLiteral("10"), QStringLiteral("11")}},
        {"the same category again reads nothing", QStringLiteral("zelto-connected-category-1"), std::nullopt, {}, {},
         QStringLiteral("120 artículos"), QStringLiteral("Página 1 de 2"), false, true,
         {QStringLiteral("10"), QStringLiteral("11")}},
        {"last page", QStringLiteral("zelto-connected-next-page"), QStringLiteral("2"), QStringLiteral("1"),
         QStringLiteral("-"), QStringLiteral("120 artículos"), QStringLiteral("Página 2 de 2"), true, false,
         {QStringLiteral("10"), QStringLiteral("11")}},
        {"a subcategory keeps the category", QStringLiteral("zelto-connected-subcategory-11"), QStringLiteral("1"),
         QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("10 artículos"), QString(), false, false,
         {QStringLiteral("10"), QStringLiteral("11")}},
        {"Todas keeps the category", QStringLiteral("zelto-connected-subcategory-all"), QStringLiteral("1"),
         QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("120 artículos"), QStringLiteral("Página 1 de 2"),
         false, true, {QStringLiteral("10"), QStringLiteral("11")}},
        {"Todos clears the filter", QStringLiteral("zelto-connected-category-all"), QStringLiteral("1"),
         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("230 artículos"), QStringLiteral("Página 1 de 3"),
         false, true, everySubcategory},
        {"a subcategory alone", QStringLiteral("zelto-connected-subcategory-20"), QStringLiteral("1"),
         QStringLiteral("-"), QStringLiteral("20"), QStringLiteral("110 artículos"), QStringLiteral("Página 1 de 2"),
         false, true, everySubcategory},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int reads = service.count(kProducts);
        QScrollBar* scroll =
            named<ZeltoCatalogItemsView>(QStringLiteral("zelto-connected-catalog"))->verticalScrollBar();
        // Scrolled to the end before the press, so a position of 0 afterwards can come only from
        // the view. The assertion guards this: a list that fits the window would stand at 0
        // whatever happened. Even the ten hot drinks have to overflow it.
        scroll->setValue(scroll->maximum());
        ASSERT_GT(scroll->value(), 0);
        click(s.press);
        ASSERT_TRUE(until([&] { return !view->isBusy(); }));
        QTest::qWait(0);
        // Compares two truths, so it works both ways: a press that reads must go to the top, and
        // pressing the category already chosen must leave the position alone.
        EXPECT_EQ(scroll->value() == 0, s.page.has_value()) << "other results start at the top";
        if (s.page) {
            ASSERT_EQ(service.count(kProducts), reads + 1);
            EXPECT_EQ(lastRead(QStringLiteral("page")), *s.page);
            EXPECT_EQ(lastRead(QStringLiteral("pageSize")), QStringLiteral("100"));
            EXPECT_EQ(lastRead(QStringLiteral("categoryId")), s.category);
            EXPECT_EQ(lastRead(QStringLiteral("subcategoryId")), s.subcategory);
        } else {
            EXPECT_EQ(service.count(kProducts), reads);
        }
        EXPECT_EQ(named<QLabel>(QStringLiteral("zelto-connected-result-count"))->text(), s.count);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-page")), !s.pageText.isEmpty());
        if (!s.pageText.isEmpty()) {
            EXPECT_EQ(named<QLabel>(QStringLiteral("zelto-connected-page"))->text(), s.pageText);
            EXPECT_EQ(named(QStringLiteral("zelto-connected-previous-page"))->isEnabled(), s.previous);
            EXPECT_EQ(named(QStringLiteral("zelto-connected-next-page"))->isEnabled(), s.next);
        }
        QStringList chips;
        // The id is the end of the object name: "zelto-connected-subcategory-10" gives "10". The
        // "Todas" chip is left out because it stands for no subcategory. The order of the chips is
        // compared too.
        for (QPushButton* chip : named(QStringLiteral("zelto-connected-subcategories"))->findChildren<QPushButton*>())
            if (chip->objectName() != QStringLiteral("zelto-connected-subcategory-all"))
                chips.append(chip->objectName().mid(QStringLiteral("zelto-connected-subcategory-").size()));
        EXPECT_EQ(chips, s.subcategoryChips);
    }
}

TEST_F(CatalogViewTest, TheResultCountAndWhatTheResultsShow)
{
    struct Case {
        const char* name;
        int products;
        // Rewrites the page's pagination record.
        std::function<void(JsonValue&)> meta;
        QString query;
        QString count;
        QString empty;
    };
    // Each level is copied, changed and set back from the inside out, so the other pagination
    // fields stay as the fake wrote them. The number is captured by value because the returned
    // function is called after total() has ended.
    const auto total = [](int64_t n) {
        return [n](JsonValue& reply) {
            JsonValue meta = *reply.find("meta");
            JsonValue pagination = *meta.find("pagination");
            pagination.set("total", JsonValue(n));
            meta.set("pagination", pagination);
            reply.set("meta", meta);
        };
    };
    // The count prefers the service's total: three articles on the page with a total of 1250 read
    // as "1,250 artículos". When the reply has no record, the articles on the page are counted
    // instead, here two. An empty catalog and a search without results share the count but not the
    // message.
    const Case cases[] = {
        {"one article", 1, nullptr, {}, QStringLiteral("1 artículo"), {}},
        {"the service's total, grouped", 3, total(1250), {}, QStringLiteral("1,250 artículos"), {}},
        {"no record: the articles on the page", 2,
         [](JsonValue& reply) { reply = JsonValue(JsonValue::Object{{"data", *reply.find("data")}}); }, {},
         QStringLiteral("2 artículos"), {}},
        {"an empty catalog", 0, nullptr, {}, QStringLiteral("0 artículos"), QStringLiteral("Sin productos ni servicios")},
        {"a search without results", 2, nullptr, QStringLiteral("zz"), QStringLiteral("0 artículos"),
         QStringLiteral("Sin resultados para “zz”")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.products.clear();
        for (int i = 0; i < c.products; ++i)
            catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p-%1").arg(i), QStringLiteral("Café"),
                                                                   QStringLiteral("C%1").arg(i)));
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
            // A case without a rewrite holds an empty std::function, which tests as false, and its
            // reply passes unchanged.
            if (request.path == kProducts && c.meta)
                c.meta(reply);
        };
        open();
        if (!c.query.isEmpty()) {
            submit(c.query);
            ASSERT_TRUE(until([&] { return view->appliedQuery() == c.query && !view->isBusy(); }));
        }
        EXPECT_EQ(view->resultCount(), c.count);
        EXPECT_EQ(named<QLabel>(QStringLiteral("zelto-connected-result-count"))->text(), c.count);
        EXPECT_EQ(shown(QStringLiteral("zelto-connected-catalog-empty")), !c.empty.isEmpty());
        if (!c.empty.isEmpty()) {
            // The empty state may hold several labels, so the title is looked for among all of
            // them and not at a fixed place.
            bool titled = false;
            for (QLabel* label : named(QStringLiteral("zelto-connected-catalog-empty"))->findChildren<QLabel*>())
                titled = titled || label->text() == c.empty;
            EXPECT_TRUE(titled);
        }
        view.reset();
    }
    catalog.alter = nullptr;
}

TEST_F(CatalogViewTest, AFailedPageChangeEmptiesTheResultsAndShowsWhy)
{
    // 150 articles make a second page, without which the next-page button would be disabled and
    // the press would do nothing.
    for (int i = 0; i < 150; ++i)
        catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p-%1").arg(i), QStringLiteral("Café"),
                                                               QStringLiteral("C%1").arg(i)));
    open();
    // Set after open(), so page 1 loads well and the failure falls on the page change alone.
    catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
        if (request.path == kProducts)
            reply = JsonValue(JsonValue::Object{{"data", JsonValue(5)}});
    };
    click(QStringLiteral("zelto-connected-next-page"));
    ASSERT_TRUE(until([&] { return !view->isBusy(); }));
    EXPECT_FALSE(view->page());
    EXPECT_EQ(view->state().pageNumber, 1) << "a failed read keeps the page number";
    EXPECT_NE(view->notice(), QString());
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-notice")));
    EXPECT_FALSE(shown(QStringLiteral("zelto-connected-next-page")));
    EXPECT_TRUE(shown(QStringLiteral("zelto-connected-catalog-empty")));
    // With no page, "Todos" reads page 1 again.
    catalog.alter = nullptr;
    // This is the filter already in force. With a page on screen, asking for the same filter again
    // reads nothing, so it is the missing page that must bring about this read.
    view->applyFilter(std::nullopt, std::nullopt);
    ASSERT_TRUE(until([&] { return !view->isBusy(); }));
    EXPECT_TRUE(view->page());
    EXPECT_EQ(view->notice(), QString());
}

TEST_F(CatalogViewTest, StockIsAskedEvery15SecondsForTheTrackedArticlesOnScreenWhileActive)
{
    JsonValue::Object serviceKind{{"kind", JsonValue("service")}};
    JsonValue::Object untracked{{"trackStock", JsonValue(false)}};
    // p-2 comes before p-1 on purpose: the expected "p-1,p-2" then proves that the ids are sorted.
    // The service and the untracked article must not appear in the ask.
    catalog.products = {
        FakeServiceCatalog::product(QStringLiteral("p-2"), QStringLiteral("Té"), QStringLiteral("T")),
        FakeServiceCatalog::product(QStringLiteral("s-1"), QStringLiteral("Corte"), QStringLiteral("S"), serviceKind),
        FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("C")),
        FakeServiceCatalog::product(QStringLiteral("u-1"), QStringLiteral("Bolsa"), QStringLiteral("B"), untracked),
    };
    open();
    const QString both = QStringLiteral("p-1,p-2");
    // Everything the clock woke has run.
    const auto asked = [&](qsizetype count) {
        // The turns let whatever the clock woke run as far as its ask. Without them until() would
        // return at once when the count is already right, and an extra ask still on its way would
        // go unseen. The final equality is what rejects too many.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        return until([&] { return stockAsks.size() >= count; }) && stockAsks.size() == count;
    };
    EXPECT_TRUE(asked(1));
    EXPECT_EQ(stockAsks, QStringList{both}) << "sorted, tracked products only, at once";
    // 14 seconds are one short of the interval and must bring no ask; the next second completes
    // the 15 and brings exactly one.
    clock.advance(14s);
    EXPECT_TRUE(asked(1));
    clock.advance(1s);
    EXPECT_TRUE(asked(2));
    EXPECT_EQ(stockAsks, (QStringList{both, both}));

    // The same articles in another order do not restart the polling.
    std::reverse(catalog.products.begin(), catalog.products.end());
    const int reads = service.count(kProducts);
    view->setRevision(1);
    ASSERT_TRUE(until([&] { return service.count(kProducts) == reads + 1 && !view->isBusy(); }));
    // Polling that starts anew asks at once, as it did on opening, so a restart would show here as
    // a third ask without the clock having moved.
    EXPECT_TRUE(asked(2));

    // Another program in front does not stop it: the register behind it
    // keeps its stock current.
    clock.advance(15s);
    EXPECT_TRUE(asked(3));

    // Not while the catalog is not the selling surface.
    ZeltoConnectedCatalogView::Inputs away = inputs();
    away.isActive = false;
    view->setInputs(away);
    // Twice the interval, so polling that was still running would be noticed. Becoming active
    // again asks at once instead of waiting out another 15 seconds.
    clock.advance(30s);
    EXPECT_TRUE(asked(3));
    view->setInputs(inputs());
    EXPECT_TRUE(asked(4));

    // A search that shows only a service stops it.
    submit(QStringLiteral("Corte"));
    ASSERT_TRUE(until([&] { return view->appliedQuery() == QStringLiteral("Corte") && !view->isBusy(); }));
    // With only the service on screen there is no id to ask about, and the polling makes no call
    // instead of one with an empty list.
    clock.advance(30s);
    EXPECT_TRUE(asked(4));
}

TEST_F(CatalogViewTest, TilesShowTheLiveStockAndWhetherTheyMayPassIt)
{
    const auto decode = [](JsonValue::Object extra) {
        // Products come from the fake's JSON through the decoder, as they would from the service,
        // so fields a case leaves out take the values they have in a real load.
        return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(
            FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("C"), std::move(extra)));
    };
    // Its own stock of 5 differs from the available units of every entry below, so the number on
    // the tile tells which source was used.
    const ZeltoConnectedProduct product = decode({{"stock", JsonValue(5)}});
    // Hides the fixture's service for the rest of this test.
    const ZeltoConnectedProduct service = decode({{"kind", JsonValue("service")}});
    const ZeltoConnectedProduct untracked = decode({{"trackStock", JsonValue(false)}});
    const auto entry = [](std::optional<int64_t> physical, std::optional<int64_t> reserved,
                          std::optional<int64_t> available) {
        return ZeltoConnectedStockAvailability{QStringLiteral("p-1"), physical, reserved, available};
    };
    struct Case {
        const char* name;
        const ZeltoConnectedProduct& product;
        std::optional<ZeltoConnectedStockAvailability> entry;
        bool quoteOnly;
        bool stockException;
        std::optional<int64_t> stock;
        bool allowsOutOfStock;
        std::optional<QString> detail;
    };
    // The entry's available units win over the product's own stock, and without them the detail
    // reads as unconfirmed even if physical units are known. A quotation may pass any stock. A
    // stock exception may do so only with an entry that reserves nothing: 2 physical and 0
    // reserved allow it, 2 and 1 do not. Services and untracked articles have neither stock nor
    // detail.
    const Case cases[] = {
        {"no entry: its own stock", product, std::nullopt, false, false, 5, false,
         QStringLiteral("Disponibilidad sin confirmar")},
        {"the entry's available units", product, entry(4, 1, 3), false, false, 3, false,
         QStringLiteral("4 físicas · 1 reservadas")},
        {"an entry without available units", product, entry(4, std::nullopt, std::nullopt), false, false, 5, false,
         QStringLiteral("Disponibilidad sin confirmar")},
        {"exception, nothing reserved", product, entry(2, 0, 2), false, true, 2, true,
         QStringLiteral("2 físicas · 0 reservadas")},
        {"exception, one reserved", product, entry(2, 1, 1), false, true, 1, false,
         QStringLiteral("2 físicas · 1 reservadas")},
        {"exception without an entry", product, std::nullopt, false, true, 5, false,
         QStringLiteral("Disponibilidad sin confirmar")},
        {"a quotation passes any stock", product, entry(2, 1, 1), true, false, 1, true,
         QStringLiteral("2 físicas · 1 reservadas")},
        {"a service", service, std::nullopt, false, false, std::nullopt, false, std::nullopt},
        {"not tracked", untracked, std::nullopt, false, false, std::nullopt, false, std::nullopt},
    };
    // The catalog stays empty: item() is asked directly about the products decoded above, so none
    // of them has to be on screen.
    open();
    ZeltoConnectedSaleLine line;
    line.id = QStringLiteral("p-1");
    line.quantity = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedCatalogView::Inputs in = inputs();
        in.currency = QStringLiteral("USD");
        in.locale = QStringLiteral("en_US");
        in.quoteOnly = c.quoteOnly;
        in.stockException = c.stockException;
        // Without an entry the id is absent from the map, which is a different case from an entry
        // whose numbers are empty.
        if (c.entry)
            in.stock[QStringLiteral("p-1")] = *c.entry;
        view->setInputs(in);
        const ZeltoCatalogItem tile = view->item(c.product, &line);
        EXPECT_EQ(tile.stock, c.stock);
        EXPECT_EQ(tile.allowsOutOfStock, c.allowsOutOfStock);
        EXPECT_EQ(tile.availabilityDetail, c.detail);
        EXPECT_EQ(tile.quantityInOrder, 2);
        // No case sets a price, so 1250 is the fake's own. Using the same formatter with the
        // inputs' currency and locale checks that the view passes both on.
        EXPECT_EQ(tile.price, ZeltoMoney::formatted(1250, in.currency, in.locale));
    }
}

TEST_F(CatalogViewTest, ReturnOpensAnOrderByFolioOrAddsTheExactMatch)
{
    // For "abc", p-1 matches in full apart from case, p-2 merely begins with it, and p-3 has it as
    // its name. Only p-1 may be added, and once.
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC")),
                        FakeServiceCatalog::product(QStringLiteral("p-2"), QStringLiteral("Té"), QStringLiteral("ABCD")),
                        FakeServiceCatalog::product(QStringLiteral("p-3"), QStringLiteral("Abc"), QStringLiteral("X"))};
    // The three ways a folio lookup can end: true, false or an exception, whose message the view
    // shows as its notice.
    enum class Answer { found, missing, fails };
    struct Case {
        const char* name;
        QString text;
        bool canAdd;
        Answer answer;
        QStringList looked;
        QStringList added;
        QString notice;
        bool searched;
    };
    // The folio reaches the lookup trimmed, " #123 " as "#123", while the field keeps what was
    // typed. A locked order still runs the search and then gives the reason nothing was added.
    const Case cases[] = {
        {"a folio found", QStringLiteral("#123"), true, Answer::found, {QStringLiteral("#123")}, {}, {}, false},
        {"a folio not found", QStringLiteral(" #123 "), true, Answer::missing, {QStringLiteral("#123")}, {},
         QStringLiteral("No se encontró un pedido con ese folio."), false},
        {"the folio lookup fails", QStringLiteral("#9"), true, Answer::fails, {QStringLiteral("#9")}, {},
         QStringLiteral("Sin conexión."), false},
        {"the first exact match is added once", QStringLiteral("  abc "), true, Answer::found, {},
         {QStringLiteral("p-1")}, {}, true},
        {"nothing is added while the order is closed, and it is said", QStringLiteral("abc"), false, Answer::found, {},
         {}, ZeltoConnectedCodeScan::kOrderLocked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList looked;
        ZeltoConnectedCatalogView::Inputs in = inputs();
        in.canAdd = c.canAdd;
        // The code after the wait still reads answer and clock through this lambda object, since a
        // coroutine does not copy its captures. The inputs that hold the lambda must stay in place
        // until the lookup has ended.
        in.openScannedOrder = [&, answer = c.answer](QString text) -> QCoro::Task<bool> {
            looked.append(text);
            // Sleeping on the fake clock keeps the lookup open until the test advances it, which
            // leaves room for the second Return.
            co_await clock.sleep(1s);
            if (answer == Answer::fails)
                throw ZeltoError::invalid(QStringLiteral("Sin conexión."));
            co_return answer == Answer::found;
        };
        open(in);
        // The list belongs to the fixture and would otherwise carry the previous case's addition
        // into this one.
        added.clear();
        const int reads = service.count(kProducts);
        submit(c.text);
        // A second Return while the folio is looked up opens nothing more.
        if (!c.looked.isEmpty())
            QTest::keyClick(named<QLineEdit>(QStringLiteral("zelto-connected-search")), Qt::Key_Return);
        clock.advance(1s);
        // A folio goes to the lookup alone and reads no products; other text makes exactly one
        // read. The count is awaited with idleness so that a search just submitted is not taken
        // for finished.
        ASSERT_TRUE(until([&] { return !view->isBusy() && service.count(kProducts) == reads + (c.searched ? 1 : 0); }));
        QTest::qWait(0);
        EXPECT_EQ(looked, c.looked);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(view->notice(), c.notice);
        EXPECT_EQ(named<QLineEdit>(QStringLiteral("zelto-connected-search"))->text(), c.text) << "the field keeps the text";
        // The inputs refer to this round's looked list, so the view has to go before the round
        // ends.
        view.reset();
    }
}

TEST_F(CatalogViewTest, TheResultsFollowTheStoredLayoutAndDensity)
{
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("C"))};
    // Stored before the view is built, to show that it takes up an existing choice and does not
    // wait for a change.
    ZeltoCatalogDensities::store(settings, true, ZeltoCatalogDensity::compact);
    open();
    auto* items = named<ZeltoCatalogItemsView>(QStringLiteral("zelto-connected-catalog"));
    EXPECT_EQ(items->density(), ZeltoCatalogDensity::compact);
    EXPECT_TRUE(items->options().useGrid);
    EXPECT_TRUE(items->options().connectedStyle);
    // A change made elsewhere (the settings window) repacks the open grid.
    ZeltoCatalogDensities::store(settings, true, ZeltoCatalogDensity::comfortable);
    // No turn of the event loop lies between the store and this check, so the open view must
    // follow a stored density within the same call.
    EXPECT_EQ(items->density(), ZeltoCatalogDensity::comfortable);
    // Works through the picker itself, which has to change the results and write the choice to the
    // settings, both before the call returns.
    named<ZeltoCatalogLayoutPicker>(QStringLiteral("zelto-catalog-layout"))->setUseGrid(false);
    EXPECT_FALSE(items->options().useGrid);
    EXPECT_FALSE(ZeltoCatalogLayoutPicker::storedUseGrid(settings, true)) << "the one stored layout of every catalog";
}

}  // namespace

TEST_F(CatalogViewTest, EveryChipSitsWholeInsideItsStripAt1024x768)
{
    catalog.products = {FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Pastel de tres leches"),
                                                    QStringLiteral("P1"), tracked(2, 20))};
    // Builds two categories, the second with the given number of subcategories, numbered from 20.
    // All but the first have long names, so a handful is enough to fill a line. Zero gives the
    // state before a refresh brings them.
    const auto categoriesWith = [](int subcategories) {
        JsonValue::Array cakes;
        for (int i = 0; i < subcategories; ++i)
            cakes.push_back(FakeServiceCatalog::subcategory(20 + i, QStringLiteral("s-%1").arg(20 + i),
                                                            i == 0 ? QStringLiteral("Pasteles")
                                                                   : QStringLiteral("Pasteles de temporada %1").arg(i)));
        return std::vector<JsonValue>{
            FakeServiceCatalog::category(1, QStringLiteral("c-1"), QStringLiteral("Bebidas")),
            FakeServiceCatalog::category(2, QStringLiteral("c-2"), QStringLiteral("Postres"), std::move(cakes))};
    };
    struct Case {
        const char* name;
        // The first read finds the subcategories while the view is hidden,
        // as when the register opens again; else a later refresh brings them.
        bool readWhileHidden;
        int subcategories;
        // More chips than the strip's lines show: its scroll bar reaches
        // the rest, down, never sideways.
        bool scrolls;
    };
    const Case cases[] = {
        {"read while hidden, then shown", true, 1, false},
        {"shown, then a refresh brings them", false, 1, false},
        {"read while hidden, more than a line holds", true, 8, false},
        {"read while hidden, more than the strip's lines hold", true, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        catalog.categories = c.readWhileHidden ? categoriesWith(c.subcategories) : categoriesWith(0);
        // Built by hand because open() shows the view before it loads, and the order of those two
        // steps is what the cases vary.
        view = std::make_unique<ZeltoConnectedCatalogView>(
            scope(), ZeltoConnectedCatalogClient::over(*account), settings, true, clock,
            [this](Status status) { reports.append(status); });
        view->setInputs(inputs());
        view->resize(1024, 768);
        if (c.readWhileHidden) {
            // Here the load ends before the view is first shown, so the chips are made without a
            // visible strip to measure against.
            view->setRevision(0);
            ASSERT_TRUE(idle());
            view->show();
        } else {
            view->show();
            view->setRevision(0);
            ASSERT_TRUE(idle());
            // The list changes between two revisions, so the chips arrive in a strip already laid
            // out without them. The reports are cleared for idle() to wait for this second load.
            catalog.categories = categoriesWith(c.subcategories);
            reports.clear();
            view->setRevision(1);
            ASSERT_TRUE(idle());
        }
        // Positions and scroll bars can be trusted only once the window is on screen; the extra
        // turn lets pending layout work run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QTest::qWait(0);

        auto* strip = named<QScrollArea>(QStringLiteral("zelto-connected-subcategories"));
        ASSERT_TRUE(strip->isVisible());
        EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
        EXPECT_EQ(strip->verticalScrollBar()->isVisible(), c.scrolls);
        // The viewport leaves out the scroll bar, so a chip lying beneath the bar counts as cut
        // off.
        const QRect visible = strip->viewport()->rect();
        const auto chips = strip->widget()->findChildren<QPushButton*>();
        // One more than the subcategories, for the "Todas" chip.
        ASSERT_EQ(chips.size(), c.subcategories + 1);
        for (QPushButton* chip : chips) {
            // Scrolls just far enough, with no margin, to bring the chip in. A chip wider than the
            // strip or clipped by it still sticks out afterwards and fails the checks below.
            strip->ensureWidgetVisible(chip, 0, 0);
            // Measured after the scrolling and in the viewport's coordinates. Both rectangles
            // count their last pixel as right and bottom, so a chip flush with the edge passes.
            const QRect placed(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_GE(placed.left(), visible.left()) << chip->objectName().toStdString();
            EXPECT_LE(placed.right(), visible.right()) << chip->objectName().toStdString();
            EXPECT_GE(placed.top(), visible.top()) << chip->objectName().toStdString();
            EXPECT_LE(placed.bottom(), visible.bottom()) << chip->objectName().toStdString();
        }
        EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
        view.reset();
    }
}
