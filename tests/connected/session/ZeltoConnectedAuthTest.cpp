/*
 * Tests a browser-based device sign-in client: it starts a request, opens a page for the user,
 * polls until the service decides, then acknowledges or cancels. One fixture sends real requests
 * to a loopback service, while the other feeds scripted replies to the client so that single
 * replies can be held back or malformed. In both, the client sleeps on a fake clock, so a test
 * must advance that clock before a poll goes out and then let the event loop run until the client
 * has reacted. A client handles one request at a time, so tests that start several must end each
 * one first.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "ConnectedTestSupport.h"
#include "ScriptedTransport.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using AuthError = ZeltoConnectedAuthError;
using Case = ZeltoConnectedAuthError::Case;

namespace {

// Runs the body and gives the kind of the sign-in error it threw. An empty result never equals a
// Case, so a body that fails to throw makes the caller's EXPECT_EQ fail.
std::optional<Case> authFailure(const std::function<void()>& body)
{
    const auto error = thrown<AuthError>(body);
    return error ? std::optional<Case>(error->kind()) : std::nullopt;
}

// Same check for a task that is already running, which lets a test advance the clock or release a
// reply between starting the work and reading its error.
template <typename T>
std::optional<Case> authFailure(Started<T>& task)
{
    const auto error = failure<AuthError>(task);
    return error ? std::optional<Case>(error->kind()) : std::nullopt;
}

// 43 characters is the one length the client accepts for a request id; StartReplyIsValidated
// refuses 42 and 44.
const QString kRequestID = QString(43, 'R');
const char* const kStart = "/api/zelto/auth/start";
const char* const kPoll = "/api/zelto/auth/poll";
const char* const kCancel = "/api/zelto/auth/cancel";
const char* const kAck = "/api/zelto/auth/ack";

// The defaults form a reply the client accepts, so a test overrides just the value it wants to be
// wrong.
QByteArray startReply(const QString& requestId = kRequestID, const char* code = "7F3A2-C91B0", int expiresIn = 600,
                      int interval = 5)
{
    return writeJsonBytes(JsonValue(JsonValue::Object{{"requestId", requestId},
                                                     {"userCode", code},
                                                     {"expiresIn", expiresIn},
                                                     {"pollInterval", interval}}));
}

// ---- Against the loopback service, through the real transport -------------

class ZeltoConnectedAuthServiceTest : public ::testing::Test {
protected:
    // The transport gets a clock of its own. Whatever it times there stays out of the sign-in
    // clock, so nextPoll() sees the client's waits alone.
    void SetUp() override
    {
        ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &transportClock);
    }
    // The transport settings are static and hold a pointer into this fixture, so they must be
    // reset before its members are destroyed.
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    // Lets the client's pending wait run out, then waits until the poll it
    // sends has been answered and the client sleeps again or has finished.
    template <typename T>
    std::optional<std::chrono::milliseconds> nextPoll(Started<T>& task)
    {
        // The deadline is the time left, not a point in time, which is why it can be passed
        // straight to advance(). With no sleep pending there is nothing to run out, and the caller
        // gets an empty result.
        const auto wait = clock.nextDeadline();
        if (!wait)
            return std::nullopt;
        clock.advance(*wait);
        // Advancing the clock only ends the sleep; the reply still arrives over a real socket.
        // qWaitFor keeps the event loop running meanwhile, for at most 20 s of real time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return task.done() || clock.pendingSleeps() > 0; }, 20000));
        return wait;
    }

    // Declaration order matters: the account is built on the service, and auth uses the clock and
    // the list of opened URLs, so auth comes last and is destroyed first.
    FakeService service;
    FakeServiceAccount account{service};
    FakeClock clock;
    FakeClock transportClock;
    QList<QUrl> opened;
    // Uses the real send function but replaces the browser with a callback that records the URL
    // and reports success.
    ZeltoConnectedAuth auth{ZeltoConnectedHTTP::send,
                            [this](const QUrl& url) {
                                opened.append(url);
                                return true;
                            },
                            "1.0.0", clock};
};

TEST_F(ZeltoConnectedAuthServiceTest, PendingThenApprovedWithBackOffAndPKCE)
{
    // 503 twice, then no answer at all, then "pending", then approval.
    account.pollScript = {FakeService::Reply::empty(503), FakeService::Reply::empty(503), FakeService::Reply::drop(),
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"status", "pending"}}))};
    // The script above holds four replies, so the client's fifth poll is the one that meets the
    // approval. The intruder's refused poll below must not use up a scripted reply, or the
    // expected waits would shift.
    account.approval = "approved";

    const auto challenge = await(auth.start("device-1"));
    EXPECT_EQ(challenge.userCode, account.userCode);
    const auto start = service.requests(kStart).at(0);
    const JsonValue body = start.json();
    // Stops the test here if the size is wrong, because the loop below indexes six entries. It
    // compares by position, so the order of the keys is checked as well as their names.
    ASSERT_EQ(body.object().size(), 6u);
    const char* keys[] = {"codeChallenge", "deviceId", "deviceUserAgent", "deviceName", "devicePlatform", "method"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(body.object()[i].first, keys[i]);
    EXPECT_EQ(body.find("deviceUserAgent")->string(), "Quembino Zelto/1.0.0");
    EXPECT_EQ(body.find("deviceName")->string(), "Quembino Zelto macOS");
    EXPECT_EQ(body.find("devicePlatform")->string(), "macos");
    EXPECT_EQ(body.find("method")->string(), "browser");
    EXPECT_EQ(start.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(start.header("Content-Type"), QByteArray("application/json"));
    // Starting a sign-in happens before any credentials exist. The device id travels in the body,
    // not in a header.
    EXPECT_FALSE(start.header("Authorization"));
    EXPECT_FALSE(start.header("X-Device-Id"));

    auth.openBrowser(challenge);
    ASSERT_EQ(opened.size(), 1);
    // Comparing the whole URL also proves that nothing besides the request id, such as the user
    // code or the verifier, is passed to the browser.
    EXPECT_EQ(opened[0].toString(),
              service.origin().toString() + "/zelto/access?requestId=" + account.signIns[0].requestId);

    // Someone who learnt the request id but not the verifier is refused.
    ZeltoConnectedRequest intruder;
    intruder.url = service.origin().toString() + kPoll;
    intruder.method = "POST";
    // A fresh verifier has the right form but does not hash to the codeChallenge sent at the
    // start, so only that mismatch can cause the refusal.
    intruder.body = writeJsonBytes(JsonValue(JsonValue::Object{
        {"requestId", account.signIns[0].requestId}, {"codeVerifier", ZeltoConnectedAuth::makeVerifier()}}));
    // Sent directly through the transport, so the client's own state is not touched.
    EXPECT_EQ(await(ZeltoConnectedHTTP::send(intruder)).status, 401);
    EXPECT_EQ(account.rejectedVerifiers, 1);

    Started<ZeltoConnectedAuthCredentials> wait(auth.waitForApproval(challenge));
    std::vector<int64_t> waits;
    while (!wait.done()) {
        const auto next = nextPoll(wait);
        // An empty result means the client is neither finished nor sleeping. Stopping here keeps
        // the loop from spinning forever.
        ASSERT_TRUE(next);
        waits.push_back(next->count() / 1000);
    }
    // 5 s, then doubled after each failure (at least 5 s after a 503, capped
    // at 30 s), then the service's 5 s again after "pending".
    EXPECT_EQ(waits, (std::vector<int64_t>{5, 10, 20, 30, 5}));
    // A retry hidden inside the transport would leave the waits unchanged but raise this count.
    EXPECT_EQ(service.count(kPoll), 1 + 5) << "the intruder's poll and five of the client's, each sent once";
    const auto credentials = wait.result();
    EXPECT_EQ(credentials.accessToken, account.accessToken);
    EXPECT_EQ(credentials.refreshToken, account.refreshToken);
    EXPECT_EQ(credentials.userID, account.userId);
    EXPECT_EQ(account.rejectedVerifiers, 1) << "the client's own polls carry the right verifier";

    await(auth.acknowledge(challenge));
    EXPECT_TRUE(account.signIns[0].acknowledged);
    EXPECT_FALSE(auth.isCurrent(challenge));
}

TEST_F(ZeltoConnectedAuthServiceTest, RequestEndsAtItsDeadlineOfAtMost1800Seconds)
{
    // One second above the limit. The client refuses the reply itself and is idle afterwards, so
    // the next start can succeed.
    account.expiresIn = 1801;
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::invalidResponse);

    account.expiresIn = 1800;
    // The longest interval keeps the run short: 1800 / 30 gives 60 waits, of which the first 59
    // end in a poll.
    account.pollInterval = 30;
    const auto challenge = await(auth.start("device-1"));
    Started<ZeltoConnectedAuthCredentials> wait(auth.waitForApproval(challenge));
    int rounds = 0;
    // The limit of 100 rounds lies well above the 60 expected and ends the loop if the request
    // never expires.
    while (!wait.done() && rounds < 100) {
        nextPoll(wait);
        ++rounds;
    }
    EXPECT_EQ(authFailure(wait), Case::expired);
    // Polls at 30, 60, ... 1770 s; the last wait runs to the deadline.
    EXPECT_EQ(service.count(kPoll), 59);
    EXPECT_EQ(service.count(kCancel), 0) << "an expired request is not cancelled on the service";
}

// ---- State machine, without network ---------------------------------------

class ZeltoConnectedAuthTest : public ::testing::Test {
protected:
    // Requests go through the scripted transport, but auth is given no service address of its own,
    // so the origin still has to be set here.
    void SetUp() override { ZeltoConnectedHTTP::useForTesting(QUrl("https://quembino.test"), {}, &clock); }
    void TearDown() override { ZeltoConnectedHTTP::resetTesting(); }

    // Starts a request and returns its challenge. The client must be idle, or start() throws
    // alreadyInProgress. The parameters are in the opposite order to those of startReply():
    // started(5, 60) polls every 5 s and expires after 60 s.
    ZeltoConnectedAuthChallenge started(int interval = 5, int expiresIn = 600)
    {
        transport.script(kStart, ScriptedTransport::json(200, startReply(kRequestID, "7F3A2-C91B0", expiresIn, interval)));
        return await(auth.start("device-1"));
    }

    // Lets one pending wait run out and the client answer it.
    void poll(Started<ZeltoConnectedAuthCredentials>& wait)
    {
        // Taken before the clock moves, so that the condition below can tell a new request from
        // earlier ones.
        const int before = int(transport.calls().size());
        // Requires a pending sleep, so the caller must have started waitForApproval() first; that
        // call sleeps one interval before its first poll.
        clock.advance(*clock.nextDeadline());
        // A sleep alone is not enough to stop on: a new call must have been made too, unless the
        // task has finished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return wait.done() || (transport.calls().size() > before && clock.pendingSleeps() > 0); }, 5000));
    }

    FakeClock clock;
    ScriptedTransport transport;
    // Counts each call of the browser callback, including those that report failure.
    int opens = 0;
    // Read when the callback runs, so a test can switch it between two attempts.
    bool browserWorks = true;
    ZeltoConnectedAuth auth{transport.send(),
                            [this](const QUrl&) {
                                ++opens;
                                return browserWorks;
                            },
                            "1.0.0", clock};
};

TEST_F(ZeltoConnectedAuthTest, StartReplyIsValidated)
{
    struct Case_ {
        const char* name;
        QByteArray body;
        bool accepted;
    };
    // The first row sits on both upper limits, and later rows go one past them or down to 0. The
    // id ending in "=" is 43 characters long and the code with its hyphen at the end is 11, so a
    // check of length alone would let both through.
    const Case_ cases[] = {
        {"limits accepted", startReply(kRequestID, "7F3A2-C91B0", 1800, 30), true},
        {"expiresIn 0", startReply(kRequestID, "7F3A2-C91B0", 0, 5), false},
        {"expiresIn 1801", startReply(kRequestID, "7F3A2-C91B0", 1801, 5), false},
        {"pollInterval 0", startReply(kRequestID, "7F3A2-C91B0", 600, 0), false},
        {"pollInterval 31", startReply(kRequestID, "7F3A2-C91B0", 600, 31), false},
        {"request id of 42 bytes", startReply(QString(42, 'R')), false},
        {"request id of 44 bytes", startReply(QString(44, 'R')), false},
        {"request id with =", startReply(QString(42, 'R') + "="), false},
        {"code in lower case", startReply(kRequestID, "7f3a2-c91b0"), false},
        {"code without the hyphen at 6", startReply(kRequestID, "7F3A2C91B0-"), false},
        {"not JSON", "nope", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.script(kStart, ZeltoConnectedResponse{c.body, 200});
        if (c.accepted) {
            const auto challenge = await(auth.start("device-1"));
            EXPECT_TRUE(auth.isCurrent(challenge));
            transport.script(kCancel, ScriptedTransport::json(204, ""));
            // An accepted start leaves a request open, and the next row would then fail with
            // alreadyInProgress. Passing nullopt cancels whichever request is current.
            await(auth.cancel(std::nullopt));
        } else {
            // No cleanup is needed: a refused reply leaves the client idle, which the next row
            // relies on.
            EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::invalidResponse);
        }
    }
}

TEST_F(ZeltoConnectedAuthTest, StartStatusesAndDeviceRules)
{
    struct Case_ {
        const char* name;
        int status;
        Case expected;
    };
    // 429 has a kind of its own, while the other statuses become unavailable. 199 checks that a
    // status below 200 is not taken for success.
    for (const auto& c : {Case_{"429", 429, Case::rateLimited}, Case_{"404", 404, Case::unavailable},
                          Case_{"503", 503, Case::unavailable}, Case_{"199", 199, Case::unavailable}}) {
        SCOPED_TRACE(c.name);
        transport.script(kStart, ZeltoConnectedResponse{"", c.status});
        EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), c.expected);
    }
    transport.script(kStart, ZeltoConnectedError::unavailable());
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::unavailable);
    // An unverified service keeps its own kind and is not folded into unavailable like the
    // transport error above.
    transport.script(kStart, ZeltoConnectedError::untrustedService().markedNothingSent());
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::untrustedService);

    const int calls = int(transport.calls().size());
    // Empty, one over the length limit, a space, a slash and a non-ASCII letter.
    for (const QString& device : {QString(), QString(129, 'd'), QString("a b"), QString("a/b"), QString("añ")}) {
        SCOPED_TRACE(device.toStdString());
        EXPECT_EQ(authFailure([&] { await(auth.start(device)); }), Case::invalidDevice);
    }
    EXPECT_EQ(transport.calls().size(), calls) << "nothing is sent for a bad device id";

    transport.script(kStart, ScriptedTransport::json(200, startReply()));
    // 126 + 2 = 128 characters, the longest id accepted, ending in two punctuation marks that are
    // allowed.
    EXPECT_NO_THROW(await(auth.start(QString(126, 'd') + ".~")));
}

TEST_F(ZeltoConnectedAuthTest, OneAttemptAtATime)
{
    // Holding the reply keeps the first start in flight, so the second meets a client that has no
    // challenge yet. The later checks repeat this with a challenge in hand and during polling.
    transport.script(kStart, ScriptedTransport::Hold{});
    Started<ZeltoConnectedAuthChallenge> starting(auth.start("device-1"));
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::alreadyInProgress);
    transport.release(ScriptedTransport::json(200, startReply()));
    const auto challenge = starting.result();
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::alreadyInProgress);

    Started<ZeltoConnectedAuthCredentials> waiting(auth.waitForApproval(challenge));
    EXPECT_EQ(authFailure([&] { await(auth.start("device-1")); }), Case::alreadyInProgress);
    EXPECT_EQ(authFailure([&] { await(auth.waitForApproval(challenge)); }), Case::alreadyInProgress);
    // An unknown challenge gives cancelled even while a wait is running, so the challenge is
    // checked before the client looks for a wait in progress.
    EXPECT_EQ(authFailure([&] { await(auth.waitForApproval({QUuid::createUuid(), "X"})); }), Case::cancelled);
    EXPECT_TRUE(auth.isCurrent(challenge));
}

TEST_F(ZeltoConnectedAuthTest, CancelDuringStartDiscardsTheLateRequest)
{
    transport.script(kStart, ScriptedTransport::Hold{});
    Started<ZeltoConnectedAuthChallenge> starting(auth.start("device-1"));
    // Makes sure the request has gone out; cancelling earlier would test a different path.
    ASSERT_TRUE(transport.waitForCalls(kStart, 1));
    await(auth.cancel(std::nullopt));
    EXPECT_EQ(transport.count(kCancel), 0) << "nothing to cancel on the service yet";
    transport.release(ScriptedTransport::json(200, startReply()));
    EXPECT_EQ(authFailure(starting), Case::cancelled);
    // The late reply brings the first request id the client can name, so it now sends a
    // cancellation by itself. Otherwise the request would stay open on the service with nobody
    // waiting for it.
    ASSERT_TRUE(transport.waitForCalls(kCancel, 1));
    const auto cancel = transport.calls().last();
    EXPECT_EQ(parseJson(*cancel.body).find("requestId")->string(), kRequestID.toStdString());

    // An invalid late reply sends nothing.
    transport.script(kStart, ScriptedTransport::Hold{});
    // The call counts run over the whole test, hence 2 here and an unchanged 1 for cancellations
    // below.
    Started<ZeltoConnectedAuthChallenge> again(auth.start("device-1"));
    ASSERT_TRUE(transport.waitForCalls(kStart, 2));
    await(auth.cancel(std::nullopt));
    transport.release(ScriptedTransport::json(200, "{}"));
    EXPECT_EQ(authFailure(again), Case::cancelled);
    // Absence cannot be waited for, so the event loop gets a short time in which an unwanted
    // cancellation would show up.
    QTest::qWait(10);
    EXPECT_EQ(transport.count(kCancel), 1);
}

TEST_F(ZeltoConnectedAuthTest, OpeningTheBrowser)
{
    const auto challenge = started(5, 60);
    // The user code is the right one and only the id differs, so a challenge is recognised by its
    // id.
    EXPECT_EQ(authFailure([&] { auth.openBrowser({QUuid::createUuid(), challenge.userCode}); }), Case::cancelled);
    browserWorks = false;
    // A browser that fails to open does not end the request; the same challenge works again below.
    EXPECT_EQ(authFailure([&] { auth.openBrowser(challenge); }), Case::browser);
    browserWorks = true;
    EXPECT_NO_THROW(auth.openBrowser(challenge));
    // The stale challenge was refused before the callback ran, so only the failed and the
    // successful attempt count.
    EXPECT_EQ(opens, 2);
    // Moves exactly to the deadline, which already counts as expired.
    clock.advance(60s);
    EXPECT_EQ(authFailure([&] { auth.openBrowser(challenge); }), Case::expired);
}

TEST_F(ZeltoConnectedAuthTest, PollOutcomes)
{
    struct Case_ {
        const char* name;
        ScriptedTransport::Outcome reply;
        std::optional<Case> failure;  // none: credentials
        // Whether the client cancels on the service by itself after the failure. It does not when
        // the service has already denied or expired the request, but does when the request may
        // still be open there.
        bool cancelsOnService;
    };
    // The extra text is pasted before the closing brace, so it must begin with a comma.
    const auto approved = [](const char* extra) {
        return ScriptedTransport::Outcome(ZeltoConnectedResponse{
            QByteArray(R"({"status":"approved","accessToken":"a","refreshToken":"r","userId":"u")") + extra + "}", 200});
    };
    // Rows that add to an approval show that one bad field rejects all of it, tokens included. The
    // last row carries the same optional fields with acceptable values: "Bearer" in that exact
    // case, false and null.
    const Case_ cases[] = {
        {"401", ZeltoConnectedResponse{"", 401}, Case::denied, false},
        {"403", ZeltoConnectedResponse{"", 403}, Case::denied, false},
        {"410", ZeltoConnectedResponse{"", 410}, Case::expired, false},
        {"status expired", ScriptedTransport::json(200, R"({"status":"expired"})"), Case::expired, false},
        {"status denied", ScriptedTransport::json(200, R"({"status":"denied"})"), Case::denied, false},
        {"unknown status", ScriptedTransport::json(200, R"({"status":"maybe"})"), Case::invalidResponse, true},
        {"418", ZeltoConnectedResponse{"", 418}, Case::unavailable, true},
        {"untrusted answer", ZeltoConnectedError::invalidResponse(), Case::invalidResponse, true},
        {"a service whose identity cannot be verified", ZeltoConnectedError::untrustedService().markedNothingSent(),
         Case::untrustedService, true},
        {"token type in other case", approved(R"(,"tokenType":"bearer")"), Case::invalidResponse, true},
        {"mfa required", approved(R"(,"mfaRequired":true)"), Case::invalidResponse, true},
        {"challenge token", approved(R"(,"challengeToken":"c")"), Case::invalidResponse, true},
        {"user 0", ZeltoConnectedResponse{R"({"status":"approved","accessToken":"a","refreshToken":"r","userId":0})", 200},
         Case::invalidResponse, true},
        {"user -5", ZeltoConnectedResponse{R"({"status":"approved","accessToken":"a","refreshToken":"r","userId":-5})", 200},
         Case::invalidResponse, true},
        {"access token with a space",
         ZeltoConnectedResponse{R"({"status":"approved","accessToken":"a b","refreshToken":"r","userId":"u"})", 200},
         Case::invalidResponse, true},
        {"access token over 20000 bytes",
         ZeltoConnectedResponse{R"({"status":"approved","accessToken":")" + QByteArray(20001, 'a') + R"(","refreshToken":"r","userId":"u"})", 200},
         Case::invalidResponse, true},
        {"valid", approved(R"(,"tokenType":"Bearer","mfaRequired":false,"challengeToken":null)"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto challenge = started();
        // Cancellations add up over the rows, so each row compares with the count before it.
        const int cancels = transport.count(kCancel);
        transport.script(kPoll, c.reply);
        Started<ZeltoConnectedAuthCredentials> wait(auth.waitForApproval(challenge));
        poll(wait);
        if (c.failure) {
            EXPECT_EQ(authFailure(wait), *c.failure);
            // The cancellation is not part of the failed task, so it gets a moment to go out, or
            // to show up where none is expected.
            QTest::qWait(5);
            EXPECT_EQ(transport.count(kCancel), cancels + (c.cancelsOnService ? 1 : 0));
            EXPECT_FALSE(auth.isCurrent(challenge));
        } else {
            EXPECT_EQ(wait.result().accessToken, "a");
            // Ends the request, so that started() below finds an idle client.
            await(auth.acknowledge(challenge));
        }
    }

    const auto challenge = started();
    // A positive number is accepted as user id and turned into text, unlike the 0 and -5 above.
    transport.script(kPoll, ScriptedTransport::json(200, R"({"status":"approved","accessToken":"a","refreshToken":"r","userId":42})"));
    Started<ZeltoConnectedAuthCredentials> wait(auth.waitForApproval(challenge));
    poll(wait);
    const auto credentials = wait.result();
    EXPECT_EQ(credentials.userID, "42");
    std::ostringstream text;
    // Streaming prints the type name alone, which keeps tokens out of logs and test failure
    // messages.
    text << credentials;
    EXPECT_EQ(text.str(), "ZeltoConnectedAuthCredentials");
}

TEST_F(ZeltoConnectedAuthTest, ApprovalArrivingAfterCancelIsDropped)
{
    const auto challenge = started();
    transport.script(kPoll, ScriptedTransport::Hold{});
    Started<ZeltoConnectedAuthCredentials> wait(auth.waitForApproval(challenge));
    // Ends the first wait of 5 s. poll() cannot be used here, because with the reply held the
    // client neither finishes nor sleeps again.
    clock.advance(5s);
    ASSERT_TRUE(transport.waitForCalls(kPoll, 1));
    transport.script(kCancel, ScriptedTransport::json(204, ""));
    // Returns while the poll is still unanswered, so cancelling does not wait for it.
    await(auth.cancel(std::nullopt));
    // A complete, valid approval, so the cancellation is the only reason to drop it.
    transport.release(ScriptedTransport::json(200, R"({"status":"approved","accessToken":"a","refreshToken":"r","userId":"u"})"));
    EXPECT_EQ(authFailure(wait), Case::cancelled);
    EXPECT_EQ(transport.count(kCancel), 1) << "only the user's own cancellation";
}

TEST_F(ZeltoConnectedAuthTest, AcknowledgeAndCancelRules)
{
    const auto challenge = started();
    // Acknowledging before credentials were delivered does nothing and leaves the request open.
    await(auth.acknowledge(challenge));
    EXPECT_EQ(transport.count(kAck), 0) << "not delivered: nothing to acknowledge";
    EXPECT_TRUE(auth.isCurrent(challenge));

    await(auth.cancel(ZeltoConnectedAuthChallenge{QUuid::createUuid(), "X"}));
    EXPECT_TRUE(auth.isCurrent(challenge)) << "a stale challenge cancels nothing";

    transport.script(kCancel, ScriptedTransport::json(500, ""));
    // The failure on the service is reported, but the request is over locally all the same, as the
    // next checks show.
    EXPECT_EQ(authFailure([&] { await(auth.cancel(challenge)); }), Case::remoteCancellationFailed);
    EXPECT_FALSE(auth.isCurrent(challenge));
    EXPECT_NO_THROW(started()) << "idle again";
}

TEST(ZeltoConnectedAuthPKCE, VerifierAndChallengeAreBase64URLWithoutPadding)
{
    const QString verifier = ZeltoConnectedAuth::makeVerifier();
    EXPECT_EQ(verifier.size(), 43);
    // Two calls must differ; a constant verifier would pass the length check.
    EXPECT_NE(verifier, ZeltoConnectedAuth::makeVerifier());
    // RFC 7636, appendix B.
    EXPECT_EQ(ZeltoConnectedAuth::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(ZeltoConnectedAuthError, Descriptions)
{
    EXPECT_EQ(AuthError(Case::browser).description(), "No se pudo abrir el navegador. Puedes abrir de nuevo la misma solicitud.");
    EXPECT_EQ(AuthError(Case::cancelled).description(), "El acceso se canceló o cambió de sesión.");
    EXPECT_EQ(AuthError(Case::remoteCancellationFailed).description(),
              "El acceso se canceló en Zelto. Cierra la solicitud del navegador.");
    EXPECT_EQ(AuthError(Case::rateLimited).description(), "Hay demasiados intentos. Intenta más tarde.");
    // Compared with the transport's own text, so the user reads the same words whichever layer
    // reports the problem.
    EXPECT_EQ(AuthError(Case::untrustedService).description(), ZeltoConnectedError::untrustedService().description());
}

}  // namespace
