/*
 * Checks that a register's write is either refused with no request made, or sent once and never
 * repeated. Five kinds of write are wrapped as Family values with a common signature, so the same
 * tables can drive them and compare the sentence each one ends with. The account's posWriting flag
 * is the state they share: it is set while a write is out, turns other writes away, and has to be
 * released however the write ends. Most checks therefore pair that sentence with the service's
 * request count and the flag. A child process signs out through the shared store to show that a
 * stale session stops a write too.
 */
#include "GatewayBodies.h"
#include "GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedCashRequests.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/gateway/ZeltoConnectedRegisterWrites.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "support/TestChild.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

const QString kWriteNotSent = "La sesión o caja cambió antes del envío. Vuelve a verificar el turno.";
// Cash writes refuse with a sentence of their own. The tests compare whole sentences, so a refusal
// worded for the wrong operation fails.
const QString kCashNotSent = "Cambió la sesión, el registro o los permisos antes del envío. Vuelve a cargar Caja.";
const QString kCharge = "/api/mobile/clip/payment";

// A JSON object of exactly `size` bytes.
QByteArray jsonOfSize(qsizetype size)
{
    // The empty frame takes 8 bytes and the rest is filled with 'a': a size of 65,537 gives 65,529
    // letters. The size must be at least 8.
    const QByteArray frame = R"({"x":""})";
    return QByteArray(R"({"x":")") + QByteArray(size - frame.size(), 'a') + QByteArray(R"("})");
}

// The writes of a register, each sent the way its operation sends it.
struct Family {
    const char* name;
    // Takes what the strictest write needs. A family that has no use for an argument ignores it:
    // the delivery action drops the body and the support ticket drops the owner.
    std::function<QCoro::Task<ZeltoConnectedResponse>(ZeltoConnectedAccount&, QByteArray, ZeltoConnectedOwner, ZeltoCancelToken)> send;
};

const Family kRegisterScoped{"register-scoped write", [](auto& account, QByteArray body, auto owner, auto cancel) {
                                 // The 65 seconds are the time this write may take. The test of a
                                 // silent service advances its clock just past them.
                                 ZeltoConnectedRegisterWrites::Post post(kCharge, body, owner, 65s);
                                 post.requiresSaleCurrency = true;
                                 return ZeltoConnectedRegisterWrites::registerScopedPost(account, post, cancel);
                             }};
const Family kSaleSubmission{"sale submission", [](auto& account, QByteArray body, auto owner, auto cancel) {
                                 return ZeltoConnectedSaleRequests::saleSubmit(account, body, owner, cancel);
                             }};
const Family kCashWrite{"cash write", [](auto& account, QByteArray body, auto owner, auto cancel) {
                            return ZeltoConnectedCashRequests::cashWrite(account, ZeltoConnectedCashWrite::open(), body, owner, cancel);
                        }};
const Family kDeliveryAction{"delivery action", [](auto& account, QByteArray, auto owner, auto cancel) {
                                 // The inner lambda captures nothing and takes what it needs as
                                 // parameters. Parameters passed by value are copied into the
                                 // coroutine, whereas captures would live in a temporary closure
                                 // that is gone by the time the task resumes. The account is still
                                 // a reference and must outlive the task.
                                 return [](ZeltoConnectedAccount& a, ZeltoConnectedScope scope,
                                           ZeltoCancelToken c) -> QCoro::Task<ZeltoConnectedResponse> {
                                     auto acting = ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(
                                         a, "ue-1", ZeltoConnectedDeliveryAction::accept, scope, c);
                                     // Awaited in a statement of its own: GCC destroys the
                                     // result twice when the co_await sits inside the braces.
                                     QByteArray body = co_await acting;
                                     // The delivery call returns just a body, so this 200 is
                                     // supplied here to fit the common signature and is not a
                                     // status read from the service.
                                     co_return ZeltoConnectedResponse{std::move(body), 200};
                                 }(account, owner.scope(), cancel);
                             }};
const Family kSupportWrite{"support ticket write", [](auto& account, QByteArray body, auto, auto cancel) {
                               return ZeltoConnectedSupportTickets::supportTicketsRequest(
                                   account, {"/api/support/tickets", {}, "POST", body, "application/json"}, cancel);
                           }};

