/*
 * Checks the catalog client against a loopback service: what it sends, which replies it refuses
 * and with which error, and how a scanned code finds its article. The client tests fill the fake's
 * catalog, let its `alter` hook spoil a reply, and then look at the outcome and often at the
 * request log. Hook and log last for the whole test, so a loop installs its own hook for each case
 * and clears the log where it counts requests. The scan tests at the end need no service and
 * compare three resolvers over the shared ScanCases.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "ScanCases.h"
#include "support/FakeServiceCatalog.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedCatalogError;
using Client = ZeltoConnectedCatalogClient;

namespace {

const QString kProducts = QStringLiteral("/api/mobile/pos/products");
const QString kCategories = QStringLiteral("/api/mobile/pos/categories");
const QString kShift = QStringLiteral("/api/mobile/pos/sessions/current");

// A request without a page reads as 0, which none of the page-bound edits below matches.
int64_t pageOf(const FakeService::Request& request)
{
    return request.queryValue("page").value_or("0").toLongLong();
}

// Gives the paging block inside the reply for editing in place; the cast is there because find
// hands out a const pointer. Neither lookup is checked, so the reply must still have its meta and
// pagination.
JsonValue& pagination(JsonValue& reply)
{
    return *const_cast<JsonValue*>(reply.find("meta")->find("pagination"));
}

// The same for the payload, which is an array for lists and an object for a single product or
// shift. The reference points into the reply and must not be kept once that is replaced.
JsonValue& data(JsonValue& reply)
{
    return *const_cast<JsonValue*>(reply.find("data"));
}

// The connected account of the session tests, signed in with register reg-1
// of branch-1, over a loopback catalog.
class CatalogClientTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ready();
    }

    // Numbers the articles from 1, so p1 opens the first page and the last id equals the count;
    // the tests rely on both.
    void stock(int count)
    {
        for (int i = 1; i <= count; ++i)
            catalog.products.push_back(FakeServiceCatalog::product(QStringLiteral("p%1").arg(i),
                                                                   QStringLiteral("Artículo %1").arg(i),
                                                                   QStringLiteral("SKU-%1").arg(i)));
    }

    // The task is awaited inside the lambda, so its error surfaces where thrown can catch it. The
    // result is empty when no error came.
    template <typename T>
    std::optional<Error> refusal(QCoro::Task<T> task)
    {
        return thrown<Error>([&] { await(std::move(task)); });
    }

    // Builds a client for each call, so no client object is shared between two requests of a test.
    Client client() { return Client::over(*account); }

    FakeServiceCatalog catalog{service, fake};
};

TEST_F(CatalogClientTest, PageQueryIsSentAsAskedWithTheSizeCut)
{
    stock(3);
    const auto page = await(client().products(scope(), "  Artículo \n", 1, 250, 7, std::nullopt));
    const auto sent = service.requests(kProducts).last();
    // Compared as a whole, so an extra parameter would fail too. The text loses its outer blanks,
    // the size of 250 is cut to 100, and no subcategory is sent because none was asked.
    EXPECT_EQ(sent.query, (ZeltoConnectedQuery{{"branch", "branch-1"},
                                               {"q", QStringLiteral("Artículo")},
                                               {"page", "1"},
                                               {"pageSize", "100"},
                                               {"categoryId", "7"}}));
    EXPECT_TRUE(page.products.empty());  // none of them is in category 7

    // A text of blanks alone still sends q, but empty. The subcategory is 2^53 - 1, the largest id
    // that passes; 2^53 is refused in the next test.
    await(client().products(scope(), "   ", 2, 5, std::nullopt, 9'007'199'254'740'991));
    EXPECT_EQ(service.requests(kProducts).last().queryValue("q"), QString());
    EXPECT_EQ(service.requests(kProducts).last().queryValue("subcategoryId"), QStringLiteral("9007199254740991"));
    // Here it is enough that nothing is thrown: 1,024 bytes are still allowed and 1,025 are not.
    await(client().products(scope(), QString(1024, u'a'), 1, 5, std::nullopt, std::nullopt));
}

TEST_F(CatalogClientTest, RefusedArgumentsSendNothing)
{
    // Compared once after the loop, so a request sent by any of the cases shows.
    const int before = service.count(kProducts);
    struct Case {
        const char* name;
        QString query;
        int64_t page;
        int64_t size;
        std::optional<int64_t> category;
        std::optional<int64_t> subcategory;
    };
    // The text limit counts UTF-8 bytes after trimming: 1,025 letters stay too long without their
    // two blanks, and 513 characters of two bytes each make 1,026.
    const Case cases[] = {
        {"page 0", "", 0, 10, std::nullopt, std::nullopt},
        {"size 0", "", 1, 0, std::nullopt, std::nullopt},
        {"1025 bytes", QString(1025, u'a') + "  ", 1, 10, std::nullopt, std::nullopt},
        {"513 two-byte characters", QString(513, QChar(0x00E9)), 1, 10, std::nullopt, std::nullopt},
        {"category 0", "", 1, 10, 0, std::nullopt},
        {"category 2^53", "", 1, 10, 9'007'199'254'740'992, std::nullopt},
        {"subcategory -1", "", 1, 10, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(client().products(scope(), c.query, c.page, c.size, c.category, c.subcategory)),
                  Error::invalidRequest());
    }
    EXPECT_EQ(service.count(kProducts), before);
}

TEST_F(CatalogClientTest, PageRepliesAreCheckedIdsBeforeBranches)
{
    stock(3);
    using Alter = std::function<void(JsonValue&)>;
    struct Case {
        const char* name;
        Alter alter;
        std::optional<int64_t> category;
        // Empty when the page must be accepted with its three products.
        std::optional<Error> error;
    };
    // Named, like the next one, because a later case applies both to the same reply.
    const auto otherBranch = [](JsonValue& reply) {
        data(reply).array()[0].set("branchDocumentId", JsonValue("branch-2"));
    };
    const auto repeatedID = [](JsonValue& reply) { data(reply).array()[1].set("documentId", JsonValue("p1")); };
    // The combined case fixes the order of the checks: with a foreign branch and a repeated id in
    // one reply, the id must decide, giving invalidResponse and not scopeMismatch.
    const Case cases[] = {
        {"as sent", [](JsonValue&) {}, std::nullopt, std::nullopt},
        {"without pagination", [](JsonValue& reply) { reply.set("meta", JsonValue::emptyObject()); }, std::nullopt,
         std::nullopt},
        {"stated page size other than asked", [](JsonValue& reply) { pagination(reply).set("pageSize", JsonValue(250)); },
         std::nullopt, Error::invalidResponse()},
        {"another page", [](JsonValue& reply) { pagination(reply).set("page", JsonValue(2)); }, std::nullopt,
         Error::invalidResponse()},
        {"negative total", [](JsonValue& reply) { pagination(reply).set("total", JsonValue(-1)); }, std::nullopt,
         Error::invalidResponse()},
        {"more products than asked",
         [](JsonValue& reply) {
             // Three more on top of the three in stock make 6 where 5 were asked.
             for (int i = 0; i < 3; ++i)
                 data(reply).push(FakeServiceCatalog::product(QStringLiteral("x%1").arg(i), "X", "X"));
         },
         std::nullopt, Error::invalidResponse()},
        {"an id twice", repeatedID, std::nullopt, Error::invalidResponse()},
        {"a product of another branch", otherBranch, std::nullopt, Error::scopeMismatch()},
        {"a product neither global nor of a branch",
         [](JsonValue& reply) { data(reply).array()[0].set("branchDocumentId", JsonValue()); }, std::nullopt,
         Error::scopeMismatch()},
        {"another branch and an id twice",
         [&](JsonValue& reply) {
             otherBranch(reply);
             repeatedID(reply);
         },
         std::nullopt, Error::invalidResponse()},
        {"a product outside the category",
         [](JsonValue& reply) {
             for (auto& product : data(reply).array())
                 product.set("categoryId", JsonValue(4));
             // The first two products are in category 4 as asked; this one without a category must
             // be enough to refuse the page.
             data(reply).array()[2].set("categoryId", JsonValue());
         },
         4, Error::invalidResponse()},
        {"a broken product", [](JsonValue& reply) { data(reply).array()[0].set("price", JsonValue("1")); },
         std::nullopt, Error::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.alter = [&](const FakeService::Request&, JsonValue& reply) {
            // Every product carries the category a case filters by, so the
            // fake's own filter lets them through.
            if (c.category)
                reply = JsonValue(JsonValue::Object{
                    {"data", JsonValue(JsonValue::Array(catalog.products.begin(), catalog.products.end()))},
                    {"meta", *reply.find("meta")}});
            // Runs after the reply has been rebuilt, so the case edits the full product list and
            // not the one the fake had filtered.
            c.alter(reply);
        };
        // Both ways out are checked: a page accepted against expectation fails on c.error, and an
        // unexpected refusal fails the comparison with an empty optional.
        try {
            const auto page = await(client().products(scope(), "", 1, 5, c.category, std::nullopt));
            EXPECT_FALSE(c.error);
            EXPECT_EQ(page.products.size(), 3u);
        } catch (const Error& error) {
            EXPECT_EQ(std::optional(error), c.error);
        }
    }
}

TEST_F(CatalogClientTest, FullReadTakesEveryPageOrNothing)
{
    // With 100 products to a page, 250 take three requests, of 100, 100 and 50.
    stock(250);
    const auto all = await(client().allProducts(scope(), "", std::nullopt, true));
    ASSERT_EQ(all.size(), 250u);
    EXPECT_EQ(all.front().id(), "p1");
    EXPECT_EQ(all.back().id(), "p250");
    EXPECT_EQ(service.count(kProducts), 3);

    using Alter = std::function<void(int64_t page, JsonValue& reply)>;
    struct Case {
        const char* name;
        Alter alter;
        bool requiresTotal;
        std::optional<Error> error;
        // Shows how early the read gives up: a fault seen on page 2 must not cost a request for
        // page 3.
        int pagesRead;
    };
    // Faults between pages count as an incomplete catalog, a foreign branch as a scope mismatch.
    // The total of 251 can be found wrong only after page 3, when 250 have been delivered, while
    // 501 pages are refused on the first reply.
    const Case cases[] = {
        {"a product of another branch on page 3",
         [](int64_t page, JsonValue& reply) {
             if (page == 3)
                 data(reply).array()[0].set("branchDocumentId", JsonValue("branch-2"));
         },
         false, Error::scopeMismatch(), 3},
        {"an id of page 1 again on page 2",
         [](int64_t page, JsonValue& reply) {
             // The id is unique within its own page, so only a check across pages finds it. Twice
             // within one page it would be invalidResponse, as in the test above.
             if (page == 2)
                 data(reply).array()[5].set("documentId", JsonValue("p1"));
         },
         false, Error::incompleteCatalog(), 2},
        {"the total changes on page 2",
         [](int64_t page, JsonValue& reply) {
             if (page == 2)
                 pagination(reply).set("total", JsonValue(251));
         },
         false, Error::incompleteCatalog(), 2},
        {"the page count changes on page 2",
         [](int64_t page, JsonValue& reply) {
             if (page == 2)
                 pagination(reply).set("pageCount", JsonValue(4));
         },
         false, Error::incompleteCatalog(), 2},
        {"501 pages", [](int64_t, JsonValue& reply) { pagination(reply).set("pageCount", JsonValue(501)); }, false,
         Error::incompleteCatalog(), 1},
        {"a total one more than delivered",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue(251)); }, false,
         Error::incompleteCatalog(), 3},
        {"no paging on page 2",
         [](int64_t page, JsonValue& reply) {
             if (page == 2)
                 reply.set("meta", JsonValue::emptyObject());
         },
         false, Error::incompleteCatalog(), 2},
        {"no total when one is required",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue()); }, true,
         Error::incompleteCatalog(), 1},
        {"no total when none is required",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue()); }, false, std::nullopt, 3},
        {"a total only from page 2 on",
         [](int64_t page, JsonValue& reply) {
             // A total may turn up late: pages 2 and 3 state 250, which agrees with what was
             // delivered, so the read stands.
             if (page == 1)
                 pagination(reply).set("total", JsonValue());
         },
         false, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, pagesRead would be compared with the requests of the earlier cases as
        // well.
        service.clearLog();
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) { c.alter(pageOf(request), reply); };
        try {
            const auto products = await(client().allProducts(scope(), "", std::nullopt, c.requiresTotal));
            EXPECT_FALSE(c.error);
            EXPECT_EQ(products.size(), 250u);
        } catch (const Error& error) {
            EXPECT_EQ(std::optional(error), c.error);
        }
        EXPECT_EQ(service.count(kProducts), c.pagesRead);
    }
}

TEST_F(CatalogClientTest, CancellingAfterTheFirstPageReadsNoSecond)
{
    // 150 products need two pages, so a read that ignored the cancel would show as a second
    // request.
    stock(150);
    ZeltoCancelToken cancel;
    catalog.alter = [&](const FakeService::Request& request, JsonValue&) {
        // Cancels while the fake is still preparing page 1, so the token is already set when the
        // client could ask for page 2.
        if (pageOf(request) == 1)
            cancel.cancel();
    };
    // A cancelled read ends in ZeltoCancelled, not in one of the catalog's errors.
    EXPECT_TRUE(thrown<ZeltoCancelled>([&] { await(client().allProducts(scope(), "", std::nullopt, false, cancel)); }));
    EXPECT_EQ(service.count(kProducts), 1);
}

TEST_F(CatalogClientTest, InventorySummaryCountsTheWholeCatalog)
{
    // An empty catalog gives a default summary and no error.
    EXPECT_EQ(await(client().inventorySummary(scope())), ZeltoInventorySummary{});
    catalog.products = {
        FakeServiceCatalog::product("a", "A", "A", {{"stock", JsonValue(0)}, {"reorderPoint", JsonValue(0)}}),
        FakeServiceCatalog::product("b", "B", "B", {{"stock", JsonValue(-3)}, {"trackStock", JsonValue(false)}}),
        FakeServiceCatalog::product("c", "C", "C", {{"stock", JsonValue(-3)}, {"kind", JsonValue("service")}}),
        FakeServiceCatalog::product("d", "D", "D", {{"stock", JsonValue(4)}, {"minStock", JsonValue(5)}}),
    };
    // The first figure counts all four articles. The rest is settled at the edges: a has 0 in
    // stock with a reorder point of 0, d has 4 under a minimum of 5, and b and c both stand at -3,
    // but b does not track stock and c is a service.
    EXPECT_EQ(await(client().inventorySummary(scope())), (ZeltoInventorySummary{4, 2, 2, 1}));
}

TEST_F(CatalogClientTest, CategoryTreeIsReadWholeAndChecked)
{
    using Catalog = FakeServiceCatalog;
    // Ids run from 1 to 150 and those of the subcategories from 1001 to 1150, so nothing repeats
    // until a case makes it. At 100 to a page the tree takes two requests.
    for (int i = 1; i <= 150; ++i)
        catalog.categories.push_back(Catalog::category(
            i, QStringLiteral("c%1").arg(i), QStringLiteral("Categoría %1").arg(i),
            {Catalog::subcategory(1000 + i, QStringLiteral("s%1").arg(i), QStringLiteral("Sub %1").arg(i))}));
    const auto tree = await(client().categories(scope()));
    ASSERT_EQ(tree.size(), 150u);
    // The last category comes from page 2, so this also shows that the second page was appended in
    // order.
    EXPECT_EQ(tree.back().subcategories.front().documentId, "s150");
    const auto sent = service.requests(kCategories);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().query, (ZeltoConnectedQuery{{"branch", "branch-1"}, {"page", "2"}, {"pageSize", "100"}}));

    // A reply of exactly `size` bytes: the first category's name grows.
    const auto padTo = [](JsonValue& reply, qsizetype size) {
        JsonValue& first = data(reply).array()[0];
        const std::string name = first.find("name")->string();
        // Each added 'a' is one byte in the JSON, so a reply of 30,000 bytes grows by 8,358,608
        // letters to reach 8,388,608. The target must not be below the current size, since the
        // difference is turned into an unsigned length. The count also rests on the fake sending
        // the same bytes as writeJsonBytes gives.
        first.set("name", JsonValue(name + std::string(size_t(size - writeJsonBytes(reply).size()), 'a')));
    };
    using Alter = std::function<void(int64_t page, JsonValue& reply)>;
    struct Case {
        const char* name;
        Alter alter;
        std::optional<Error> error;
    };
    // The totals are checked more strictly than for products, where a missing one may pass: here
    // it is always required. 99 is less than the 100 delivered by page 1, 151 is one more than the
    // whole tree holds, and 149 contradicts the 150 that page 1 stated.
    const Case cases[] = {
        {"a reply of exactly 8 MiB",
         [&](int64_t page, JsonValue& reply) {
             // The limit is 8 × 1,024 × 1,024 = 8,388,608 bytes for one reply; the next case goes
             // a single byte over it.
             if (page == 1)
                 padTo(reply, 8'388'608);
         },
         std::nullopt},
        {"a reply of 8 MiB and one byte",
         [&](int64_t page, JsonValue& reply) {
             if (page == 1)
                 padTo(reply, 8'388'609);
         },
         Error::invalidResponse()},
        {"another company", [](int64_t, JsonValue& reply) {
             const_cast<JsonValue*>(reply.find("meta"))->set("tenant", JsonValue("tenant-2"));
         },
         Error::scopeMismatch()},
        {"a category neither global nor of a branch",
         [](int64_t page, JsonValue& reply) {
             if (page == 2)
                 data(reply).array()[0].set("branch", JsonValue());
         },
         Error::scopeMismatch()},
        {"a subcategory without a branch",
         [](int64_t page, JsonValue& reply) {
             if (page != 1)
                 return;
             // A subcategory may come without a branch of its own, while a category that is not
             // global may not, as the case before shows.
             JsonValue sub = FakeServiceCatalog::subcategory(9000, "free", "Libre");
             const_cast<JsonValue*>(data(reply).array()[0].find("subcategories"))->push(sub);
         },
         std::nullopt},
        {"a subcategory of another branch",
         [](int64_t page, JsonValue& reply) {
             if (page != 1)
                 return;
             // Once a subcategory does name a branch, it has to be the one in the scope, even
             // though its category is in order.
             JsonValue sub = FakeServiceCatalog::subcategory(
                 9000, "other", "Otra", {{"branch", JsonValue(JsonValue::Object{{"documentId", JsonValue("branch-2")}})}});
             const_cast<JsonValue*>(data(reply).array()[0].find("subcategories"))->push(sub);
         },
         Error::scopeMismatch()},
        {"a subcategory document id under two categories of two pages",
         [](int64_t page, JsonValue& reply) {
             if (page == 2) {
                 auto& subs = *const_cast<JsonValue*>(data(reply).array()[0].find("subcategories"));
                 // s1 already came under the first category on page 1, so document ids must be
                 // unique over the whole tree and not just within a page or a category.
                 subs.array()[0].set("documentId", JsonValue("s1"));
             }
         },
         Error::invalidResponse()},
        {"a category id twice",
         [](int64_t page, JsonValue& reply) {
             // Id 1 belongs to the first category of page 1. Unlike a product repeated on a later
             // page, this is an invalid reply and not an incomplete catalog.
             if (page == 2)
                 data(reply).array()[0].set("id", JsonValue(1));
         },
         Error::invalidResponse()},
        {"a subcategory of id 0",
         [](int64_t page, JsonValue& reply) {
             if (page == 2) {
                 auto& subs = *const_cast<JsonValue*>(data(reply).array()[0].find("subcategories"));
                 // Ids start at 1, for subcategories as for the category filters of a product
                 // request.
                 subs.array()[0].set("id", JsonValue(0));
             }
         },
         Error::invalidResponse()},
        {"the total changes on page 2",
         [](int64_t page, JsonValue& reply) {
             if (page == 2)
                 pagination(reply).set("total", JsonValue(149));
         },
         Error::incompleteCatalog()},
        {"a total below what was delivered",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue(99)); }, Error::incompleteCatalog()},
        {"no total", [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue()); },
         Error::incompleteCatalog()},
        {"a total above 50,000",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue(50'001)); },
         Error::incompleteCatalog()},
        {"another page size", [](int64_t, JsonValue& reply) { pagination(reply).set("pageSize", JsonValue(50)); },
         Error::incompleteCatalog()},
        {"a total that does not add up",
         [](int64_t, JsonValue& reply) { pagination(reply).set("total", JsonValue(151)); },
         Error::incompleteCatalog()},
        {"no tenant", [](int64_t, JsonValue& reply) {
             const_cast<JsonValue*>(reply.find("meta"))->set("tenant", JsonValue());
         },
         Error::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.alter = [&](const FakeService::Request& request, JsonValue& reply) { c.alter(pageOf(request), reply); };
        try {
            const auto categories = await(client().categories(scope()));
            EXPECT_FALSE(c.error);
            EXPECT_GE(categories.size(), 150u);
        } catch (const Error& error) {
            EXPECT_EQ(std::optional(error), c.error);
        }
    }
}

TEST_F(CatalogClientTest, OneProductByItsDocumentID)
{
    stock(2);
    // The fake does hold this product, so the refusal below comes from its branch and not from a
    // missing document.
    catalog.products.push_back(FakeServiceCatalog::product("elsewhere", "E", "E", {{"branchDocumentId", JsonValue("branch-2")}}));
    EXPECT_EQ(await(client().product(scope(), "p2")).name, QStringLiteral("Artículo 2"));
    EXPECT_EQ(service.requests("/api/mobile/pos/products/p2").last().query, (ZeltoConnectedQuery{{"branch", "branch-1"}}));

    // The id becomes part of the request path, where a slash or a blank would ask for something
    // else. Such ids, an empty one and one of 201 characters are refused before anything is sent,
    // so the count over all paths must not move.
    for (const QString& id : QStringList{"p 1", "p/1", "", QString(201, u'a')}) {
        SCOPED_TRACE(id.toStdString());
        const int before = int(service.requests().size());
        EXPECT_EQ(refusal(client().product(scope(), id)), Error::invalidRequest());
        EXPECT_EQ(service.requests().size(), before);
    }
    EXPECT_EQ(refusal(client().product(scope(), "elsewhere")), Error::scopeMismatch());
    // The service answers with a product other than the one asked for, which must not pass as p1.
    catalog.alter = [](const FakeService::Request&, JsonValue& reply) {
        data(reply).set("documentId", JsonValue("p9"));
    };
    EXPECT_EQ(refusal(client().product(scope(), "p1")), Error::invalidResponse());
    // The hook would otherwise stay in place for the next request.
    catalog.alter = {};
    // The service's own status is passed on as a ZeltoConnectedError, which the refusal helper
    // does not look for, hence thrown with that type.
    const auto missing = thrown<ZeltoConnectedError>([&] { await(client().product(scope(), "p404")); });
    EXPECT_EQ(missing, ZeltoConnectedError::status(404));
}

TEST_F(CatalogClientTest, CurrentShiftOfTheRegister)
{
    // Without a register there is no shift to ask for; the scope is refused before a request goes
    // out.
    auto noRegister = scope();
    noRegister.registerID.reset();
    EXPECT_EQ(refusal(client().currentShift(noRegister)), Error::selectRegister());
    EXPECT_EQ(service.count(kShift), 0);

    // No open shift is an ordinary answer, an empty result and not an error.
    EXPECT_FALSE(await(client().currentShift(scope())));
    EXPECT_EQ(service.requests(kShift).last().query, (ZeltoConnectedQuery{{"branch", "branch-1"}, {"register", "reg-1"}}));

    catalog.shift = FakeServiceCatalog::openShift("shift-1", "reg-1", "branch-1");
    const auto open = await(client().currentShift(scope()));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isOpen());
    EXPECT_EQ(open->openingCashCents, 150000);

    using Alter = std::function<void(JsonValue&)>;
    struct Case {
        const char* name;
        Alter alter;
        Error error;
    };
    const Case cases[] = {
        {"no data key", [](JsonValue& reply) { reply = JsonValue::emptyObject(); }, Error::invalidResponse()},
        {"neither branch nor register branch",
         [](JsonValue& reply) {
             // The branch can be stated by the shift itself or by its register. With both removed
             // nothing ties the shift to this branch, so it is refused although the register
             // matches.
             data(reply).set("branch", JsonValue());
             data(reply).set("register", JsonValue(JsonValue::Object{{"documentId", JsonValue("reg-1")}}));
         },
         Error::scopeMismatch()},
        {"another register",
         [](JsonValue& reply) {
             // The shift keeps its own branch here, so the register id is what gives it away.
             data(reply).set("register", JsonValue(JsonValue::Object{{"documentId", JsonValue("reg-2")}}));
         },
         Error::scopeMismatch()},
        {"a register of another branch",
         [](JsonValue& reply) {
             // Register id and shift branch are both right, yet the register names b2 as its
             // branch: one contradiction is enough.
             data(reply).set("register", JsonValue(JsonValue::Object{
                                              {"documentId", JsonValue("reg-1")},
                                              {"branch", JsonValue(JsonValue::Object{{"documentId", JsonValue("b2")}})}}));
         },
         Error::scopeMismatch()},
        {"an empty status", [](JsonValue& reply) { data(reply).set("session_status", JsonValue("")); },
         Error::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.alter = [&](const FakeService::Request&, JsonValue& reply) { c.alter(reply); };
        EXPECT_EQ(refusal(client().currentShift(scope())), c.error);
    }
}

TEST_F(CatalogClientTest, ScanLookupReadsTheCatalogOnlyForARealCode)
{
    // With the article added below there are 121, so the match sits on the second page and the
    // lookup must read both.
    stock(120);
    catalog.products.push_back(
        FakeServiceCatalog::product("scanned", "Leche", "LECHE-1", {{"barcodeText", JsonValue("7501234567890")}}));
    // Blanks, line break and the "]E0" in front have to go before the digits equal the barcode.
    const auto found = await(client().productMatchingScan(scope(), "  ]E07501234567890\n"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), "scanned");
    EXPECT_EQ(service.count(kProducts), 2);

    service.clearLog();
    // A code of blanks alone is no code: the answer is empty, without an error and without a
    // request.
    EXPECT_FALSE(await(client().productMatchingScan(scope(), " \n\t")));
    // One character over the limit is an error and sends nothing. The 640 below are still looked
    // up, which costs both pages even though nothing matches.
    EXPECT_EQ(refusal(client().productMatchingScan(scope(), QString(641, u'1'))), Error::invalidRequest());
    EXPECT_EQ(service.count(kProducts), 0);
    EXPECT_FALSE(await(client().productMatchingScan(scope(), QString(640, u'1'))));
    EXPECT_EQ(service.count(kProducts), 2);
}

// ---- resolveScan: a pure function of the code and the list; the index of a
// full read answers the same.

ZeltoConnectedProduct article(const char* id, JsonValue::Object extra)
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(ScanCases::article(id, std::move(extra)));
}

TEST(ZeltoConnectedCatalogResolveScan, StepsInOrderOnTheListAndOnItsIndex)
{
    const std::vector<ZeltoConnectedProduct> catalog = ScanCases::decoded(ScanCases::catalog());
    const ZeltoConnectedScanIndex index(catalog);
    // The codes alone, as the register keeps them for its next opening.
    const ZeltoConnectedScope scope{"tenant-1", "tdoc-1", "branch-1", "reg-1"};
    // Goes through encode and decode under the same scope, so the cases also cover what survives
    // being stored.
    const ZeltoConnectedScanIndex kept(
        ZeltoConnectedKeptScanIndex::decode(ZeltoConnectedKeptScanIndex::encode(scope, index.keys()), scope));
    using Resolve = std::function<std::optional<ZeltoConnectedProduct>(const QString&)>;
    // Brings the three ways of answering to one signature, a product or nothing, so that a single
    // loop can hold them to the same verdicts.
    const std::pair<const char*, Resolve> resolvers[] = {
        {"walk", [&](const QString& code) { return Client::resolveScan(code, catalog); }},
        {"index",
         [&](const QString& code) -> std::optional<ZeltoConnectedProduct> {
             const auto match = index.find(code);
             if (!match)
                 return std::nullopt;
             return *match->product;
         }},
        {"kept codes",
         [&](const QString& code) -> std::optional<ZeltoConnectedProduct> {
             const auto match = kept.find(code);
             if (!match)
                 return std::nullopt;
             // Kept codes carry no article, just its id, so the product has to be looked up in the
             // list.
             EXPECT_FALSE(match->product);
             const auto named = std::find_if(catalog.begin(), catalog.end(),
                                             [&](const ZeltoConnectedProduct& product) { return product.id() == match->id; });
             // An id that the list does not have reads as no match, which fails the case if an
             // article was expected.
             return named == catalog.end() ? std::nullopt : std::optional(*named);
         }},
    };
    for (const auto& [how, resolve] : resolvers) {
        for (const auto& c : ScanCases::cases()) {
            SCOPED_TRACE(std::string(how) + ": " + c.name);
            // An ambiguous code must throw and the others must not; c.ambiguous is checked on both
            // paths, so neither outcome can slip through.
            try {
                const auto result = resolve(c.code);
                EXPECT_FALSE(c.ambiguous);
                // Fatal, because the next lines read both optionals. A failure here ends the whole
                // test, including the resolvers still to come.
                ASSERT_EQ(result.has_value(), c.found.has_value());
                if (result) {
                    EXPECT_EQ(result->id(), QString::fromUtf8(*c.found));
                }
            } catch (const Error& error) {
                EXPECT_TRUE(c.ambiguous);
                EXPECT_EQ(error, Error::ambiguousScan());
            }
        }
    }
    EXPECT_FALSE(Client::resolveScan("7501234567890", {}));
    EXPECT_FALSE(ZeltoConnectedScanIndex(std::vector<ZeltoConnectedProduct>{}).find("7501234567890"));
    // The same article twice is one article.
    const auto same = article("same", {{"barcodeText", JsonValue("SAME")}});
    // Ambiguity goes by the article's id and not by the number of hits, for the list and for the
    // index alike.
    EXPECT_EQ(Client::resolveScan("SAME", {same, same})->id(), "same");
    EXPECT_EQ(ZeltoConnectedScanIndex(std::vector{same, same}).find("SAME")->product->id(), "same");
}

// The index names the rule that found the article: the lookup confirms an
// article by the same rule.
TEST(ZeltoConnectedCatalogResolveScan, TheIndexNamesTheRuleThatFound)
{
    const ZeltoConnectedScanIndex index(ScanCases::decoded(ScanCases::catalog()));
    struct Case {
        const char* code;
        // Position of the rule in the order of trying; a code is credited to the first rule that
        // finds it.
        int step;
    };
    // Steps 2, 5, 6 and 8 repeat 1, 3, 4 and 7 with the symbology identifier taken off. "]A1ABC01"
    // fails at 5, since ABC01 lacks the hyphen of ABC-01, and is found at 6, where punctuation no
    // longer counts. "]E0000750123456" loses "]E0" and then its zeros, which leaves the GTIN
    // 750123456 at step 8.
    const Case cases[] = {{"7501234567890", 1}, {"]E07501234567890", 2}, {"abc-01", 3}, {"ABC01", 4},
                          {"]A1abc-01", 5},    {"]A1ABC01", 6},         {"00750123456", 7}, {"]E0000750123456", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto match = index.find(QString::fromLatin1(c.code));
        ASSERT_TRUE(match);
        EXPECT_EQ(match->step, c.step);
    }
}

}  // namespace
