/*
 * Exercises authenticated reads through an account against a fake HTTP service. The fixture
 * registers a catch-all handler, brings the account to a usable state and empties the request log,
 * so each test can tell what its own reads sent. A read passes a route, a query and the scope the
 * caller believes is current; the tests expect a mismatch in scope or a broken query rule to end
 * in an error with nothing sent. The last test needs no account and pins the paths and permitted
 * query names of the routes themselves.
 */
#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;
using Route = ZeltoConnectedReadRoute;

namespace {

class ReadRouteTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // Unauthorised requests get 401 from this handler, so a test that receives "body" has also
        // shown that the read carried credentials the fake accepts.
        service.onPrefix("GET", "/api/mobile/pos/", [this](const FakeService::Request& request) {
            return fake.authorised(request) ? FakeService::Reply::text(200, "body") : FakeService::Reply::empty(401);
        });
        ready();
        // Must come after ready(): requests logged during preparation would otherwise break the
        // exact count of one and the checks for an empty log.
        service.clearLog();
    }
    // Awaits inside the lambda so that an error raised by the read surfaces where thrown can catch
    // it. A read that succeeds gives an empty optional, which never compares equal to an Error, so
    // callers can compare the result directly.
    std::optional<Error> refused(const Route& route, const ZeltoConnectedQuery& query)
    {
        return thrown<Error>([&] { await(account->get(route, query, scope())); });
    }
};

TEST_F(ReadRouteTest, ProductsReadCarriesItsQueryAndWorkspaceHeaders)
{
    const ZeltoConnectedQuery query{{"branch", QString("branch-1")}, {"q", QString("café+leche")}, {"page", QString("2")},
                                    {"pageSize", QString("50")}};
    EXPECT_EQ(await(account->get(Route::products(), query, scope())), QByteArray("body"));
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QByteArray("GET"));
    EXPECT_EQ(sent[0].path, "/api/mobile/pos/products");
    EXPECT_EQ(sent[0].query.size(), 4);
    EXPECT_EQ(sent[0].queryValue("q"), QString("café+leche"));
    // A bare plus in a query is commonly decoded as a space, so the raw target must hold %2B; the
    // decoded value checked above would not show by itself how the sign travelled.
    EXPECT_TRUE(sent[0].target.contains("%2B")) << sent[0].target.toStdString();
    EXPECT_EQ(sent[0].header("X-Tenant-Id"), QByteArray("tenant-1"));
    EXPECT_EQ(sent[0].header("X-Branch-DocumentId"), QByteArray("branch-1"));
    // A GET without a body has no content type to declare and, as a read, needs no key against
    // repeated execution.
    EXPECT_FALSE(sent[0].header("Content-Type"));
    EXPECT_FALSE(sent[0].header("Idempotency-Key"));
}

