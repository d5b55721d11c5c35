#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "support/FakeRealtime.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using Events = ZeltoConnectedRegisterEvents;
using Event = ZeltoConnectedRegisterEvent;
using Status = ZeltoConnectedRegisterEvents::Status;

namespace {

const QString kConfig = "/api/mobile/realtime/pusher/config";
const QString kAuth = "/api/mobile/realtime/pusher/auth";

JsonValue json(const char* text)
{
    return parseJson(std::string_view(text));
}

class RegisterEventsTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        events.useEndpointForTesting(realtime.hostAndPort(), realtime.clientConfiguration());
        config = JsonValue(JsonValue::Object{{"enabled", true},
                                             {"key", "app-key"},
                                             {"cluster", "us2"},
                                             {"channel_name", "private-branch-1"},
                                             {"user_channel_name", "private-user-1"}});
        service.on("GET", kConfig, [this](const FakeService::Request& request) {
            return fake.authorised(request) ? FakeService::Reply::json(200, config) : FakeService::Reply::empty(401);
        });
        service.on("POST", kAuth, [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            const QString channel = QString::fromStdString(request.json().find("channel_name")->string());
            if (refusedChannels.contains(channel))
                return FakeService::Reply::empty(403);
            return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"auth", QString(signaturePrefix + channel)}}));
        });
        realtime.authorise = [this](const QString& channel, const QString& auth) { return auth == "app-key:" + channel; };
    }
    void TearDown() override
    {
        cancel.cancel();
        if (listening)
            listening->result();
        AccountTest::TearDown();
    }

    void startListening()
    {
        ready();
        listening = std::make_unique<Started<void>>(events.listen(
            account->saleOwner(scope()), account.get(), [this](Event event) { delivered.push_back(event); }, cancel));
    }
    bool waitForStatus(Status status)
    {
        return QTest::qWaitFor([&] { return events.state().status == status; }, 20000);
    }
    bool waitForDeliveries(size_t count)
    {
        return QTest::qWaitFor([&] { return delivered.size() >= count; }, 20000);
    }
    // Lets the pending retry wait run out.
    std::chrono::milliseconds retry()
    {
        const auto wait = eventsClock.nextDeadline();
        EXPECT_TRUE(wait);
        eventsClock.advance(*wait);
        return *wait;
    }

    FakeRealtime realtime;
    FakeClock eventsClock;
    Events events{eventsClock};
    JsonValue config;
    QString signaturePrefix = "app-key:";
    QStringList refusedChannels;
    ZeltoCancelToken cancel;
    std::vector<Event> delivered;
    std::unique_ptr<Started<void>> listening;
};

