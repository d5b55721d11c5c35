#include <cstring>
#include <functional>
#include <new>

#include "AccountTestFixture.h"
#include "connected/session/ZeltoCancelled.h"

using namespace ConnectedTest;

namespace {

const QString kOrdersPath = QStringLiteral("/api/mobile/pos/orders");
const QString kProductsPath = QStringLiteral("/api/mobile/pos/products");
const QString kRefreshRoute = QStringLiteral("/api/mobile/auth/refresh");
const QString kLogoutPath = QStringLiteral("/api/mobile/auth/logout");

template <typename T>
QCoro::Task<> discarded(QCoro::Task<T> task)
{
    co_await task;
}

// Ends as cancelled. Far sooner than any time limit of a request: the
// limit here only keeps a broken build from hanging.
bool endsCancelled(Started<void>& task)
{
    try {
        task.result(10000);
    } catch (const ZeltoCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

ZeltoConnectedWrite orderWrite()
{
    ZeltoConnectedWrite write;
    write.path = kOrdersPath;
    write.deviceID = QStringLiteral("device-1");
    write.tenant = QStringLiteral("tenant-1");
    write.branch = QStringLiteral("branch-1");
    write.body = QByteArray(R"({"lines":[]})");
    return write;
}

// An account in storage of the test's own. Once it is destroyed the storage
// is filled with a pattern: an operation of it that woke afterwards and
// touched it would meet the pattern (and crash on it) instead of the values
// the account left there, and one that wrote to it would change it.
class PoisonedAccount {
public:
    template <typename... Args>
    explicit PoisonedAccount(Args&&... args)
    {
        m_account = new (m_place) ZeltoConnectedAccount(std::forward<Args>(args)...);
    }
    ~PoisonedAccount()
    {
        if (m_account)
            end();
    }
    PoisonedAccount(const PoisonedAccount&) = delete;
    PoisonedAccount& operator=(const PoisonedAccount&) = delete;

    ZeltoConnectedAccount& operator*() const { return *m_account; }
    ZeltoConnectedAccount* operator->() const { return m_account; }

    void end()
    {
        m_account->~ZeltoConnectedAccount();
        m_account = nullptr;
        std::memset(m_place, kPattern, sizeof m_place);
    }
    bool untouched() const
    {
        for (const unsigned char byte : m_place)
            if (byte != kPattern)
                return false;
        return true;
    }

private:
    static constexpr unsigned char kPattern = 0xA5;
    alignas(ZeltoConnectedAccount) unsigned char m_place[sizeof(ZeltoConnectedAccount)];
    ZeltoConnectedAccount* m_account = nullptr;
};

class AccountLifetimeTest : public AccountTest {
protected:
    // The loopback transport, deaf to the account's cancellation: what it
    // holds comes back whenever the service answers, account or not. The
    // tokens the account gave each request are kept.
    ZeltoConnectedSend deafTransport()
    {
        return [this](ZeltoConnectedRequest request) {
            given.push_back(request.cancel);
            request.cancel = ZeltoCancelToken();
            return ZeltoConnectedHTTP::send(std::move(request));
        };
    }
    std::unique_ptr<PoisonedAccount> deafAccount()
    {
        auto auth = std::make_unique<ZeltoConnectedAuth>(deafTransport(), [](const QUrl&) { return true; }, "1.0.0",
                                                        authClock);
        return std::make_unique<PoisonedAccount>(store, deafTransport(), std::move(auth),
                                                 [] { return QStringLiteral("device-1"); });
    }
    void holdRoute(const QByteArray& method, const QString& path)
    {
        service.on(method, path, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    }
    void answerHeld(const QString& path)
    {
        const int index = service.heldIndex(path);
        ASSERT_GE(index, 0) << path.toStdString();
        service.answerHeld(index, FakeService::Reply::text(200, "{}"));
    }

    std::vector<ZeltoCancelToken> given;
};

// An account that goes while its requests wait on the service ends them on
// the wire: the service sees each connection close unanswered, and every
// operation waiting on one ends as cancelled, without waiting out a time
// limit and without a request being sent again.
TEST_F(AccountLifetimeTest, AnAccountThatGoesEndsItsRequestsOnTheWire)
{
    ready();
    holdRoute("POST", kOrdersPath);
    holdRoute("GET", kProductsPath);
    Started<void> write(discarded(account->sendWrite(orderWrite())));
    Started<void> read(discarded(account->get(ZeltoConnectedReadRoute::products(), {{"branch", QString("branch-1")}}, scope())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 2; }, 10000));

    account.reset();

    EXPECT_TRUE(endsCancelled(write));
    EXPECT_TRUE(endsCancelled(read));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 0; }, 10000)) << "the connections are closed";
    EXPECT_EQ(service.count(kOrdersPath), 1);
    EXPECT_EQ(service.count(kProductsPath), 1);
}

