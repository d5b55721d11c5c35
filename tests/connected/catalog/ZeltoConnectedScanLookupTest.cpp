#include <algorithm>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include "ScanCases.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "platform/ZeltoFiles.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceCatalog.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using Error = ZeltoConnectedCatalogError;
using Lookup = ZeltoConnectedScanLookup;

namespace {

const QString kScanLookupProducts = QStringLiteral("/api/mobile/pos/products");

// What a scan answered: the document id found, "ambiguous", or "-"; and
// what it cost at the service: reads of one article, searches for the code,
// pages of full reads (one page holds these tests' catalogs).
struct Answer {
    QString verdict;
    int productReads = 0;
    int searches = 0;
    int pageReads = 0;
};

void expectAnswer(const Answer& answer, const char* verdict, int productReads, int searches, int pageReads)
{
    EXPECT_EQ(answer.verdict, QString::fromLatin1(verdict));
    EXPECT_EQ(answer.productReads, productReads);
    EXPECT_EQ(answer.searches, searches);
    EXPECT_EQ(answer.pageReads, pageReads);
}

bool isSearch(const FakeService::Request& request)
{
    return !request.queryValue("q").value_or(QString()).isEmpty();
}

class ScanLookupTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ready();
    }

    std::unique_ptr<Lookup> lookup()
    {
        return std::make_unique<Lookup>(ZeltoConnectedCatalogClient::over(*account), scope(), clock);
    }

    int productReads() const
    {
        int reads = 0;
        for (const auto& request : service.requests())
            if (request.path.startsWith(kScanLookupProducts + u'/'))
                ++reads;
        return reads;
    }

    int searches() const
    {
        const auto reads = service.requests(kScanLookupProducts);
        return int(std::count_if(reads.begin(), reads.end(), isSearch));
    }

    int pageReads() const { return service.count(kScanLookupProducts) - searches(); }

    // Waits until the read's `page`th page is asked for and held.
    bool pageHeld(int page) const
    {
        return QTest::qWaitFor([&] { return service.heldIndex(kScanLookupProducts) >= 0 && pageReads() == page; },
                               20000);
    }

    Answer scan(Lookup& lookup, const QString& code)
    {
        const int pages = pageReads();
        const int searched = searches();
        const int products = productReads();
        Answer answer;
        try {
            const auto found = await(Lookup::find(&lookup, code));
            answer.verdict = found ? found->id() : QStringLiteral("-");
        } catch (const Error& error) {
            answer.verdict = error == Error::ambiguousScan() ? QStringLiteral("ambiguous") : QStringLiteral("refused");
        }
        answer.pageReads = pageReads() - pages;
        answer.searches = searches() - searched;
        answer.productReads = productReads() - products;
        return answer;
    }

    // Waits until `lookup` has made `count` indexes in all.
    static bool indexed(QSignalSpy& spy, int count)
    {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 20000);
    }

    FakeServiceCatalog catalog{service, fake};
    FakeClock clock;
};

QString expected(const ScanCases::Case& c)
{
    if (c.ambiguous)
        return QStringLiteral("ambiguous");
    return c.found ? QString::fromLatin1(*c.found) : QStringLiteral("-");
}

TEST_F(ScanLookupTest, TheCasesAnswerAlikeFromTheIndexAndFromAFullRead)
{
    catalog.products = ScanCases::catalog();
    const auto kept = lookup();
    ASSERT_EQ(scan(*kept, "zzz").pageReads, 1) << "the first scan reads the catalog";
    for (const auto& c : ScanCases::cases()) {
        SCOPED_TRACE(c.name);
        const bool blank = c.code.trimmed().isEmpty();
        const Answer read = scan(*lookup(), c.code);
        EXPECT_EQ(read.verdict, expected(c)) << "full read";
        EXPECT_EQ(read.pageReads, blank ? 0 : 1);

        const Answer indexed = scan(*kept, c.code);
        EXPECT_EQ(indexed.verdict, expected(c)) << "index";
        // A found article costs its own read alone; a code the index does
        // not know costs one search; an ambiguity costs nothing.
        EXPECT_EQ(indexed.productReads, c.found ? 1 : 0);
        EXPECT_EQ(indexed.searches, c.found || c.ambiguous || blank ? 0 : 1);
        EXPECT_EQ(indexed.pageReads, 0);
    }
    const Answer tooLong = scan(*kept, QString(641, u'1'));
    EXPECT_EQ(tooLong.verdict, "refused");
    EXPECT_EQ(tooLong.pageReads + tooLong.searches + tooLong.productReads, 0);
}