TEST_F(RegisterEventsTest, SubscribesToTheRegisterChannelsAndDeliversItsEvents)
{
    realtime.activityTimeout = 5;
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(delivered, std::vector<Event>{Event::inventoryUpdate});

    // Subscribed in ascending order, each signed by the service for this socket.
    const auto subscriptions = realtime.received("pusher:subscribe");
    ASSERT_EQ(subscriptions.size(), 2);
    EXPECT_EQ(subscriptions[0].find("data")->find("channel")->string(), "private-branch-1");
    EXPECT_EQ(subscriptions[1].find("data")->find("channel")->string(), "private-user-1");
    const auto auth = service.requests(kAuth).at(0);
    EXPECT_EQ(auth.json().find("socket_id")->string(), "123.456");
    EXPECT_EQ(auth.header("X-Tenant-Id"), QByteArray("tenant-1"));
    // The keep-alive pings at the activity timeout, clamped to at least 15 s.
    EXPECT_EQ(eventsClock.nextDeadline(), std::chrono::milliseconds(15s));

    struct Case {
        const char* name;
        const char* event;
        const char* channel;
        const char* data;
        std::optional<Event> delivered;
    };
    const Case cases[] = {
        {"approval of this branch", "pos:discount-approval", "private-branch-1",
         R"({"approval":{"branch":{"documentId":"branch-1"}}})", Event::discountApproval},
        {"support change without branch", "support:changed", "private-user-1", R"({})", Event::supportChanged},
        {"payment with null branchId", "pos:payment-update", "private-branch-1",
         R"({"branchId":null,"branchDocumentId":"branch-1"})", Event::paymentUpdate},
        {"payment of another branch", "pos:payment-update", "private-branch-1", R"({"branchDocumentId":"branch-2"})",
         std::nullopt},
        {"payment with a numeric branchId", "pos:payment-update", "private-branch-1", R"({"branchId":5})", std::nullopt},
        {"tax update, tenant in other case", "tax:configuration-update", "private-branch-1",
         R"({"tenant":"TENANT-1","type":"tax:configuration-update"})", Event::taxConfigurationUpdate},
        {"tax update without type", "tax:configuration-update", "private-branch-1", R"({"tenant":"tenant-1"})",
         std::nullopt},
        {"inventory update without tenant", "inventory:update", "private-branch-1", R"({"type":"inventory:update"})",
         std::nullopt},
        {"another company", "pos:payment-update", "private-branch-1", R"({"tenant":"tenant-2"})", std::nullopt},
        {"unknown event", "pos:something", "private-branch-1", R"({})", std::nullopt},
        {"channel not subscribed", "support:changed", "private-other", R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = delivered.size();
        realtime.send(c.event, c.channel, json(c.data));
        // A marker event behind it shows the message was handled.
        realtime.send("support:changed", "private-user-1", json("{}"));
        ASSERT_TRUE(waitForDeliveries(before + 1));
        QTest::qWait(5);
        std::vector<Event> expected;
        if (c.delivered)
            expected.push_back(*c.delivered);
        expected.push_back(Event::supportChanged);
        EXPECT_EQ(std::vector<Event>(delivered.begin() + long(before), delivered.end()), expected);
    }
    EXPECT_EQ(events.state().approvalRevision, 1);
    EXPECT_EQ(events.state().supportRevision, 1 + long(std::size(cases)));
    EXPECT_EQ(events.state().status, Status::connected);
    EXPECT_EQ(realtime.connectionsOpened(), 1) << "ignored messages keep the connection";

    // The service's ping is answered with a pong whose data is an empty object.
    realtime.sendText(R"({"event":"pusher:ping","data":{}})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime.received("pusher:pong").isEmpty(); }, 10000));
    EXPECT_EQ(writeJson(*realtime.received("pusher:pong").at(0).find("data")), "{}");
}

TEST_F(RegisterEventsTest, ReconnectsAfterTheServerDropsTheSocket)
{
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    ASSERT_TRUE(waitForDeliveries(1));
    realtime.dropConnections();
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsClock.nextDeadline() == std::chrono::milliseconds(2s); }, 10000))
        << "the first wait after an established connection is 2 s";
    retry();
    ASSERT_TRUE(waitForStatus(Status::connected));
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(delivered, (std::vector<Event>{Event::inventoryUpdate, Event::inventoryUpdate}));
    EXPECT_EQ(realtime.connectionsOpened(), 2);
    EXPECT_EQ(service.count(kConfig), 2) << "every attempt reads the configuration again";
}

TEST_F(RegisterEventsTest, UnauthorisedChannelLeavesItUnavailableAndShowsNothing)
{
    refusedChannels = {"private-user-1"};
    startListening();
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(failure(), "") << "live-event failures are never shown";
    EXPECT_EQ(events.state().approvalRevision, 0);
    // A business event sent meanwhile reaches nobody.
    realtime.send("support:changed", "private-branch-1", json("{}"));
    QTest::qWait(20);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(events.state().supportRevision, 0);
}

TEST_F(RegisterEventsTest, ForgedSignatureDropsTheConnection)
{
    signaturePrefix = "other-key:";
    startListening();
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    EXPECT_TRUE(realtime.received("pusher:subscribe").isEmpty()) << "the forged signature is never sent";
    EXPECT_TRUE(delivered.empty());
}

TEST_F(RegisterEventsTest, FailedAttemptsBackOff)
{
    config = JsonValue(JsonValue::Object{{"key", "app-key"}});  // no "enabled": not a configuration
    startListening();
    std::vector<int64_t> waits;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        ASSERT_TRUE(service.waitForRequests(kConfig, attempt));
        ASSERT_TRUE(QTest::qWaitFor([&] { return eventsClock.pendingSleeps() > 0; }, 10000));
        EXPECT_EQ(events.state().status, Status::unavailable);
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(retry()).count());
    }
    EXPECT_EQ(waits, (std::vector<int64_t>{2, 4, 8, 16, 30, 30}));
}