// Each operation that waits when its account goes wakes to ZeltoCancelled
// and leaves the account's memory alone, even when the answer it waited for
// arrives afterwards; and no request is sent again.
TEST_F(AccountLifetimeTest, AnOperationThatWakesAfterItsAccountWentTouchesNothingOfIt)
{
    struct Case {
        const char* name;
        bool signedIn;
        std::function<void()> prepare;
        std::function<QCoro::Task<>(ZeltoConnectedAccount&)> start;
        // The request the service holds until the account is gone; none
        // when the operation waits on the account's own clock.
        QString held;
        std::function<void()> answer;
    };
    const Case cases[] = {
        {"a write under way", true, [&] { holdRoute("POST", kOrdersPath); },
         [](ZeltoConnectedAccount& a) { return discarded(a.sendWrite(orderWrite())); }, kOrdersPath,
         [&] { answerHeld(kOrdersPath); }},
        {"a read waiting for its token's renewal", true,
         [&] {
             fake.issueAccessToken();
             fake.holdRefreshes = true;
         },
         [](ZeltoConnectedAccount& a) {
             return discarded(a.get(ZeltoConnectedReadRoute::products(), {{"branch", QString("branch-1")}}, *a.scope()));
         },
         kRefreshRoute, [&] { fake.releaseHeldRefreshes(); }},
        {"a start renewing the saved session", false, [&] { fake.holdRefreshes = true; },
         [](ZeltoConnectedAccount& a) { return a.restore(); }, kRefreshRoute, [&] { fake.releaseHeldRefreshes(); }},
        {"a sign-out telling the service", true, [&] { holdRoute("POST", kLogoutPath); },
         [](ZeltoConnectedAccount& a) { return a.signOut(); }, kLogoutPath, [&] { answerHeld(kLogoutPath); }},
        {"a sign-in waiting between polls", false, [&] { store->replace(store->load(), std::nullopt); },
         [](ZeltoConnectedAccount& a) { return a.signIn(); }, QString(), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        given.clear();
        saveSession(destination());
        fake.holdRefreshes = false;
        service.on("GET", kProductsPath, [this](const FakeService::Request& request) {
            return fake.authorised(request) ? FakeService::Reply::text(200, "products") : FakeService::Reply::empty(401);
        });
        std::unique_ptr<PoisonedAccount> poisoned = deafAccount();
        ZeltoConnectedAccount& subject = **poisoned;
        if (c.signedIn) {
            await(subject.restore());
            ASSERT_TRUE(subject.scope());
        }
        c.prepare();
        Started<void> operation(c.start(subject));
        if (!c.held.isEmpty())
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(c.held) >= 0; }, 10000));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return subject.state().challenge.has_value(); }, 10000));
        const QList<FakeService::Request> sentBefore = service.requests();

        poisoned->end();
        for (const ZeltoCancelToken& token : given)
            EXPECT_TRUE(token.isCancelled()) << "every request of the account ends with it";
        c.answer();

        EXPECT_TRUE(endsCancelled(operation));
        QTest::qWait(0);
        EXPECT_TRUE(poisoned->untouched());
        EXPECT_EQ(service.requests().size(), sentBefore.size()) << "nothing is sent again";
        poisoned.reset();
    }
}

}  // namespace