const QByteArray kSale = writeJsonBytes(GatewayBodies::serveSale());
const QByteArray kSmall = R"({"amount":35})";

class RegisterWritesTest : public GatewayTest {
protected:
    // Sends one write and waits for it. The result is empty when the write succeeded, otherwise
    // the sentence of its error.
    QString attempt(const Family& family, QByteArray body, ZeltoConnectedOwner who, ZeltoCancelToken cancel = {})
    {
        return outcome(family.send(*account, std::move(body), std::move(who), std::move(cancel)));
    }
    // Another write of each family while one is in flight: refused, unsent.
    void expectEveryOtherWriteRefused()
    {
        // A write is already out when this runs, so the count is compared with its value at this
        // point and not with zero.
        const int before = traffic();
        EXPECT_EQ(attempt(kRegisterScoped, kSmall, owner()), kWriteNotSent);
        EXPECT_EQ(attempt(kSaleSubmission, kSale, owner()), kWriteNotSent);
        EXPECT_EQ(attempt(kCashWrite, kSmall, owner()), kCashNotSent);
        EXPECT_EQ(attempt(kDeliveryAction, {}, owner()), kWriteNotSent);
        // The support desk has its own error and words the refusal in general terms, unlike the
        // other four families.
        EXPECT_EQ(attempt(kSupportWrite, kSmall, owner()), "Quembino no pudo completar la consulta.") << "status 409";
        EXPECT_EQ(traffic(), before);
    }
};