TEST_F(ReadRouteTest, RouteRulesRefuseBeforeSending)
{
    const QString branch = "branch-1";
    struct Case {
        const char* name;
        Route route;
        ZeltoConnectedQuery query;
    };
    // Each row breaks a rule while the scope stays the fixture's own, so the refusal comes from
    // the route or query and not from a changed workspace. For example, "page twice" uses a
    // permitted name but repeats it, and the 201-character id is one byte over the limit that the
    // 200-character id below still meets.
    const Case cases[] = {
        {"categories with q", Route::categories(), {{"branch", branch}, {"q", QString("x")}}},
        {"Branch in capitals", Route::products(), {{"Branch", branch}}},
        {"page twice", Route::products(), {{"branch", branch}, {"page", QString("1")}, {"page", QString("2")}}},
        {"branch twice", Route::products(), {{"branch", branch}, {"branch", branch}}},
        {"empty products", Route::products(), {}},
        {"empty categories", Route::categories(), {}},
        {"empty session", Route::currentSession(), {}},
        {"empty product", Route::product("p1"), {}},
        {"another branch", Route::products(), {{"branch", QString("branch-2")}}},
        {"branch without value", Route::products(), {{"branch", std::nullopt}}},
        {"register on products", Route::products(), {{"branch", branch}, {"register", QString("reg-1")}}},
        {"empty product id", Route::product(""), {{"branch", branch}}},
        {"product id of 201 bytes", Route::product(QString(201, 'a')), {{"branch", branch}}},
        {"product id with a slash", Route::product("a/b"), {{"branch", branch}}},
        {"product id with a full stop", Route::product("a.b"), {{"branch", branch}}},
        {"product id with a blank", Route::product("a b"), {{"branch", branch}}},
        {"product id with a non-ASCII letter", Route::product("añ"), {{"branch", branch}}},
        {"session of another register", Route::currentSession(), {{"branch", branch}, {"register", QString("reg-2")}}},
        {"session without register item while one is chosen", Route::currentSession(), {{"branch", branch}}},
        {"session with a register item without value", Route::currentSession(), {{"branch", branch}, {"register", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refused(c.route, c.query), Error::invalidScope());
    }
    // Has to run before the accepted reads that follow, since those do reach the service; here the
    // log covers the whole table.
    EXPECT_TRUE(service.requests().isEmpty());

    // Upper edge of the id length: 200 ASCII letters are 200 bytes and pass, and the id appears
    // unchanged at the end of the path.
    EXPECT_EQ(await(account->get(Route::product(QString(200, 'a')), {{"branch", branch}}, scope())), QByteArray("body"));
    EXPECT_EQ(service.requests().last().path, "/api/mobile/pos/products/" + QString(200, 'a'));
    EXPECT_EQ(await(account->get(Route::product("Ab-9_z"), {{"branch", branch}}, scope())), QByteArray("body"));
    // Counterpart of the refused session rows: the same route is accepted once the register item
    // names the register of the scope.
    EXPECT_EQ(await(account->get(Route::currentSession(), {{"branch", branch}, {"register", QString("reg-1")}}, scope())),
              QByteArray("body"));
    EXPECT_EQ(service.requests().last().path, "/api/mobile/pos/sessions/current");
}

TEST_F(ReadRouteTest, ReadForAnotherWorkspaceIsAScopeChange)
{
    auto other = scope();
    // Differs from the current scope in the register alone, which is enough for the read to count
    // as one for another workspace.
    other.registerID = QString("reg-2");
    // The first failing step decides: another workspace and a bad query.
    EXPECT_EQ(thrown<Error>([&] { await(account->get(Route::categories(), {{"q", QString("x")}}, other)); }),
              Error::scopeChanged());

    ZeltoConnectedScope withoutRegister = scope();
    withoutRegister.registerID.reset();
    AccountTest::SetUp();  // a fresh account that has not chosen a register
    saveSession();
    await(account->restore());
    service.clearLog();
    // With no register chosen the account has no scope at all, so even a requested scope that also
    // lacks a register cannot match it, and the read ends as a scope change.
    EXPECT_FALSE(account->scope());
    EXPECT_EQ(thrown<Error>([&] { await(account->get(Route::currentSession(), {{"branch", QString("branch-1")}}, withoutRegister)); }),
              Error::scopeChanged());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ReadRouteTest, StatusesAndEmptyBodies)
{
    service.on("GET", "/api/mobile/pos/categories", [](const FakeService::Request&) { return FakeService::Reply::empty(404); });
    const auto error = refused(Route::categories(), {{"branch", QString("branch-1")}});
    // Stops the test here if the read succeeded, because the next lines dereference the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::status(404));
    EXPECT_EQ(error->description(), "Quembino no pudo completar la consulta.");
    // Registers the same path again with another reply: 204 counts as success and yields an empty
    // body, where 404 became a status error.
    service.on("GET", "/api/mobile/pos/categories", [](const FakeService::Request&) { return FakeService::Reply::empty(204); });
    EXPECT_EQ(await(account->get(Route::categories(), {{"branch", QString("branch-1")}}, scope())), QByteArray());
}

TEST_F(ReadRouteTest, ReplyArrivingAfterTheRegisterChangedIsDropped)
{
    service.on("GET", "/api/mobile/pos/products", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started<QByteArray> read(account->get(Route::products(), {{"branch", QString("branch-1")}}, scope()));
    // The request must have left under the old register before the switch; otherwise the read
    // could be refused up front and the late reply would never be tested.
    ASSERT_TRUE(service.waitForRequests("/api/mobile/pos/products", 1));
    await(account->selectRegister("reg-2"));
    ASSERT_EQ(account->state().registerID, QString("reg-2"));
    // Releases the held reply after the switch. Although it is a valid 200, the read must fail, or
    // data of the former register would reach a caller now working in reg-2.
    service.answerHeld(0, FakeService::Reply::text(200, "stale"));
    EXPECT_EQ(ConnectedTest::failure<Error>(read), Error::scopeChanged());
}

TEST(ZeltoConnectedReadRoute, PathsAndAllowedNames)
{
    EXPECT_EQ(Route::products().path(), "/api/mobile/pos/products");
    EXPECT_EQ(Route::categories().path(), "/api/mobile/pos/categories");
    EXPECT_EQ(Route::currentSession().path(), "/api/mobile/pos/sessions/current");
    EXPECT_EQ(Route::currentShift(), Route::currentSession());
    EXPECT_EQ(Route::product("p-1").path(), "/api/mobile/pos/products/p-1");
    // Compared as whole sets: order does not matter, but adding or removing a permitted name fails
    // the test.
    EXPECT_EQ(Route::products().allowedQueryParameters(),
              (QSet<QString>{"branch", "q", "page", "pageSize", "categoryId", "subcategoryId"}));
    EXPECT_EQ(Route::categories().allowedQueryParameters(), (QSet<QString>{"branch", "page", "pageSize"}));
    EXPECT_EQ(Route::currentSession().allowedQueryParameters(), (QSet<QString>{"branch", "register"}));
    EXPECT_EQ(Route::product("p").allowedQueryParameters(), (QSet<QString>{"branch"}));
}

}  // namespace