// Each scan costs at most one request, plus, at most once a minute, a full
// read that the answer does not wait for.
TEST_F(ScanLookupTest, AScanCostsOneRequestAndAStaleIndexOneFullReadInTheBackground)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                                    {{"barcodeText", JsonValue("750100")}}),
                        FakeServiceCatalog::product("bread", QStringLiteral("Pan"), "PAN")};
    const auto kept = lookup();
    // Out of the selling surface nothing is read in the background, so
    // every full read below is one a scan asked for.
    kept->setActive(false);
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    expectAnswer(scan(*kept, "750100"), "milk", 0, 0, 1);
    ASSERT_EQ(spy.count(), 1);

    const auto unknown = QStringLiteral("7509999");
    struct Step {
        const char* name;
        std::function<void()> before;
        QString code;
        const char* verdict;
        int productReads;
        int searches;
        int pageReads;
    };
    const std::function<void()> nothing = [] {};
    const Step steps[] = {
        {"code known: the article's own read", nothing, "750100", "milk", 1, 0, 0},
        {"unknown while the index is young: one search", nothing, unknown, "-", 0, 1, 0},
        {"found only by the search: added since the read",
         [&] {
             catalog.products.push_back(FakeServiceCatalog::product("juice", QStringLiteral("Jugo"), "JUGO-1"));
         },
         "jugo-1", "juice", 0, 1, 0},
        {"unknown on an index past its age: one search, and the full read it starts",
         [&] { clock.advance(Lookup::kLongestAge + 1ms); }, unknown, "-", 0, 1, 1},
        {"unknown right after: the new index answers with one search", nothing, unknown, "-", 0, 1, 0},
        {"the article added is in the new index", nothing, "jugo-1", "juice", 1, 0, 0},
    };
    // The full read a stale index asks for is held unanswered: the scans
    // must not wait for it.
    catalog.hold = [](const FakeService::Request& request) { return request.path == kScanLookupProducts && !isSearch(request); };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const int pages = pageReads();
        Answer answer = scan(*kept, step.code);
        if (step.pageReads > 0) {
            // Sent before the search, it may still be on its way.
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(kScanLookupProducts) >= 0; }, 20000));
            EXPECT_EQ(spy.count(), 1) << "answered before the full read";
        }
        answer.pageReads = pageReads() - pages;
        expectAnswer(answer, step.verdict, step.productReads, step.searches, step.pageReads);
        if (step.pageReads > 0) {
            ASSERT_TRUE(catalog.release(kScanLookupProducts));
            ASSERT_TRUE(indexed(spy, 2));
        }
    }
}

// Three pages of articles as the service sends them, the milk first.
std::vector<JsonValue> threePages(const char* milkPrice)
{
    std::vector<JsonValue> products{FakeServiceCatalog::product(
        "milk", QStringLiteral("Leche"), "LECHE",
        {{"barcodeText", JsonValue("750100")}, {"price", JsonValue::number(milkPrice)}})};
    for (int i = 1; i < 250; ++i)
        products.push_back(FakeServiceCatalog::product(QStringLiteral("p-%1").arg(i), QStringLiteral("Artículo %1").arg(i),
                                                       QStringLiteral("ART-%1").arg(i)));
    return products;
}