TEST_F(RegisterEventsTest, DisabledConfigurationEndsListeningWithoutASocket)
{
    config.set("enabled", false);
    startListening();
    listening->result();
    EXPECT_EQ(events.state().status, Status::unavailable);
    EXPECT_EQ(realtime.connectionsOpened(), 0);
    EXPECT_EQ(eventsClock.pendingSleeps(), 0) << "no retry";
}

TEST_F(RegisterEventsTest, CancellingClosesTheSocketAndKeepsTheStatus)
{
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    cancel.cancel();
    listening->result();
    EXPECT_EQ(events.state().status, Status::connected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return realtime.openConnections() == 0; }, 10000));
}

TEST_F(RegisterEventsTest, OwnerThatNoLongerSellsHereDropsTheConnection)
{
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    await(account->selectRegister("reg-2"));
    realtime.send("support:changed", "private-branch-1", json("{}"));
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    EXPECT_EQ(events.state().supportRevision, 0);
}

TEST(ZeltoConnectedRegisterEvents, SocketAddressFromTheConfiguration)
{
    const Events events;
    struct Case {
        const char* name;
        const char* config;
        const char* url;  // nullptr: none
    };
    const Case cases[] = {
        {"external and user channel",
         R"({"enabled":true,"key":"k_1-A","cluster":"us2","channel_name":"private-b","user_channel_name":"private-u"})",
         "wss://ws-us2.pusher.com/app/k_1-A?protocol=7&client=macOS-Zelto"},
        {"disabled", R"({"enabled":false,"key":"k","cluster":"us2","channel_name":"private-b"})", nullptr},
        {"only a user channel", R"({"enabled":true,"key":"k","cluster":"us2","user_channel_name":"private-u"})", nullptr},
        {"encrypted channel", R"({"enabled":true,"key":"k","cluster":"us2","channel_name":"private-encrypted-b"})", nullptr},
        {"public channel", R"({"enabled":true,"key":"k","cluster":"us2","channel_name":"presence-b"})", nullptr},
        {"cluster in capitals", R"({"enabled":true,"key":"k","cluster":"US2","channel_name":"private-b"})", nullptr},
        {"cluster of 33 characters",
         R"({"enabled":true,"key":"k","cluster":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","channel_name":"private-b"})", nullptr},
        {"key with a dot", R"({"enabled":true,"key":"k.1","cluster":"us2","channel_name":"private-b"})", nullptr},
        {"no key", R"({"enabled":true,"cluster":"us2","channel_name":"private-b"})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = events.socketURL(json(c.config));
        if (c.url)
            EXPECT_EQ(url, QUrl(c.url));
        else
            EXPECT_FALSE(url);
    }
    EXPECT_EQ(Events::privateChannels(json(R"({"channel_name":"private-b"})")), QStringList{"private-b"});
    EXPECT_EQ(Events::privateChannels(json(R"({"user_channel_name":"private-u"})")), QStringList{});
    EXPECT_EQ(Events::privateChannels(json(R"({"channel_name":"private-x","user_channel_name":"private-x"})")),
              QStringList{"private-x"});
    EXPECT_EQ(Events::privateChannels(json(R"({"channels":{"external":"private-z","user":"private-a"},"channel_name":"private-c"})")),
              (QStringList{"private-a", "private-z"}));
    EXPECT_EQ(Events::keepAliveInterval(5), 15s);
    EXPECT_EQ(Events::keepAliveInterval(600), 120s);
    EXPECT_EQ(Events::keepAliveInterval(std::nullopt), 60s);
}

TEST(ZeltoConnectedRegisterEvents, ObservingTheNetworkTwiceStartsOneMonitor)
{
    Events events;
    int changes = 0;
    QObject::connect(&events, &Events::changed, [&] { ++changes; });
    events.observeNetwork();
    events.observeNetwork();
    EXPECT_LE(changes, 1);
}

TEST(ZeltoConnectedRegisterEvent, NamesAreExact)
{
    EXPECT_EQ(ZeltoConnectedRegisterEventWire::fromRaw("pos:discount-approval"), Event::discountApproval);
    EXPECT_EQ(ZeltoConnectedRegisterEventWire::fromRaw("POS:discount-approval"), std::nullopt);
    EXPECT_EQ(ZeltoConnectedRegisterEventWire::rawValue(Event::inventoryUpdate), "inventory:update");
}

}  // namespace
