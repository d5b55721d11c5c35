#include "AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "support/FakeRealtime.h"
#include "support/FakeRelay.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using Events = ZeltoConnectedRegisterEvents;
using Event = ZeltoConnectedRegisterEvent;
using Status = ZeltoConnectedRegisterEvents::Status;

namespace {

const QString kConfig = "/api/mobile/realtime/pusher/config";
const QString kAuth = "/api/mobile/realtime/pusher/auth";

JsonValue jsonRegisterEvents(const char* text)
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

    // The protocol's address, and nothing more.
    EXPECT_EQ(realtime.targets(), QList<QString>{"/app/app-key?protocol=7&client=macOS-Zelto"});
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
        realtime.send(c.event, c.channel, jsonRegisterEvents(c.data));
        // A marker event behind it shows the message was handled.
        realtime.send("support:changed", "private-user-1", jsonRegisterEvents("{}"));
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

TEST_F(RegisterEventsTest, PeerThatStopsAnsweringIsNoticedWithinTheKeepAliveWindow)
{
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    const auto interval = std::chrono::milliseconds(30s);  // the service's activity timeout

    // A peer that answers: a ping each interval, and the connection stays.
    for (int ping = 1; ping <= 2; ++ping) {
        eventsClock.advance(interval);
        ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.pings() == ping; }, 10000));
        // The pong travels ahead of this event on the same connection.
        const size_t before = delivered.size();
        realtime.send("support:changed", "private-user-1", jsonRegisterEvents("{}"));
        ASSERT_TRUE(waitForDeliveries(before + 1));
        EXPECT_EQ(events.state().status, Status::connected);
    }

    // The same peer goes silent: the next ping is not answered, and by the
    // end of its interval the connection is given up as going away.
    realtime.silent = true;
    eventsClock.advance(interval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.pings() == 3; }, 10000));
    EXPECT_EQ(events.state().status, Status::connected);
    eventsClock.advance(interval);
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.closeCodes() == QList<int>{1001}; }, 10000));

    realtime.silent = false;
    EXPECT_EQ(retry(), std::chrono::milliseconds(2s)) << "the first wait after an established connection";
    ASSERT_TRUE(waitForStatus(Status::connected));
    EXPECT_EQ(realtime.connectionsOpened(), 2);
}

TEST_F(RegisterEventsTest, FrozenPathIsNoticedAndLeftForANewConnectionWhenItComesBack)
{
    FakeRelay relay(realtime.address(), realtime.port());
    events.useEndpointForTesting(relay.hostAndPort(), realtime.clientConfiguration());
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    ASSERT_TRUE(waitForDeliveries(1));

    // The path goes dead without closing: nothing comes through either way.
    relay.freeze();
    realtime.send("support:changed", "private-user-1", jsonRegisterEvents("{}"));
    eventsClock.advance(30s);
    // The ping goes out into the dead path, its window still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldFromClients() > 0; }, 10000));
    EXPECT_EQ(events.state().status, Status::connected);
    eventsClock.advance(30s);
    ASSERT_TRUE(waitForStatus(Status::unavailable));
    EXPECT_EQ(events.state().supportRevision, 0) << "nothing got through";

    relay.thaw();
    EXPECT_EQ(retry(), std::chrono::milliseconds(2s));
    ASSERT_TRUE(waitForStatus(Status::connected));
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(delivered, (std::vector<Event>{Event::inventoryUpdate, Event::inventoryUpdate}))
        << "the new connection starts with a refresh; the event of the dead one is lost with it";
    EXPECT_EQ(relay.linksOpened(), 2);
}

TEST_F(RegisterEventsTest, GreetingThatNeverComesEndsTheAttempt)
{
    realtime.silent = true;
    startListening();
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.connectionsOpened() == 1; }, 10000));
    EXPECT_EQ(events.state().status, Status::connecting);
    eventsClock.advance(60s);
    EXPECT_TRUE(waitForStatus(Status::unavailable));
}