bool isPage(const FakeService::Request& request, int page)
{
    return request.path == kScanLookupProducts && !isSearch(request)
        && request.queryValue("page") == QString::number(page);
}

TEST_F(ScanLookupTest, AnOpenedRegisterReadsItsCatalogWithoutAScanAndItsFirstScanCostsOneRequest)
{
    catalog.products = threePages("12.5");
    const auto kept = lookup();
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    kept->open();
    ASSERT_TRUE(indexed(spy, 1));
    EXPECT_EQ(pageReads(), 3);
    EXPECT_EQ(kept->state(), Lookup::State{});
    const auto found = await(Lookup::find(kept.get(), QStringLiteral("750100")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("milk"));
    EXPECT_EQ(productReads(), 1);
    EXPECT_EQ(pageReads() + searches(), 3) << "nothing but the article's own read";
}

// The opening read is held page by page: a scan that comes meanwhile waits
// for its end, without a request of its own, and is answered then as any
// scan on an index is.
TEST_F(ScanLookupTest, AScanBeforeTheOpeningReadEndsWaitsForItAndSaysHowFarItIs)
{
    using Reading = Lookup::Reading;
    struct Case {
        const char* name;
        QString code;
        // The last page's paging is broken: the read fails.
        bool lastPageFails;
        const char* verdict;
        int productReads;
        int searches;
    };
    const Case cases[] = {
        {"an article of the catalog: its own read, with the price changed meanwhile", "750100", false, "milk", 1, 0},
        {"a code nothing carries: one search", "7509999", false, "-", 0, 1},
        {"the read fails: the scan shares its failure", "750100", true, "refused", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearLog();
        catalog.products = threePages("12.5");
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
            if (c.lastPageFails && isPage(request, 3))
                reply = JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{})}});
        };
        catalog.hold = [](const FakeService::Request& request) {
            return request.path == kScanLookupProducts && !isSearch(request);
        };
        const auto kept = lookup();
        kept->open();
        ASSERT_TRUE(pageHeld(1)) << "read without a scan";
        EXPECT_EQ(kept->state(), (Lookup::State{Reading{0, std::nullopt}, false}));
        ASSERT_TRUE(catalog.release(kScanLookupProducts));
        ASSERT_TRUE(pageHeld(2));
        EXPECT_EQ(kept->state(), (Lookup::State{Reading{1, 3}, false}));

        // The milk's page is read; its price changes, and a scan comes.
        catalog.products = threePages("14");
        clock.advance(1s);
        Started<std::optional<ZeltoConnectedProduct>> scanning(Lookup::find(kept.get(), c.code));
        EXPECT_EQ(kept->state(), (Lookup::State{Reading{1, 3}, true}));
        ASSERT_TRUE(catalog.release(kScanLookupProducts));
        ASSERT_TRUE(pageHeld(3));
        EXPECT_EQ(kept->state(), (Lookup::State{Reading{2, 3}, true}));
        EXPECT_FALSE(scanning.done()) << "nothing short of the whole catalog proves the answer";
        EXPECT_EQ(productReads() + searches(), 0);

        catalog.hold = nullptr;
        ASSERT_TRUE(catalog.release(kScanLookupProducts));
        Answer answer;
        try {
            const auto found = scanning.result();
            answer.verdict = found ? found->id() : QStringLiteral("-");
            if (found) {
                EXPECT_EQ(found->priceCents, 1400) << "a price changed during the read reaches the scan";
            }
        } catch (const Error&) {
            answer.verdict = QStringLiteral("refused");
        }
        answer.productReads = productReads();
        answer.searches = searches();
        answer.pageReads = pageReads();
        expectAnswer(answer, c.verdict, c.productReads, c.searches, 3);
        EXPECT_EQ(kept->state(), Lookup::State{});
    }
}