TEST_F(RegisterWritesTest, RefusalsBeforeSendingSendNothing)
{
    struct Case {
        const char* name;
        const Family& family;
        std::function<void()> prepare;
        // owner() is called while the table is built, before the SetUp() of each case, so the
        // fixture has to produce an equal owner every time it is set up.
        ZeltoConnectedOwner owner;
        QByteArray body;
        bool cancelled;
        QString expected;
    };
    const auto nothing = [] {};
    // Sets the flag by hand, as if another write were in flight.
    const auto busy = [this] { account->setPOSWriting(true); };
    // The loop has already opened the account with its usual company, so this starts over and sets
    // the currency before opening again.
    const auto usd = [this] {
        SetUp();
        setRole("owner", QString("USD"));
        open();
    };
    // The service stopped listing the register as an active one of this branch.
    const auto registerGone = [this](const JsonValue& reg) {
        // Returns the preparation instead of running it, and copies the register because the table
        // uses it later. The listing keeps a valid second register, so what changes is the state
        // of reg-1 and not whether the branch has any. The refresh makes requests of its own,
        // which is why the log is cleared after it.
        return [this, reg] {
            fake.registers = JsonValue(JsonValue::Array{reg, FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
            await(account->refreshRegisters());
            service.clearLog();
        };
    };
    const auto inactive = registerGone(FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1", false));
    const auto elsewhere = registerGone(FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-2"));
    // Equal to the current owner except for the device, so that difference alone must cause the
    // refusal.
    ZeltoConnectedOwner otherDevice = owner();
    otherDevice.deviceID = "device-2";

    // The oversized bodies are well-formed JSON one byte past a limit: 8,400,000 bytes for a
    // register-scoped write, 1,048,576 (1024 × 1024) for a sale and 65,536 (64 × 1024) for cash. A
    // delivery action on a register of another branch is refused as a changed workspace, not as an
    // unsent write.
    const Case cases[] = {
        {"cancelled", kRegisterScoped, nothing, owner(), kSmall, true, kWriteNotSent},
        {"cancelled", kSaleSubmission, nothing, owner(), kSale, true, kWriteNotSent},
        {"cancelled", kCashWrite, nothing, owner(), kSmall, true, kCashNotSent},
        {"cancelled", kDeliveryAction, nothing, owner(), {}, true, kWriteNotSent},
        {"cancelled", kSupportWrite, nothing, owner(), kSmall, true, "cancelled"},
        {"busy", kRegisterScoped, busy, owner(), kSmall, false, kWriteNotSent},
        {"busy", kSaleSubmission, busy, owner(), kSale, false, kWriteNotSent},
        {"busy", kCashWrite, busy, owner(), kSmall, false, kCashNotSent},
        {"busy", kDeliveryAction, busy, owner(), {}, false, kWriteNotSent},
        {"busy", kSupportWrite, busy, owner(), kSmall, false, "Quembino no pudo completar la consulta."},
        {"owner of another device", kRegisterScoped, nothing, otherDevice, kSmall, false, kWriteNotSent},
        {"owner of another device", kSaleSubmission, nothing, otherDevice, kSale, false, kWriteNotSent},
        {"owner of another device", kCashWrite, nothing, otherDevice, kSmall, false, kCashNotSent},
        {"register inactive", kRegisterScoped, inactive, owner(), kSmall, false, kWriteNotSent},
        {"register inactive", kSaleSubmission, inactive, owner(), kSale, false, kWriteNotSent},
        {"register inactive", kCashWrite, inactive, owner(), kSmall, false, kCashNotSent},
        {"register of another branch", kRegisterScoped, elsewhere, owner(), kSmall, false, kWriteNotSent},
        {"register of another branch", kCashWrite, elsewhere, owner(), kSmall, false, kCashNotSent},
        {"register of another branch", kDeliveryAction, elsewhere, owner(), {}, false,
         "Cambió el espacio de trabajo. Actualiza la consulta."},
        {"empty payload", kRegisterScoped, nothing, owner(), QByteArray(""), false, kWriteNotSent},
        {"payload of 8,400,001 bytes", kRegisterScoped, nothing, owner(), jsonOfSize(8'400'001), false, kWriteNotSent},
        {"empty sale", kSaleSubmission, nothing, owner(), QByteArray(""), false, kWriteNotSent},
        {"sale of 1,048,577 bytes", kSaleSubmission, nothing, owner(), jsonOfSize(1'048'577), false, kWriteNotSent},
        {"empty cash body", kCashWrite, nothing, owner(), QByteArray(""), false, kCashNotSent},
        {"cash body of 65,537 bytes", kCashWrite, nothing, owner(), jsonOfSize(65'537), false, kCashNotSent},
        {"company in USD", kRegisterScoped, usd, owner(), kSmall, false, kWriteNotSent},
        {"company in USD", kSaleSubmission, usd, owner(), kSale, false, kWriteNotSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family.name) + ", " + c.name);
        SetUp();
        open();
        c.prepare();
        // Read after the preparation, because the busy cases have just set it to true.
        const bool writing = account->state().posWriting;
        ZeltoCancelToken cancel;
        if (c.cancelled)
            cancel.cancel();
        EXPECT_EQ(attempt(c.family, c.body, c.owner, cancel), c.expected);
        EXPECT_EQ(traffic(), 0);
        // A refused write must leave the flag as it found it. In the busy cases, clearing it would
        // release a lock that belongs to another write.
        EXPECT_EQ(account->state().posWriting, writing);
        account->setPOSWriting(false);
    }
}

// Runs five writes through seven connection failures. The could-not-connect sentence is the same
// for a request that never left and for one whose answer was lost, so the difference has to be
// read from the kind of error. It matters because the first can simply be repeated, while the
// second may already have taken effect.
TEST_F(RegisterWritesTest, AWriteThatNeverLeftIsNotSentOneThatLeftStaysUncertain)
{
    using Fault = FakeService::ConnectionFault;
    const QString unavailable = "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.";
    // Each write as its operation sends it, where it goes, and how its
    // operation says that it never left: its "not sent" error with the
    // connection's sentence, or the support desk's own refusal.
    struct Route {
        const Family& family;
        QByteArray body;
        QByteArray method;
        QString path;
        QString notSent;
    };
    // The prefix is this test's own mark, added by verdict() below, and not part of the program's
    // text.
    const QString unsent = "sin enviar: " + unavailable;
    const Route routes[] = {
        {kRegisterScoped, kSmall, "POST", kCharge, unsent},
        {kSaleSubmission, kSale, "POST", "/api/mobile/pos/orders", unsent},
        {kCashWrite, kSmall, ZeltoConnectedCashWrite::open().method(), ZeltoConnectedCashWrite::open().destination(),
         unsent},
        {kDeliveryAction, {}, "POST", "/api/mobile/pos/delivery/orders/ue-1/action", unsent},
        {kSupportWrite, kSmall, "POST", "/api/support/tickets", "Quembino no pudo completar la consulta."},
    };
    // The sentence a write ended with, marked when its operation reports
    // that it never left.
    const auto verdict = [](auto& sending) {
        // Catches the two error types that can say "not sent", notes their kind and throws them
        // again so that describe() still gets the sentence. The support desk throws neither of
        // them, so its text carries no prefix.
        bool neverLeft = false;
        const QString text = describe([&] {
            try {
                sending.result();
            } catch (const ZeltoConnectedSaleError& error) {
                neverLeft = error.kind() == ZeltoConnectedSaleError::Case::notSent;
                throw;
            } catch (const ZeltoConnectedCashError& error) {
                neverLeft = error.kind() == ZeltoConnectedCashError::Case::notSent;
                throw;
            }
        });
        return neverLeft ? "sin enviar: " + text : text;
    };
    // Set again for each case just before its write starts. The time-out condition captures it by
    // reference and so sees the current value.
    int faultedBefore = 0;
    const auto nothing = [](const Route&) {};
    const auto fault = [this](Fault f) { return [this, f](const Route&) { service.setConnectionFault(f); }; };
    const auto answer = [this](FakeService::Reply reply) {
        return [this, reply](const Route& r) { operations.answer(r.method, r.path, reply); };
    };
    // Past every time a write may take, once what the case waits for happened.
    const auto timeOut = [this](std::function<bool(const Route&)> reached) {
        return [this, reached](const Route& r) {
            // The clock may move only after the connection or the request has reached the service.
            // Advancing it sooner would end the write at an earlier stage than the case describes.
            // A failed ASSERT_TRUE leaves this lambda but not the test around it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return reached(r); }, 20000));
            transportClock.advance(ZeltoConnectedHTTP::kResourceTimeout);
        };
    };
    struct Case {
        const char* name;
        // arrange runs before the write starts and whileOut once it has started. left says whether
        // the request reached the service, and so which verdict and request count are expected.
        std::function<void(const Route&)> arrange;
        std::function<void(const Route&)> whileOut;
        bool left;
        // The connection's sentence a write that never left says, when not
        // that it could not connect.
        QString said = {};
    };
    const Case cases[] = {
        {"connection refused", fault(Fault::refused), nothing, false},
        {"host not found",
         [this](const Route&) {
             // Names under .invalid are reserved and do not resolve, so the write fails at the
             // host lookup. The real origin is put back before the retry.
             ZeltoConnectedHTTP::useForTesting(QUrl("https://servicio-ausente.invalid"), service.clientConfiguration(),
                                               &transportClock);
         },
         nothing, false},
        {"closed by the service during the TLS handshake", fault(Fault::closedInHandshake), nothing, false},
        {"certificate not trusted", fault(Fault::untrustedCertificate), nothing, false,
         ZeltoConnectedError::untrustedService().description()},
        {"TLS handshake silent until the time-out", fault(Fault::silentHandshake),
         timeOut([&](const Route&) { return service.faultedConnections() > faultedBefore; }), false},
        {"connection reset after the request", answer(FakeService::Reply::drop()), nothing, true},
        {"silent after the request until the time-out", answer(FakeService::Reply::hold()),
         timeOut([this](const Route& r) { return service.count(r.path) > 0; }), true},
    };
    for (const auto& route : routes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(route.family.name) + ", " + c.name);
            // The preparation runs against a reachable service, and the fault is arranged after
            // open() so that it meets the write under test.
            service.setConnectionFault(Fault::none);
            SetUp();
            open();
            c.arrange(route);
            faultedBefore = service.faultedConnections();
            // Starts the write without waiting for its result, which lets whileOut act while it is
            // in flight.
            Started<ZeltoConnectedResponse> sending(route.family.send(*account, route.body, owner(), {}));
            c.whileOut(route);
            // A write that left ends with the plain sentence, without the prefix. For one that did
            // not, the connection's sentence is swapped when the case names another: with an
            // untrusted certificate, "sin enviar: " is followed by the text of untrustedService().
            // The support desk's refusal does not contain the replaced sentence, so it stays as it
            // is.
            EXPECT_EQ(verdict(sending),
                      c.left ? unavailable : QString(route.notSent).replace(unavailable, c.said.isEmpty() ? unavailable : c.said));
            EXPECT_FALSE(account->state().posWriting);
            EXPECT_EQ(service.count(route.path), c.left ? 1 : 0);

            // Once the service can be reached again, the same write goes out.
            service.setConnectionFault(Fault::none);
            ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &transportClock);
            EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
            // Drops the arranged reply, since the retry would otherwise be cut off or held like
            // the first attempt. The refusals are checked before this.
            operations.reset();
            EXPECT_EQ(attempt(route.family, route.body, owner()), "");
            // The log still holds the first attempt, so a request that left gives 1 + 1 = 2 and
            // one that did not gives 0 + 1 = 1.
            EXPECT_EQ(service.count(route.path), c.left ? 2 : 1);
        }
    }

    // A path the transport's allow-list refuses never leaves either.
    SetUp();
    open();
    // This path lacks the /api prefix that the accepted ones have. It is refused with the same
    // sentence as any other unsent write, and the flag is released.
    ZeltoConnectedRegisterWrites::Post outside("/mobile/clip/payment", kSmall, owner(), 65s);
    outside.requiresSaleCurrency = true;
    EXPECT_EQ(outcome(ZeltoConnectedRegisterWrites::registerScopedPost(*account, outside)), kWriteNotSent);
    EXPECT_EQ(traffic(), 0);
    EXPECT_FALSE(account->state().posWriting);
}

TEST_F(RegisterWritesTest, LargestPayloadAndNoPayloadGoOutOnceAsTheyAre)
{
    open();
    // Exactly at the limit. The refusals table sends one byte more and gets no request out.
    const QByteArray largest = jsonOfSize(8'400'000);
    ZeltoConnectedRegisterWrites::Post post(kCharge, largest, owner(), 65s);
    post.requiresSaleCurrency = true;
    EXPECT_EQ(await(ZeltoConnectedRegisterWrites::registerScopedPost(*account, post)).status, 200);
    ASSERT_EQ(service.count(kCharge), 1);
    EXPECT_TRUE(service.requests(kCharge).at(0).body == largest);

    const QString cancel = "/api/mobile/pos/discount-approvals/apr-1/cancel";
    // No payload is not the same as an empty one. An empty byte array is refused before sending,
    // while std::nullopt goes out as a request with neither a body nor a Content-Type.
    EXPECT_EQ(await(ZeltoConnectedRegisterWrites::registerScopedPost(*account, {cancel, std::nullopt, owner(), 30s})).status, 200);
    ASSERT_EQ(service.count(cancel), 1);
    EXPECT_TRUE(service.requests(cancel).at(0).body.isEmpty());
    EXPECT_FALSE(service.requests(cancel).at(0).header("Content-Type"));
    EXPECT_FALSE(account->state().posWriting);
}

TEST_F(RegisterWritesTest, OneWriteAtATimeEachSentOnceWhateverEndsIt)
{
    struct Case {
        const char* name;
        FakeService::Reply reply;
        QString expected;
        int64_t status;
    };
    // An HTTP status comes back as an ordinary response, errors and the expired token included.
    // Just the two cases without an answer throw, and their status of 0 is not compared.
    const Case cases[] = {
        {"conflict", FakeService::Reply::text(409, R"({"code":"DUPLICATE"})"), "", 409},
        {"unprocessable", FakeService::Reply::text(422, R"({"code":"INVALID"})"), "", 422},
        {"server error", FakeService::Reply::empty(500), "", 500},
        {"expired token", FakeService::Reply::empty(401), "", 401},
        {"reply dropped", FakeService::Reply::drop(), "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.", 0},
        {"silence", FakeService::Reply::hold(), "No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open();
        // Remembered so that the 401 case can show that no token was renewed. Renewing one would
        // be the first step towards sending the write again.
        const int refreshes = fake.refreshes;
        // Only the first request waits: one sent again would be answered at
        // once, and counted.
        int seen = 0;
        // The handler holds a reference to seen, which lives for one turn of the loop. The plain
        // answer installed at the end of the turn replaces it in time.
        operations.answer("POST", kCharge, [&seen](const FakeService::Request&) {
            return ++seen == 1 ? FakeService::Reply::hold() : FakeService::Reply::text(200, "{}");
        });
        ZeltoConnectedRegisterWrites::Post post(kCharge, kSmall, owner(), 65s);
        post.requiresSaleCurrency = true;
        Started<ZeltoConnectedResponse> first(ZeltoConnectedRegisterWrites::registerScopedPost(*account, post));
        // The request has to be at the service before the flag and the other writes are checked,
        // otherwise the test could look before anything was in flight.
        ASSERT_TRUE(service.waitForRequests(kCharge, 1));
        EXPECT_TRUE(account->state().posWriting);
        expectEveryOtherWriteRefused();

        // Silence is ended by moving the clock one millisecond past the write's 65 seconds. The
        // other replies are handed to the request that is being held.
        if (c.reply.kind == FakeService::Reply::Kind::hold)
            transportClock.advance(65s + 1ms);
        else
            service.answerHeld(service.heldIndex(kCharge), c.reply);
        if (c.expected.isEmpty()) {
            const auto reply = first.result();
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.reply.body);
        } else {
            // The write must throw here. Returning a response counts as a failure, because nobody
            // knows whether the service carried it out.
            try {
                first.result();
                ADD_FAILURE() << "the write did not fail";
            } catch (const ZeltoConnectedError& error) {
                EXPECT_EQ(error.description(), c.expected);
            }
        }
        EXPECT_EQ(service.count(kCharge), 1) << "sent once, never again";
        EXPECT_EQ(fake.refreshes, refreshes) << "no token renewal";
        EXPECT_FALSE(account->state().posWriting);
        // The account takes the next write.
        operations.answer("POST", kCharge, FakeService::Reply::text(200, "{}"));
        // Would be refused if the first write had left the flag set.
        EXPECT_EQ(await(ZeltoConnectedRegisterWrites::registerScopedPost(*account, post)).status, 200);
    }
}

// Signs the user out in the shared store, as another instance of the
// program would: under the store's lock.
ZELTO_TEST_CHILD(signOutElsewhere)
{
    // The first argument is the session's path and the second the keyring's, as the parent passes
    // them.
    ZeltoConnectedSessionKeychain store(std::make_shared<FakeKeyring>(arguments.value(1)), arguments.value(0), "id");
    try {
        // Replaces the session it has just loaded with none. The exit code tells the parent how it
        // went: 0 when the store is empty afterwards, 1 when an error was thrown and 2 when a
        // session is still there.
        store.replace(store.load(), std::nullopt);
    } catch (...) {
        return 1;
    }
    return store.load() ? 2 : 0;
}

TEST_F(RegisterWritesTest, AfterAnotherInstanceSignedOutNoWriteLeaves)
{
    open();
    ASSERT_EQ(TestChild::run("signOutElsewhere", {folder.path() + "/Connected Session", folder.path() + "/keyring"}), 0);
    // The account in memory still counts as signed in, so the refusals below can come only from
    // looking at the shared store again before sending.
    ASSERT_TRUE(account->hasSavedSession()) << "this instance has not noticed yet";
    EXPECT_EQ(attempt(kRegisterScoped, kSmall, owner()), kWriteNotSent);
    EXPECT_EQ(attempt(kSaleSubmission, kSale, owner()), kWriteNotSent);
    EXPECT_EQ(attempt(kCashWrite, kSmall, owner()), kCashNotSent);
    EXPECT_EQ(attempt(kDeliveryAction, {}, owner()), kWriteNotSent);
    EXPECT_EQ(traffic(), 0);
    EXPECT_FALSE(account->state().posWriting);
}

}  // namespace
