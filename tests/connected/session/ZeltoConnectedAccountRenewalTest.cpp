/*
 * Checks how the account renews its access token against a fake service: which refused reads share
 * a refresh, when a read is sent again, what each refresh answer does to the saved session, and
 * how signing out ends work under way. Tests that need a session call ready() first, then age the
 * token on the fake, change its answers, or hold them back to fix the order in which a read, a
 * refresh and a sign-out finish. A Started object keeps a coroutine going while the test acts. The
 * results are judged by request counts, the stored session and the error thrown.
 */
#include <QSet>

#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedSessionError.h"

using namespace ConnectedTest;
using Error = ZeltoConnectedError;

namespace {

const QString kRefreshPath = "/api/mobile/auth/refresh";
const QString kProducts = "/api/mobile/pos/products";

class AccountRenewalTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // The answer depends on the token sent: the fake's current access token gets 200, an older
        // one 401. Issuing a new token on the fake alone is therefore enough to make the account's
        // next read fail and set off a renewal.
        service.on("GET", kProducts, [this](const FakeService::Request& request) {
            return fake.authorised(request) ? FakeService::Reply::text(200, "products") : FakeService::Reply::empty(401);
        });
    }
    QCoro::Task<QByteArray> readProducts()
    {
        return account->get(ZeltoConnectedReadRoute::products(), {{"branch", QString("branch-1")}}, scope());
    }
    // Counts from the start of the log, so the refresh made by ready() is included. Tests take the
    // count first and compare the difference.
    int refreshes() const { return service.count(kRefreshPath); }
};

TEST_F(AccountRenewalTest, TenReadsThatAllGet401ShareOneRefreshThenEachRetriesOnce)
{
    ready();
    const int refreshesBefore = refreshes();
    fake.issueAccessToken();  // the account's token has expired on the service
    // While the refresh answer is held, all ten reads have to wait for it. If it came at once, a
    // late read could meet the renewed token, and the count would say nothing about sharing.
    fake.holdRefreshes = true;

    std::vector<std::unique_ptr<Started<QByteArray>>> reads;
    for (int i = 0; i < 10; ++i)
        reads.push_back(std::make_unique<Started<QByteArray>>(readProducts()));
    ASSERT_TRUE(service.waitForRequests(kProducts, 10));
    ASSERT_TRUE(service.waitForRequests(kRefreshPath, refreshesBefore + 1));
    // The wait above ends as soon as the first refresh arrives. This pause gives a second,
    // unwanted one time to show up before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(refreshes(), refreshesBefore + 1) << "one refresh for all ten";

    fake.releaseHeldRefreshes();
    for (auto& read : reads)
        EXPECT_EQ(read->result(), QByteArray("products"));
    EXPECT_EQ(refreshes(), refreshesBefore + 1);
    const auto sent = service.requests(kProducts);
    // Ten first attempts refused with 401 and ten retries make 20.
    ASSERT_EQ(sent.size(), 20) << "every read retried exactly once";
    QSet<QByteArray> requestIds;
    int withNewToken = 0;
    for (const auto& request : sent) {
        requestIds.insert(request.header("X-Request-Id").value_or(""));
        // The comparison adds 1 or 0. The fake's token is read after the renewal, so the ten first
        // attempts, sent with the old token, add nothing and the ten retries add 10.
        withNewToken += request.header("Authorization") == ("Bearer " + fake.accessToken).toUtf8();
        EXPECT_EQ(request.header("X-Tenant-Id"), QByteArray("tenant-1"));
        EXPECT_EQ(request.header("X-Branch-DocumentId"), QByteArray("branch-1"));
    }
    EXPECT_EQ(requestIds.size(), 20) << "a new X-Request-Id for every attempt";
    EXPECT_EQ(withNewToken, 10);
    EXPECT_EQ(stored()->refreshToken, fake.refreshToken) << "the rotated refresh token is saved";
}