// The codes the last run kept answer a scan while the opening read runs:
// a code they name is the answer once the article's own read confirms it,
// before the read's last page; anything else waits for the read, as without
// them.
TEST_F(ScanLookupTest, AScanWhileTheOpeningReadRunsIsAnsweredFromTheCodesTheLastRunKept)
{
    QTemporaryDir folder;
    const ZeltoConnectedKeptScanIndex kept(folder.filePath(QStringLiteral("indice.json")), scope());
    {
        catalog.products = threePages("12.5");
        const auto earlier = lookup();
        earlier->keepIndexIn(kept);
        QSignalSpy spy(earlier.get(), &Lookup::indexed);
        earlier->open();
        ASSERT_TRUE(indexed(spy, 1));
        // Written on a worker once the read became the index.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(kept.read());
    }
    const QByteArray keptBytes = *ZeltoFiles::read(kept.path(), ZeltoConnectedKeptScanIndex::kLargestFileBytes);

    const auto milkAs = [](const char* barcode) {
        return FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                           {{"barcodeText", JsonValue(barcode)}, {"price", JsonValue::number("14")}});
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<JsonValue>&)> change;
        // The kept file is damaged before the register opens.
        bool damaged;
        QString code;
        // Answered while the read's first page is still held.
        bool beforeTheRead;
        const char* verdict;
        int productReads;
        int searches;
    };
    const Case cases[] = {
        {"the milk, its price changed since", [](auto&) {}, false, "750100", true, "milk", 1, 0},
        {"the milk recoded, its old code given to another article",
         [&](std::vector<JsonValue>& products) {
             products[0] = milkAs("750200");
             products[1] = FakeServiceCatalog::product("p-1", QStringLiteral("Artículo 1"), "ART-1",
                                                       {{"barcodeText", JsonValue("750100")}});
         },
         false, "750100", false, "p-1", 2, 0},
        {"the milk gone from the branch", [](std::vector<JsonValue>& products) { products.erase(products.begin()); },
         false, "750100", false, "-", 1, 1},
        {"a code the kept codes do not know", [](auto&) {}, false, "7509999", false, "-", 0, 1},
        {"a damaged file: set aside, the scan waits for the read", [](auto&) {}, true, "750100", false, "milk", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoFiles::replaceAtomically(kept.path(), c.damaged ? QByteArray("{\"format\":1,") : keptBytes);
        service.clearLog();
        catalog.products = threePages("14");
        c.change(catalog.products);
        catalog.hold = [](const FakeService::Request& request) {
            return request.path == kScanLookupProducts && !isSearch(request);
        };
        const auto now = lookup();
        now->keepIndexIn(kept);
        now->open();
        ASSERT_TRUE(pageHeld(1));
        // The scan comes after the read began: the read may have passed a
        // change made meanwhile.
        clock.advance(1s);
        Started<std::optional<ZeltoConnectedProduct>> scanning(Lookup::find(now.get(), c.code));
        if (c.beforeTheRead) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.done(); }, 20000));
            EXPECT_EQ(pageReads(), 1) << "the read is still at its first page";
        }
        for (int page = 2; page <= 3; ++page) {
            ASSERT_TRUE(catalog.release(kScanLookupProducts));
            ASSERT_TRUE(pageHeld(page));
        }
        if (!c.beforeTheRead) {
            EXPECT_FALSE(scanning.done()) << "nothing but the catalog as it is now answers it";
        }
        catalog.hold = nullptr;
        ASSERT_TRUE(catalog.release(kScanLookupProducts));
        const std::optional<ZeltoConnectedProduct> found = scanning.result();
        Answer answer{found ? found->id() : QStringLiteral("-"), productReads(), searches(), pageReads()};
        expectAnswer(answer, c.verdict, c.productReads, c.searches, 3);
        if (found && found->id() == QStringLiteral("milk")) {
            EXPECT_EQ(found->priceCents, 1400) << "the price the service has now";
        }
        // The read's codes are kept on a worker: the next case starts anew.
        QThreadPool::globalInstance()->waitForDone();
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("indice.json.ilegible-*")});
        EXPECT_EQ(aside.size(), c.damaged ? 1 : 0);
        for (const QString& name : aside)
            QFile::remove(folder.filePath(name));
    }
}

