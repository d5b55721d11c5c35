#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ScanCases.h"
#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceCatalog.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using Error = ZeltoConnectedCatalogError;
using Lookup = ZeltoConnectedScanLookup;

namespace {

const QString kProducts = QStringLiteral("/api/mobile/pos/products");

// What a scan answered: the document id found, "ambiguous", or "-".
struct Answer {
    QString verdict;
    int pageReads = 0;
    int productReads = 0;
};

// The verdict and what it cost: reads of one article, reads of the pages.
void expectAnswer(const Answer& answer, const char* verdict, int productReads, int pageReads)
{
    EXPECT_EQ(answer.verdict, QString::fromLatin1(verdict));
    EXPECT_EQ(answer.productReads, productReads);
    EXPECT_EQ(answer.pageReads, pageReads);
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
            if (request.path.startsWith(kProducts + u'/'))
                ++reads;
        return reads;
    }

    Answer scan(Lookup& lookup, const QString& code)
    {
        const int pages = service.count(kProducts);
        const int products = productReads();
        Answer answer;
        try {
            const auto found = await(Lookup::find(&lookup, code));
            answer.verdict = found ? found->id() : QStringLiteral("-");
        } catch (const Error& error) {
            answer.verdict = error == Error::ambiguousScan() ? QStringLiteral("ambiguous") : QStringLiteral("refused");
        }
        answer.pageReads = service.count(kProducts) - pages;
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
        // not know costs the full read; an ambiguity costs nothing.
        EXPECT_EQ(indexed.productReads, c.found ? 1 : 0);
        EXPECT_EQ(indexed.pageReads, c.found || c.ambiguous || blank ? 0 : 1);
    }
    const Answer tooLong = scan(*kept, QString(641, u'1'));
    EXPECT_EQ(tooLong.verdict, "refused");
    EXPECT_EQ(tooLong.pageReads + tooLong.productReads, 0);
}

TEST_F(ScanLookupTest, AnArticleChangedBetweenReadsIsFoundByItsNewCodeOnlyAfterTheNextRead)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE",
                                                    {{"barcodeText", JsonValue("750100")}}),
                        FakeServiceCatalog::product("bread", QStringLiteral("Pan"), "PAN")};
    const auto kept = lookup();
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
    struct Step {
        const char* name;
        const char* code;
        const char* verdict;
        int productReads;
        int pageReads;
    };
    const Step steps[] = {
        {"the old code: the milk's own read no longer carries it, the full read finds the bread", "750100", "bread", 1,
         1},
        {"the new code, now in the index", "750200", "milk", 1, 0},
        {"the old code, now in the index", "750100", "bread", 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        expectAnswer(scan(*kept, QString::fromLatin1(step.code)), step.verdict, step.productReads, step.pageReads);
    }

    // A new code the index has not seen is read in full.
    catalog.products[0] = FakeServiceCatalog::product("milk", QStringLiteral("Leche entera"), "LECHE",
                                                      {{"barcodeText", JsonValue("750300")}});
    expectAnswer(scan(*kept, "750300"), "milk", 0, 1);

    // Gone from the branch: its own read says so and the full read decides.
    catalog.products.erase(catalog.products.begin());
    expectAnswer(scan(*kept, "750300"), "-", 1, 1);
}

TEST_F(ScanLookupTest, AnIndexOverAMinuteOldIsNotTrusted)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    const auto kept = lookup();
    ASSERT_EQ(scan(*kept, "leche").verdict, "milk");
    // Out of the selling surface nothing is read in the background: the
    // index stays as old as its read.
    kept->setActive(false);
    clock.advance(Lookup::kLongestAge);
    expectAnswer(scan(*kept, "leche"), "milk", 1, 0);
    clock.advance(1ms);
    expectAnswer(scan(*kept, "leche"), "milk", 0, 1);
}

TEST_F(ScanLookupTest, AKeptIndexIsReadAgainInTheBackgroundAndWhenTheCatalogChanges)
{
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE")};
    const auto idle = lookup();
    idle->catalogChanged();
    EXPECT_EQ(clock.pendingSleeps(), 0) << "a register that never scans never reads for it";

    const auto kept = lookup();
    QSignalSpy spy(kept.get(), &Lookup::indexed);
    ASSERT_EQ(scan(*kept, "leche").pageReads, 1);
    ASSERT_EQ(spy.count(), 1);
    clock.advance(Lookup::kRefreshAge - 1ms);
    EXPECT_EQ(clock.nextDeadline(), 1ms);
    // The service recodes the milk: the index learns it from its next read.
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE-2")};
    clock.advance(1ms);
    ASSERT_TRUE(indexed(spy, 2));
    EXPECT_EQ(service.count(kProducts), 2);
    expectAnswer(scan(*kept, "leche-2"), "milk", 1, 0);

    // A change told by the service is read at once.
    catalog.products = {FakeServiceCatalog::product("milk", QStringLiteral("Leche"), "LECHE-3")};
    kept->catalogChanged();
    ASSERT_TRUE(indexed(spy, 3));
    EXPECT_EQ(service.count(kProducts), 3);
    expectAnswer(scan(*kept, "leche-3"), "milk", 1, 0);

    // A failed read waits the whole interval before the next; the index it
    // could not replace stays until it is too old.
    service.on("GET", kProducts, [](const FakeService::Request&) { return FakeService::Reply::empty(503); });
    clock.advance(Lookup::kRefreshAge);
    ASSERT_TRUE(service.waitForRequests(kProducts, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextDeadline() == Lookup::kRefreshAge; }, 20000));
    EXPECT_EQ(service.count(kProducts), 4);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(kept->hasFreshIndex());
}

}  // namespace