TEST_F(RegisterEventsTest, ProtocolFaultsDropTheConnection)
{
    const QByteArray prefix = R"({"event":"pos:unknown","channel":"private-branch-1","data":")";
    const auto messageOf = [&](qsizetype size) -> QByteArray { return prefix + QByteArray(size - prefix.size() - 2, 'x') + "\"}"; };
    const qsizetype limit = Events::kMaximumMessageBytes;
    struct Case {
        const char* name;
        std::function<void(FakeRealtime&)> beforeConnecting;
        std::function<void(FakeRealtime&)> onceConnected;
        bool drops;
    };
    const Case cases[] = {
        {"a socket id that is not the protocol's", [](auto& r) { r.socketID = "12345"; }, nullptr, true},
        {"a second greeting", nullptr, [](auto& r) { r.greet(); }, true},
        {"pusher:error", nullptr, [](auto& r) { r.sendError("Over capacity", 4100); }, true},
        {"pusher:error without a code", nullptr, [](auto& r) { r.sendError("Something went wrong", std::nullopt); }, true},
        {"a message over the size limit", nullptr, [&](auto& r) { r.sendText(messageOf(limit + 1)); }, true},
        {"a frame that is not JSON", nullptr, [](auto& r) { r.sendText("hola"); }, true},
        {"JSON without an event", nullptr, [](auto& r) { r.sendText(R"({"data":{}})"); }, true},
        {"a message of exactly the size limit", nullptr, [&](auto& r) { r.sendText(messageOf(limit)); }, false},
    };
    ready();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        realtime.socketID = "123.456";
        if (c.beforeConnecting)
            c.beforeConnecting(realtime);
        const int opened = realtime.connectionsOpened();
        Events local(eventsClock);
        local.useEndpointForTesting(realtime.hostAndPort(), realtime.clientConfiguration());
        ZeltoCancelToken stop;
        int supportEvents = 0;
        Started<void> run(local.listen(account->saleOwner(scope()), account.get(),
                                       [&](Event event) { supportEvents += event == Event::supportChanged; }, stop));
        if (c.onceConnected) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return local.state().status == Status::connected; }, 20000));
            c.onceConnected(realtime);
        }
        if (c.drops) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return local.state().status == Status::unavailable; }, 20000));
        } else {
            realtime.send("support:changed", "private-user-1", jsonRegisterEvents("{}"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return supportEvents == 1; }, 20000));
            EXPECT_EQ(local.state().status, Status::connected);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return realtime.openConnections() == 0 || !c.drops; }, 10000));
        EXPECT_EQ(realtime.connectionsOpened(), opened + 1);
        stop.cancel();
        run.result();
    }
}

TEST_F(RegisterEventsTest, EveryCloseOfTheServiceIsRetriedOnTheSchedule)
{
    startListening();
    ASSERT_TRUE(waitForStatus(Status::connected));
    struct Case {
        int code;
        const char* reason;
    };
    // 4000-4099: not to be tried again unchanged; 4100-4199: again after a
    // pause; 4200-4299: again at once. Each attempt reads the configuration
    // anew, and every close waits out the schedule.
    const Case cases[] = {{4001, "App key not in this cluster"}, {4100, "Over capacity"},
                          {4200, "Generic reconnect immediately"}, {1000, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int opened = realtime.connectionsOpened();
        const int configs = service.count(kConfig);
        realtime.close(c.code, c.reason);
        ASSERT_TRUE(waitForStatus(Status::unavailable));
        EXPECT_EQ(retry(), std::chrono::milliseconds(2s));
        ASSERT_TRUE(waitForStatus(Status::connected));
        EXPECT_EQ(realtime.connectionsOpened(), opened + 1);
        EXPECT_EQ(service.count(kConfig), configs + 1);
    }
}

TEST_F(RegisterEventsTest, AddressTheServiceRefusesBacksOff)
{
    config.set("key", "other-key");
    startListening();
    std::vector<int64_t> waits;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.connectionsOpened() == attempt; }, 10000));
        ASSERT_TRUE(waitForStatus(Status::unavailable));
        ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.openConnections() == 0; }, 10000));
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(retry()).count());
    }
    EXPECT_EQ(waits, (std::vector<int64_t>{2, 4, 8}));
    EXPECT_EQ(realtime.targets().at(0), "/app/other-key?protocol=7&client=macOS-Zelto");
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
    realtime.send("support:changed", "private-branch-1", jsonRegisterEvents("{}"));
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
    realtime.send("support:changed", "private-branch-1", jsonRegisterEvents("{}"));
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
        const auto url = events.socketURL(jsonRegisterEvents(c.config));
        if (c.url)
            EXPECT_EQ(url, QUrl(c.url));
        else
            EXPECT_FALSE(url);
    }
    EXPECT_EQ(Events::privateChannels(jsonRegisterEvents(R"({"channel_name":"private-b"})")), QStringList{"private-b"});
    EXPECT_EQ(Events::privateChannels(jsonRegisterEvents(R"({"user_channel_name":"private-u"})")), QStringList{});
    EXPECT_EQ(Events::privateChannels(jsonRegisterEvents(R"({"channel_name":"private-x","user_channel_name":"private-x"})")),
              QStringList{"private-x"});
    EXPECT_EQ(Events::privateChannels(jsonRegisterEvents(R"({"channels":{"external":"private-z","user":"private-a"},"channel_name":"private-c"})")),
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