// No scan waited for the opening read that failed: the first one after it
// is told, as the one that waited would have been, and the next ones have
// the search until the gap has passed.
TEST_F(ScanLookupTest, AnOpeningReadThatFailedIsToldToTheFirstScanAfterIt)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    // A page without its paging cannot be trusted whole.
    catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
        if (!isSearch(request) && request.path == kScanLookupProducts)
            reply = JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{})}});
    };
    const auto kept = lookup();
    QSignalSpy ended(kept.get(), &Lookup::fullReadEnded);
    kept->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 20000));
    expectAnswer(scan(*kept, "leche"), "refused", 0, 0, 0);
    expectAnswer(scan(*kept, "leche"), "milk", 0, 1, 0);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(ScanLookupTest, AFailedFullReadIsNotTriedAgainWithinTheGap)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    // A full read's page without its paging cannot be trusted whole.
    bool failing = true;
    catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) {
        if (failing && !isSearch(request) && request.path == kScanLookupProducts)
            reply = JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{})}});
    };
    const auto first = lookup();
    first->setActive(false);
    EXPECT_EQ(scan(*first, "leche").verdict, "refused") << "the first scan waits for its read and shares its failure";
    // Within the gap the search alone answers, found or not.
    expectAnswer(scan(*first, "leche"), "milk", 0, 1, 0);
    expectAnswer(scan(*first, "nada"), "-", 0, 1, 0);
    clock.advance(Lookup::kLongestAge + 1ms);
    failing = false;
    expectAnswer(scan(*first, "leche"), "milk", 0, 0, 1);
    EXPECT_TRUE(first->hasFreshIndex());

    // A stale index's failed read: its answers go on, one request each.
    QSignalSpy spy(first.get(), &Lookup::indexed);
    clock.advance(Lookup::kLongestAge + 1ms);
    failing = true;
    const int pages = pageReads();
    Answer stale = scan(*first, "nada");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageReads() > pages; }, 20000));
    stale.pageReads = pageReads() - pages;
    expectAnswer(stale, "-", 0, 1, 1);
    expectAnswer(scan(*first, "leche"), "milk", 1, 0, 0);
    expectAnswer(scan(*first, "nada"), "-", 0, 1, 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ScanLookupTest, AnArticleChangedBetweenReadsIsFoundByItsNewCodeAfterTheLiveEvent)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                                    {{"barcodeText", JsonValue("750100")}}),
                        FakeServiceCatalog::product("bread", QStringLiteral("Pan"), "PAN")};
    const auto kept = lookup();
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    ASSERT_EQ(scan(*kept, "750100").verdict, "milk");

    // Renamed: the index finds it and its own read brings the new name.
    catalog.products[0] = FakeServiceCatalog::product("milk", QStringLiteral("Leche entera"), "LECHE",
                                                      {{"barcodeText", JsonValue("750100")}});
    const auto renamed = await(Lookup::find(kept.get(), "750100"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, QStringLiteral("Leche entera"));

    // Recoded, and its old code given to the bread.
    catalog.products[0] = FakeServiceCatalog::product("milk", QStringLiteral("Leche entera"), "LECHE",
                                                      {{"barcodeText", JsonValue("750200")}});
    catalog.products[1] =
        FakeServiceCatalog::product("bread", QStringLiteral("Pan"), "PAN", {{"barcodeText", JsonValue("750100")}});
    // The milk's own read no longer carries the old code, and the search,
    // which looks at names and SKUs, finds no barcode: not found until the
    // index learns the change.
    expectAnswer(scan(*kept, "750100"), "-", 1, 1, 0);
    kept->catalogChanged();
    clock.advance(Lookup::kReadGap);
    ASSERT_TRUE(indexed(spy, 2));
    struct Step {
        const char* name;
        const char* code;
        const char* verdict;
    };
    const Step steps[] = {
        {"the new code, now in the index", "750200", "milk"},
        {"the old code, now in the index", "750100", "bread"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        expectAnswer(scan(*kept, QString::fromLatin1(step.code)), step.verdict, 1, 0, 0);
    }

    // A new SKU the index has not seen is found by the search.
    catalog.products[0] = FakeServiceCatalog::product("milk", QStringLiteral("Leche entera"), "LECHE-2",
                                                      {{"barcodeText", JsonValue("750200")}});
    expectAnswer(scan(*kept, "leche-2"), "milk", 0, 1, 0);

    // Gone from the branch: its own read says so and the search decides.
    catalog.products.erase(catalog.products.begin());
    expectAnswer(scan(*kept, "750200"), "-", 1, 1, 0);
}

TEST_F(ScanLookupTest, AnIndexPastItsAgeIsReadAgainWhileItsAnswersGoOn)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    const auto kept = lookup();
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    ASSERT_EQ(scan(*kept, "leche").verdict, "milk");
    // Out of the selling surface nothing is read in the background: the
    // index stays as old as its read.
    kept->setActive(false);
    clock.advance(Lookup::kLongestAge);
    expectAnswer(scan(*kept, "leche"), "milk", 1, 0, 0);
    EXPECT_TRUE(kept->hasFreshIndex());
    clock.advance(1ms);
    EXPECT_FALSE(kept->hasFreshIndex());
    expectAnswer(scan(*kept, "leche"), "milk", 1, 0, 1);
    ASSERT_TRUE(indexed(spy, 2));
    EXPECT_TRUE(kept->hasFreshIndex());
    expectAnswer(scan(*kept, "leche"), "milk", 1, 0, 0);
}