TEST_F(AccountRenewalTest, ReadThatMeetsAnAlreadyRenewedTokenRetriesWithoutRefreshing)
{
    ready();
    fake.issueAccessToken();
    // Holding the answer keeps this read on its way with the old token while the renewal below
    // runs to its end.
    service.on("GET", kProducts, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started<QByteArray> read(readProducts());
    ASSERT_TRUE(service.waitForRequests(kProducts, 1));
    await(account->renew());  // someone else renewed meanwhile
    // Taken after renew(), so that its own refresh is not counted and only one started by the read
    // could change the number.
    const int refreshesBefore = refreshes();
    // This handler has to be in place before the held 401 is released, because the retry asks the
    // same route and would otherwise be held as well.
    service.on("GET", kProducts, [this](const FakeService::Request& request) {
        return fake.authorised(request) ? FakeService::Reply::text(200, "products") : FakeService::Reply::empty(401);
    });
    // The 401 speaks of the token the read was sent with. The account already has a newer one, so
    // the read is retried with that and no refresh is needed.
    service.answerHeld(0, FakeService::Reply::empty(401));
    EXPECT_EQ(read.result(), QByteArray("products"));
    EXPECT_EQ(refreshes(), refreshesBefore);
}

TEST_F(AccountRenewalTest, SecondRefusalReachesTheCallerWithoutAnotherRenewal)
{
    ready();
    // Every token is refused here, so the refresh succeeds and the retry still meets a 401.
    service.on("GET", kProducts, [](const FakeService::Request&) { return FakeService::Reply::empty(401); });
    const int refreshesBefore = refreshes();
    Started<QByteArray> read(readProducts());
    const auto error = ConnectedTest::failure<Error>(read);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::status(401));
    EXPECT_EQ(error->description(), "Tu sesión venció. Vuelve a iniciar sesión.");
    // One first attempt and one retry. The second 401 goes to the caller, which keeps a read from
    // refreshing and retrying without end.
    EXPECT_EQ(service.count(kProducts), 2);
    EXPECT_EQ(refreshes(), refreshesBefore + 1);
    // The refresh itself was accepted, so a read that stays refused does not end the session.
    EXPECT_TRUE(account->hasSavedSession());
    EXPECT_TRUE(stored());
}