TEST_F(ScanLookupTest, AKeptIndexIsReadAgainAtItsAgeAndAfterAChangeOnceTheGapHasPassed)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    const auto idle = lookup();
    idle->catalogChanged();
    EXPECT_EQ(clock.pendingSleeps(), 0) << "a lookup neither opened nor scanned never reads for it";

    const auto kept = lookup();
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    ASSERT_EQ(scan(*kept, "leche").pageReads, 1);
    ASSERT_EQ(spy.count(), 1);
    // Nothing told: read again at its age limit.
    EXPECT_EQ(clock.nextDeadline(), Lookup::kLongestAge);
    clock.advance(Lookup::kLongestAge - 1ms);
    EXPECT_EQ(clock.nextDeadline(), 1ms);
    // The service recodes the milk: the index learns it from its next read.
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE-2")};
    clock.advance(1ms);
    ASSERT_TRUE(indexed(spy, 2));
    EXPECT_EQ(service.count(kScanLookupProducts), 2);
    expectAnswer(scan(*kept, "leche-2"), "milk", 1, 0, 0);

    // Changes told right after a read wait out the gap, and three of them
    // make one read.
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE-3")};
    kept->catalogChanged();
    clock.advance(5min);
    kept->catalogChanged();
    clock.advance(5min);
    kept->catalogChanged();
    EXPECT_EQ(clock.nextDeadline(), Lookup::kReadGap - 10min);
    clock.advance(Lookup::kReadGap - 10min - 1ms);
    EXPECT_EQ(spy.count(), 2);
    clock.advance(1ms);
    ASSERT_TRUE(indexed(spy, 3));
    EXPECT_EQ(service.count(kScanLookupProducts), 3);
    expectAnswer(scan(*kept, "leche-3"), "milk", 1, 0, 0);

    // A failed read counts in the gap; the change it could not bring is
    // asked for again after it, and the index stays until too old.
    service.on("GET", kScanLookupProducts, [](const FakeService::Request&) { return FakeService::Reply::empty(503); });
    const int sent = service.count(kScanLookupProducts);
    kept->catalogChanged();
    clock.advance(Lookup::kReadGap);
    ASSERT_TRUE(service.waitForRequests(kScanLookupProducts, sent + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextDeadline() == Lookup::kReadGap; }, 20000));
    EXPECT_EQ(service.count(kScanLookupProducts), sent + 1);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(kept->hasFreshIndex());
}

TEST_F(ScanLookupTest, AnHourOfSellingReadsTheWholeCatalogAtMostFourTimesAndChangesStillReachTheScans)
{
    // The register's lookup, opened with it, also with the codes an earlier
    // run kept; one never opened makes its first index at its first scan.
    QTemporaryDir folder;
    const ZeltoConnectedKeptScanIndex earlierRun(folder.filePath(QStringLiteral("indice.json")), scope());
    const auto milk = FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                                  {{"barcodeText", JsonValue("750100")}});
    earlierRun.write(ZeltoConnectedScanIndex(ScanCases::decoded({milk})));
    struct Case {
        const char* name;
        bool opened;
        bool keptCodes;
    };
    for (const Case& c : {Case{"opened", true, false}, Case{"first index made by a scan", false, false},
                          Case{"opened with the codes an earlier run kept", true, true}}) {
        SCOPED_TRACE(c.name);
        const bool opened = c.opened;
        service.clearLog();
        catalog.products = {milk};
        const auto kept = lookup();
        if (c.keptCodes)
            kept->keepIndexIn(earlierRun);
        QSignalSpy spy(kept.get(), &Lookup::indexed);
        if (opened) {
            kept->open();
            ASSERT_TRUE(indexed(spy, 1));
        }
        ASSERT_EQ(scan(*kept, "750100").verdict, "milk");
        // Every read begun has been made into an index (one page holds the
        // catalog, so page reads are full reads).
        const auto settled = [&] { return QTest::qWaitFor([&] { return spy.count() == pageReads(); }, 20000); };
        // A scan every 20 seconds and a sale, which the service tells as a
        // change of the catalog, every minute, for an hour. At minute 10 the
        // milk's price changes and a juice known only by its barcode (which
        // the service's search does not look at) is added.
        const QString juice = QStringLiteral("750300");
        std::optional<int> juiceFoundAt;
        for (int second = 20; second < 3600; second += 20) {
            SCOPED_TRACE(second);
            clock.advance(20s);
            if (second == 600) {
                catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                                                {{"barcodeText", JsonValue("750100")},
                                                                 {"price", JsonValue::number("14")}}),
                                    FakeServiceCatalog::product("juice", QStringLiteral("Jugo"), "JUGO",
                                                                {{"barcodeText", JsonValue(juice)}})};
            }
            if (second % 60 == 0)
                kept->catalogChanged();
            if (second % 40 == 0) {
                const Answer answer = scan(*kept, juice);
                if (answer.verdict == QStringLiteral("juice") && !juiceFoundAt)
                    juiceFoundAt = second;
            } else {
                const auto milk = await(Lookup::find(kept.get(), QStringLiteral("750100")));
                ASSERT_TRUE(milk);
                EXPECT_EQ(milk->priceCents, second >= 600 ? 1400 : 1250) << "a price reaches the next scan";
            }
            ASSERT_TRUE(settled());
        }
        EXPECT_LE(pageReads(), 4);
        EXPECT_GE(pageReads(), 3) << "the changes told are still read in the background";
        ASSERT_TRUE(juiceFoundAt);
        EXPECT_LE(*juiceFoundAt,
                  600 + int(std::chrono::duration_cast<std::chrono::seconds>(Lookup::kReadGap).count()) + 40)
            << "a new barcode reaches the scans within the gap after its change is told";
    }
}

}  // namespace