// A 401 or 403 to the refresh ends the session, and so does a 200 answer that withdraws the
// refresh token or names another user. A 500 or an unreadable answer says nothing about the
// session, so it is kept for another try.
TEST_F(AccountRenewalTest, RefreshOutcomes)
{
    struct Case {
        const char* name;
        std::function<FakeService::Reply(FakeServiceAccount&)> reply;
        // Empty means that renew() finishes without an error.
        std::optional<Error> connectedError;
        bool sessionEnds;
        // Compared only where the session stays. In the cases that end it there is no stored token
        // left to look at.
        bool refreshTokenKept;
    };
    const auto tokens = [](JsonValue::Object members) { return FakeService::Reply::json(200, JsonValue(std::move(members))); };
    // A missing refreshToken key and a null one mean different things: without the key the old
    // token stays in use, while null withdraws it and is reported as 401. The user id 77 is a
    // number, yet it is expected to count as a changed account and not as an invalid answer.
    const Case cases[] = {
        {"403 ends the session", [](auto&) { return FakeService::Reply::empty(403); }, Error::status(403), true, false},
        {"401 ends the session", [](auto&) { return FakeService::Reply::empty(401); }, Error::status(401), true, false},
        {"500 keeps it", [](auto&) { return FakeService::Reply::empty(500); }, Error::status(500), false, true},
        {"undecodable keeps it", [](auto&) { return FakeService::Reply::text(200, "<html>"); }, Error::invalidResponse(),
         false, true},
        {"no refreshToken key keeps the old token",
         [&](auto& f) { return tokens({{"accessToken", f.issueAccessToken()}, {"userId", "user-1"}}); }, std::nullopt,
         false, true},
        {"null refreshToken ends the session",
         [&](auto& f) { return tokens({{"accessToken", f.issueAccessToken()}, {"refreshToken", JsonValue()}}); },
         Error::status(401), true, false},
        {"another user ends the session",
         [&](auto& f) { return tokens({{"accessToken", f.issueAccessToken()}, {"refreshToken", "r-x"}, {"userId", 77}}); },
         Error::accountChanged(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh session, since the one before may have ended it. The base set-up
        // is enough because no case reads the products.
        AccountTest::SetUp();
        fake.context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        ready();
        const QString refreshBefore = stored()->refreshToken;
        // Replaced only after ready(), whose restore still needs a normal refresh answer.
        service.on("POST", kRefreshPath, [&](const FakeService::Request&) { return c.reply(fake); });
        const auto error = thrown<Error>([&] { await(account->renew()); });
        EXPECT_EQ(error, c.connectedError);
        EXPECT_EQ(account->hasSavedSession(), !c.sessionEnds);
        EXPECT_EQ(stored().has_value(), !c.sessionEnds);
        EXPECT_EQ(account->state().context.has_value(), !c.sessionEnds);
        if (!c.sessionEnds) {
            EXPECT_EQ(stored()->refreshToken == refreshBefore, c.refreshTokenKept);
            EXPECT_EQ(account->state().registerID, QString("reg-1"));
        }
        // Restore the service's normal answer for the next case.
        service.on("POST", kRefreshPath, [this](const FakeService::Request& request) {
            JsonValue body = request.json();
            // Each good answer issues a new refresh token, so one that was used before no longer
            // matches and is refused.
            if (QString::fromStdString(body.find("refreshToken")->string()) != fake.refreshToken)
                return FakeService::Reply::empty(401);
            return FakeService::Reply::json(
                200, JsonValue(JsonValue::Object{{"accessToken", fake.issueAccessToken()}, {"refreshToken", fake.issueRefreshToken()}}));
        });
    }
}

TEST_F(AccountRenewalTest, RefreshWhoseAnswerIsLostReachesTheServiceOnce)
{
    ready();
    // A copy of the whole saved session, so the comparison at the end covers its other fields as
    // well as the token.
    const auto before = *stored();
    const int refreshesBefore = refreshes();
    // The service rotates the tokens, then the connection drops: sending the
    // old refresh token again would be refused and end the session.
    fake.loseRefreshAnswers = true;
    EXPECT_EQ(thrown<Error>([&] { await(account->renew()); }), Error::unavailable());
    EXPECT_EQ(refreshes(), refreshesBefore + 1);
    EXPECT_EQ(fake.refreshes, 1 + 1) << "the restore's refresh and this one";
    EXPECT_TRUE(account->hasSavedSession());
    // The account cannot tell whether the service rotated the token before the connection dropped,
    // so it leaves the stored session as it was.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(account->state().context);
    EXPECT_EQ(failure(), "");
}

TEST_F(AccountRenewalTest, AnotherInstanceRotatedTheTokenFirst)
{
    ready();
    const auto mine = *stored();
    // The other instance renewed with the same refresh token and saved its own.
    const auto theirs = ZeltoConnectedSavedSession::make("refresh-of-the-other", "device-1", mine.destination);
    // This writes to the store past the account, whose copy in memory is now the older one. The
    // renewal has to notice that and must not overwrite the other instance's token.
    store->replace(mine, theirs);
    const auto error = thrown<ZeltoConnectedSessionError>([&] { await(account->renew()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ZeltoConnectedSessionError::staleSession());
    EXPECT_EQ(error->description(), "La sesión cambió en otra instancia de Zelto. Vuelve a abrir la cuenta.");
    EXPECT_EQ(stored(), theirs);
    // A stale session is reported but is no sign-out: the account keeps its session and its
    // register.
    EXPECT_TRUE(account->hasSavedSession());
    EXPECT_EQ(account->state().registerID, QString("reg-1"));
}

TEST_F(AccountRenewalTest, WithoutSavedSessionNothingIsSent)
{
    // There is no ready() here. With nothing saved, both calls fail with the same 401 a refused
    // session gives, before any request is made.
    EXPECT_EQ(thrown<Error>([&] { await(account->renew()); }), Error::status(401));
    EXPECT_EQ(thrown<Error>([&] {
                  await(account->authorizedReadResponse("/api/x", {}, std::nullopt, std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt));
              }),
              Error::status(401));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AccountRenewalTest, SigningOutWhileARenewalWaitsEndsItWithoutWriting)
{
    ready();
    fake.holdRefreshes = true;
    Started<void> renewal(account->renew());
    // The first refresh belongs to ready() and the second is the held one. Waiting for 1 would be
    // met at once.
    ASSERT_TRUE(service.waitForRequests(kRefreshPath, 2));
    // Put back before the release, so that the fake accepts the late refresh whatever the sign-out
    // did to its token. Only a successful answer brings new tokens that the renewal could wrongly
    // save.
    const QString refreshToken = fake.refreshToken;
    await(account->signOut());
    EXPECT_FALSE(stored());
    // The service answers the refresh that was already on its way.
    fake.refreshToken = refreshToken;
    fake.releaseHeldRefreshes();
    EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(renewal));
    EXPECT_FALSE(stored()) << "the renewal wrote nothing into the ended session";
    EXPECT_FALSE(account->hasSavedSession());
}

TEST_F(AccountRenewalTest, SigningOutWhileAReadIsInFlightCancelsIt)
{
    ready();
    service.on("GET", kProducts, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started<QByteArray> read(readProducts());
    ASSERT_TRUE(service.waitForRequests(kProducts, 1));
    await(account->signOut());
    // The late answer is a good one, so the cancellation can only come from the session having
    // ended, not from the response.
    service.answerHeld(0, FakeService::Reply::text(200, "products"));
    EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(read));
}

}  // namespace
