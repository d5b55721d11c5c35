#include <cinttypes>
#include <cstdio>
#include <random>

#include <QProcess>
#include <QTest>

#include "DirectoryTestFixture.h"
#include "connected/session/ChildAccount.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "support/TestChild.h"
#include "support/TestOption.h"

// Manual stock movements against the loopback service, one fault at a time.
// Each run ends with the movement confirmed, released by a refusal that
// proves it was never applied, or pending until "Consultar resultado" (a
// receipt, or `missing` and the same request resent) settles it; the service
// never applies one twice.

using Admin = ZeltoConnectedDirectoryAdministration;
using Input = ZeltoDirectoryStockInput;
using Reply = FakeService::Reply;
using Fault = FakeServiceWriteFault;

// Another process of the program: restores the session saved in
// arguments[0] against the service at arguments[1] (trusting the
// certificate arguments[2]) and sends the movement arguments[4] with its
// journal in arguments[3]. The parent kills it while the service holds it.
ZELTO_TEST_CHILD(sendStockMovement)
{
    ChildAccount child(arguments);
    ZeltoConnectedAccount& account = *child.account;
    if (!account.scope())
        return 2;
    const Admin admin{&account, *account.scope(), QStringLiteral("admin"), arguments.at(3)};
    const Input input = ZeltoConnectedJson::fromJson<Input>(parseJson(arguments.at(4).toUtf8()));
    const QString failure = describe([&] { ConnectedTest::await(admin.stockMovement(input, false)); });
    return failure.isEmpty() ? 0 : 1;
}

namespace {

const QString kPending =
    QStringLiteral("Hay un movimiento sin confirmar en esta sucursal. Consulta su resultado antes de registrar otro.");
const QString kUncertain =
    QStringLiteral("Quembino no confirmó el cambio. Actualiza y revisa los datos antes de volver a intentarlo.");
const QString kRules = QStringLiteral("Revisa la cantidad, el motivo y el costo del movimiento.");

Input exitOf(int64_t quantity)
{
    return Input::make("p-1", Input::Kind::exit, quantity, "Merma", std::nullopt);
}

class StockMovementTest : public DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        fake.rotateRefreshToken = false;
        directory->stock["p-1"] = 10;
    }

    // How the movement ended after whatever recovery it needed: the
    // pending record settled by a look-up, and by the identical resend when
    // the service never had it.
    QString settle(const Admin& a, const Input& input)
    {
        if (a.pendingMovement() != input)
            return QStringLiteral("nothing pending");
        const auto found = ConnectedTest::await(a.recoverMovement(input));
        if (!found) {
            ConnectedTest::await(a.stockMovement(input, true));
            return a.pendingMovement() ? QStringLiteral("still pending") : QStringLiteral("resent and confirmed");
        }
        return a.pendingMovement() ? QStringLiteral("still pending") : QStringLiteral("found and confirmed");
    }
};

TEST_F(StockMovementTest, InputRulesRefuseBeforeAnything)
{
    const Admin a = admin();
    struct Case {
        const char* name;
        Input input;
        bool accepted;
    };
    const auto entry = [](int64_t quantity, const QString& reason, std::optional<int64_t> cost) {
        return Input::make("p-1", Input::Kind::entry, quantity, reason, cost);
    };
    Input badId = entry(1, "abc", std::nullopt);
    badId.requestId = "not-a-uuid";
    Input upper = entry(1, "abc", std::nullopt);
    upper.requestId = upper.requestId.toUpper();
    const Case cases[] = {
        {"quantity 0", entry(0, "abc", std::nullopt), false},
        {"quantity 1", entry(1, "abc", std::nullopt), true},
        {"quantity 10^9", entry(1'000'000'000, "abc", std::nullopt), true},
        {"quantity 10^9 + 1", entry(1'000'000'001, "abc", std::nullopt), false},
        {"a reason of 2", entry(1, "ab", std::nullopt), false},
        {"a reason of 500", entry(1, QString(500, QLatin1Char('r')), std::nullopt), true},
        {"a reason of 501", entry(1, QString(501, QLatin1Char('r')), std::nullopt), false},
        {"a reason of spaces", entry(1, "   ", std::nullopt), true},
        {"an entry costing 0", entry(1, "abc", 0), true},
        {"an entry costing 10^9", entry(1, "abc", 1'000'000'000), true},
        {"an entry costing 10^9 + 1", entry(1, "abc", 1'000'000'001), false},
        {"an exit costing 0", Input::make("p-1", Input::Kind::exit, 1, "abc", 0), false},
        {"an exit without a cost", Input::make("p-1", Input::Kind::exit, 1, "abc", std::nullopt), true},
        {"a request id that is no UUID", badId, false},
        {"an upper-case UUID", upper, true},
        {"an article id of 129", Input::make(QString(129, QLatin1Char('p')), Input::Kind::exit, 1, "abc", std::nullopt), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe([&] { c.input.validate(); }), c.accepted ? QString() : kRules);
        if (!c.accepted) {
            EXPECT_EQ(outcome(a.stockMovement(c.input, false)), kRules);
            EXPECT_FALSE(a.pendingMovement());
        }
    }
    EXPECT_EQ(traffic(), 0);
}

// Each fault alone, from the first send to the end of its recovery.
TEST_F(StockMovementTest, EveryFaultEndsSettledAndAppliedOnce)
{
    const auto withBody = [](int status, const char* error, std::optional<const char*> code) {
        JsonValue body(JsonValue::Object{{"error", error}});
        if (code)
            body.set("code", *code);
        return Reply::json(status, body);
    };
    struct Case {
        const char* name;
        std::function<void(FakeServiceDirectory&)> arrange;
        QString shown;
        QString ending;
        int applied;
    };
    const QString insufficient = QStringLiteral("No hay existencias suficientes.");
    const Case cases[] = {
        {"no fault", [](auto&) {}, QString(), "nothing pending", 1},
        {"dropped before applying", [](auto& d) { d.failNextWrite(Fault::dropBefore); },
         ZeltoConnectedError::unavailable().description(), "resent and confirmed", 1},
        {"dropped after applying", [](auto& d) { d.failNextWrite(Fault::dropAfter); },
         ZeltoConnectedError::unavailable().description(), "found and confirmed", 1},
        {"409 STOCK_INSUFFICIENT", [&](auto& d) { d.answerNextWrite(withBody(409, "No hay existencias suficientes.", "STOCK_INSUFFICIENT")); },
         insufficient, "nothing pending", 0},
        {"409 without a code", [&](auto& d) { d.answerNextWrite(withBody(409, "No hay existencias suficientes.", std::nullopt)); },
         insufficient, "resent and confirmed", 1},
        {"422 STOCK_REJECTED", [&](auto& d) { d.answerNextWrite(withBody(422, "Rechazado.", "STOCK_REJECTED")); },
         "Rechazado.", "resent and confirmed", 1},
        {"500", [](auto& d) { d.failNextWrite(Fault::serverError); }, ZeltoConnectedError::status(500).description(),
         "resent and confirmed", 1},
        {"a malformed 2xx", [](auto& d) { d.failNextWrite(Fault::malformed); },
         ZeltoConnectedError::invalidResponse().description(), "found and confirmed", 1},
        {"a receipt of the wrong sign", [](auto& d) { d.alterNextReceipt = [](JsonValue& r) { r.set("delta", 5); }; },
         kUncertain, "found and confirmed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Admin a = admin();
        const Input input = exitOf(5);
        c.arrange(*directory);
        EXPECT_EQ(outcome(a.stockMovement(input, false)), c.shown);
        EXPECT_EQ(settle(a, input), c.ending);
        EXPECT_EQ(directory->appliedMovements.size(), qsizetype(c.applied));
        EXPECT_FALSE(a.pendingMovement());
    }
}

TEST_F(StockMovementTest, AHeldReplyTimesOutOnTheClockAndIsFound)
{
    const Admin a = admin();
    const Input input = exitOf(2);
    directory->failNextWrite(Fault::hold);
    EXPECT_NE(describe([&] { answered(a.stockMovement(input, false)); }), QString());
    EXPECT_EQ(a.pendingMovement(), input);
    EXPECT_EQ(settle(a, input), "found and confirmed");
    EXPECT_EQ(directory->stock["p-1"], 8);
}

TEST_F(StockMovementTest, ARecordedMovementKeepsOthersOut)
{
    const Admin a = admin();
    const Input first = exitOf(1);
    directory->failNextWrite(Fault::dropBefore);
    outcome(a.stockMovement(first, false));
    const QString journal = Admin::movementJournal(owner(), folder.path() + "/movimientos");
    const auto stored = ZeltoFiles::read(journal, 16384);
    ASSERT_TRUE(stored);
    const int sent = traffic();

    EXPECT_EQ(outcome(a.stockMovement(exitOf(1), false)), kPending);
    Input changed = first;
    changed.quantity = 2;
    EXPECT_EQ(outcome(a.stockMovement(changed, true)), kPending);
    EXPECT_EQ(outcome(a.recoverMovement(changed)), kPending);
    EXPECT_EQ(traffic(), sent) << "nothing was sent";
    EXPECT_EQ(ZeltoFiles::read(journal, 16384), stored) << "the record is untouched";

    // Another holder of the lock (a second window, another copy of the program).
    {
        auto lock = ZeltoLockFile::tryAcquire(journal + ".lock");
        ASSERT_TRUE(lock);
        EXPECT_EQ(outcome(a.stockMovement(first, true)), kPending);
        EXPECT_EQ(traffic(), sent);
    }
    // The identical resend carries the same request id.
    ConnectedTest::await(a.stockMovement(first, true));
    EXPECT_EQ(service.requests("/api/mobile/pos/stock/movements").last().json().find("requestId")->toQString(),
              first.requestId);
    EXPECT_FALSE(a.pendingMovement());
    EXPECT_EQ(directory->appliedMovements.size(), 1);
}

TEST_F(StockMovementTest, TheJournalIsPerUserNotPerRegister)
{
    const QString folderPath = folder.path() + "/movimientos";
    const QString here = Admin::movementJournal(owner("reg-1"), folderPath);
    EXPECT_EQ(Admin::movementJournal(owner("reg-2"), folderPath), here);
    ZeltoConnectedOwner other = owner("reg-1");
    other.destination.userId = "user-2";
    EXPECT_NE(Admin::movementJournal(other, folderPath), here);
    EXPECT_EQ(QFileInfo(here).absolutePath(), folderPath);
    EXPECT_EQ(QFileInfo(here).fileName().size(), 64 + 5);

    const Admin a = admin();
    const Input input = exitOf(1);
    directory->failNextWrite(Fault::dropBefore);
    outcome(a.stockMovement(input, false));
    EXPECT_EQ(QFileInfo(here).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(QFileInfo::exists(here + ".lock"));

    // The same user on the branch's other register sees it and is held back.
    ConnectedTest::await(account->selectRegister("reg-2"));
    ASSERT_EQ(account->scope()->registerID, QString("reg-2"));
    const Admin second{account.get(), *account->scope(), "admin", folderPath};
    EXPECT_EQ(second.pendingMovement(), input);
    EXPECT_EQ(outcome(second.stockMovement(exitOf(2), false)), kPending);
    // Another user of this computer does not.
    ConnectedTest::await(account->signOut());
    openAs("user-2");
    ASSERT_EQ(account->state().context->user.id, QString("user-2"));
    const Admin other2{account.get(), *account->scope(), "admin", folderPath};
    EXPECT_FALSE(other2.pendingMovement());
}

// The process that recorded the movement dies while the service holds it;
// the next one finds the record and settles it without a second movement.
TEST_F(StockMovementTest, AKilledProcessLeavesARecordTheNextOneSettles)
{
    const Admin a = admin();
    const Input input = exitOf(3);
    directory->answerNextWrite(Reply::hold());
    const int held = service.heldCount();
    QProcess other;
    TestChild::start(other, "sendStockMovement",
                     {folder.path(), service.origin().toString(),
                      QString::fromLatin1(service.certificate().certificate.toPem()), folder.path() + "/movimientos",
                      QString::fromUtf8(toJsonBytes(input))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held || other.state() == QProcess::NotRunning; }, 60000));
    ASSERT_GT(service.heldCount(), held) << other.readAllStandardError().toStdString();
    other.kill();
    ASSERT_TRUE(other.waitForFinished(30000));

    EXPECT_EQ(a.pendingMovement(), input);
    EXPECT_EQ(outcome(a.stockMovement(exitOf(1), false)), kPending);
    EXPECT_EQ(settle(a, input), "resent and confirmed");
    EXPECT_EQ(directory->appliedMovements, QStringList{"p-1 out 3 Merma"});
    EXPECT_EQ(directory->stock["p-1"], 7);
}

TEST_F(StockMovementTest, TheServiceRefusesAReusedIdWithAnotherBody)
{
    const Admin a = admin();
    const Input input = exitOf(1);
    ConnectedTest::await(a.stockMovement(input, false));
    Input reused = input;
    reused.reason = "Otra cosa";
    EXPECT_EQ(outcome(a.stockMovement(reused, false)), QStringLiteral("La solicitud ya se usó con otros datos."));
    EXPECT_EQ(a.pendingMovement(), reused) << "a refusal without a settling code keeps the record";
    EXPECT_EQ(directory->appliedMovements.size(), 1);
}

}  // namespace

// The fault run: random movements, each meeting one fault drawn from a new
// seed for one to three of its sendings, then settled as a person at the
// register would ("Consultar resultado", and the identical resend when the
// service never had it). What the service applied, keyed by each movement's
// content, is the judge. Left out of the regular run, whose table above
// meets each fault once:
//   build/tests/zelto_connected_directory_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*StockMovementStress*' [--seed N] [--runs N]
namespace {

enum class StressFault { none, dropBefore, dropAfter, insufficient, conflictWithoutCode, rejected, serverError, malformed,
                         wrongSign, silent, heldAppliedLate };

constexpr StressFault kStressFaults[] = {
    StressFault::none,       StressFault::dropBefore,  StressFault::dropAfter, StressFault::insufficient,
    StressFault::conflictWithoutCode, StressFault::rejected, StressFault::serverError, StressFault::malformed,
    StressFault::wrongSign,  StressFault::silent,     StressFault::heldAppliedLate};

void arrange(FakeServiceDirectory& directory, StressFault fault)
{
    const auto refusal = [](int status, std::optional<const char*> code) {
        JsonValue body(JsonValue::Object{{"error", "No se aplicó el movimiento."}});
        if (code)
            body.set("code", *code);
        return Reply::json(status, body);
    };
    switch (fault) {
    case StressFault::none:
        break;
    case StressFault::dropBefore:
        directory.failNextWrite(Fault::dropBefore);
        break;
    case StressFault::dropAfter:
        directory.failNextWrite(Fault::dropAfter);
        break;
    case StressFault::insufficient:
        directory.answerNextWrite(refusal(409, "STOCK_INSUFFICIENT"));
        break;
    case StressFault::conflictWithoutCode:
        directory.answerNextWrite(refusal(409, std::nullopt));
        break;
    case StressFault::rejected:
        directory.answerNextWrite(refusal(422, "STOCK_REJECTED"));
        break;
    case StressFault::serverError:
        directory.failNextWrite(Fault::serverError);
        break;
    case StressFault::malformed:
        directory.failNextWrite(Fault::malformed);
        break;
    case StressFault::wrongSign:
        directory.alterNextReceipt = [](JsonValue& receipt) {
            receipt.set("delta", -*receipt.find("delta")->exactInteger());
        };
        break;
    case StressFault::silent:
        directory.failNextWrite(Fault::hold);
        break;
    case StressFault::heldAppliedLate:
        // Held before it applies; the run takes it in later.
        directory.answerNextWrite(Reply::hold());
        break;
    }
}

// The run's figures.
struct StressFigures {
    int doubles = 0;
    int confirmed = 0;
    int released = 0;
    int offered = 0;
    int laterSettled = 0;
    int lost = 0;
};

class StockMovementStressTest : public StockMovementTest {
protected:
    // `runs` movements drawn from `seed`, each meeting `only` when given
    // instead of the fault drawn.
    StressFigures stress(uint64_t seed, int runs, std::optional<StressFault> only = std::nullopt)
    {
        std::mt19937_64 random(seed);
        const Admin a = admin();
        directory->stock["p-1"] = 1'000'000'000;
        // The presses of "Consultar resultado" while the fault may still last.
        constexpr int kSteps = 4;
        StressFigures figures;
        for (int run = 1; run <= runs; ++run) {
            StressFault fault = kStressFaults[random() % std::size(kStressFaults)];
            if (only)
                fault = *only;
            int lasting = 1 + int(random() % 3);
            if (fault == StressFault::heldAppliedLate)
                lasting = 1;
            const auto kind = random() % 2 ? Input::Kind::entry : Input::Kind::exit;
            const Input input = Input::make("p-1", kind, 1 + int64_t(random() % 5), QStringLiteral("Ajuste %1").arg(run),
                                            std::nullopt);
            const QString content = QStringLiteral("p-1 %1 %2 %3").arg(Input::rawValue(kind), QString::number(input.quantity),
                                                                        input.reason);
            const auto send = [&](bool retry) {
                if (lasting-- > 0)
                    arrange(*directory, fault);
                describe([&] { answered(a.stockMovement(input, retry)); });
                directory->clearOneShots();
            };
            send(false);
            for (int step = 0; step < kSteps && a.pendingMovement() == input; ++step) {
                std::optional<ZeltoDirectoryStockReceipt> found;
                const QString failure = describe([&] { found = ConnectedTest::await(a.recoverMovement(input)); });
                if (failure.isEmpty() && !found)
                    send(true);
            }
            if (a.pendingMovement() == input) {
                ++figures.offered;
                // The person comes back once the fault is over.
                lasting = 0;
                for (int step = 0; step < kSteps && a.pendingMovement() == input; ++step) {
                    std::optional<ZeltoDirectoryStockReceipt> found;
                    describe([&] { found = ConnectedTest::await(a.recoverMovement(input)); });
                    if (!found && a.pendingMovement() == input)
                        send(true);
                }
                if (!a.pendingMovement())
                    ++figures.laterSettled;
            }
            // The service takes the first sending in only now, after the
            // look-up found nothing and the person sent it again: its
            // request id makes it the same movement.
            if (fault == StressFault::heldAppliedLate) {
                const int held = service.heldIndex(QStringLiteral("/api/mobile/pos/stock/movements"));
                EXPECT_GE(held, 0);
                if (held >= 0)
                    service.routeHeld(held);
            }
            const int applied = int(directory->appliedMovements.count(content));
            if (applied > 1)
                ++figures.doubles;
            if (a.pendingMovement())
                ++figures.lost;
            else if (applied == 1)
                ++figures.confirmed;
            else if (fault == StressFault::insufficient || fault == StressFault::rejected)
                ++figures.released;
            else
                ++figures.lost;
        }
        return figures;
    }
};

TEST_F(StockMovementStressTest, DISABLED_RandomMovementsUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    const StressFigures figures = stress(seed, runs);
    std::printf("%" PRIu64 " seed, %d runs: %d confirmed, %d released by the service's refusal, %d offered for recovery "
                "(%d settled by it later), %d lost\n",
                seed, runs, figures.confirmed, figures.released, figures.offered, figures.laterSettled, figures.lost);
    std::printf("%d double stock movements, %s\n", figures.doubles,
                figures.doubles == 0 && figures.lost == 0 ? "every movement resolved or offered for recovery"
                                                          : "SOME MOVEMENT WAS APPLIED TWICE OR LOST");
    EXPECT_EQ(figures.doubles, 0);
    EXPECT_EQ(figures.lost, 0);
}

// The run itself, shown able to fail: a resend under a new request id, once
// the first sending is taken in late, is reported as a double.
TEST_F(StockMovementStressTest, DISABLED_ResendsUnderNewRequestIdsAreReportedAsDoubles)
{
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("requestId"));
    EXPECT_GT(stress(1, 1, StressFault::heldAppliedLate).doubles, 0);
}

}  // namespace

namespace {

// A record the service never had, once no sending of it can still arrive,
// is given up with its reason kept; one the service had is settled instead.
TEST_F(StockMovementTest, ARecordTheServiceNeverHadIsReleasedWithItsReason)
{
    const Admin a = admin();
    FakeClock clock(QDateTime::currentDateTimeUtc());
    const Input lost = exitOf(1);
    directory->failNextWrite(Fault::dropBefore);
    outcome(a.stockMovement(lost, false));
    ASSERT_EQ(a.pendingMovement(), lost);

    EXPECT_EQ(outcome(a.releaseMovement(lost, "Se cayó la red", clock)),
              QStringLiteral("La solicitud todavía podría llegar a Quembino. Consulta su resultado en unos minutos."));
    clock.advance(Admin::kReleaseAfter + std::chrono::seconds(1));
    EXPECT_EQ(outcome(a.releaseMovement(lost, "  ", clock)),
              QStringLiteral("Escribe por qué liberas el movimiento (hasta 500 caracteres)."));
    EXPECT_EQ(outcome(a.releaseMovement(exitOf(1), "Se cayó la red", clock)), kPending);
    EXPECT_EQ(a.pendingMovement(), lost);

    EXPECT_EQ(rendered(a.releaseMovement(lost, "Se cayó la red", clock),
                       [](const std::optional<ZeltoDirectoryStockReceipt>& r) { return r ? "settled" : "released"; }),
              "released");
    EXPECT_FALSE(a.pendingMovement());
    const QString journal = Admin::movementJournal(owner(), folder.path() + "/movimientos");
    const JsonValue released = parseJson(*ZeltoFiles::read(journal.chopped(5) + ".liberados.json", 1 << 20));
    ASSERT_EQ(released.array().size(), 1u);
    EXPECT_EQ(released.array()[0].find("reason")->toQString(), "Se cayó la red");
    EXPECT_EQ(released.array()[0].find("movement")->find("requestId")->toQString(), lost.requestId);
    EXPECT_TRUE(directory->appliedMovements.isEmpty());

    // Applied though its answer was lost: the look-up settles it.
    const Input applied = exitOf(2);
    directory->failNextWrite(Fault::dropAfter);
    outcome(a.stockMovement(applied, false));
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(3600));
    EXPECT_EQ(rendered(a.releaseMovement(applied, "Se cayó la red", clock),
                       [](const std::optional<ZeltoDirectoryStockReceipt>& r) { return r ? "settled" : "released"; }),
              "settled");
    EXPECT_EQ(directory->appliedMovements.size(), 1);
}

// An operator the allow-list refuses records nothing that would block.
TEST_F(StockMovementTest, ARefusedOperatorRecordsNothing)
{
    const Admin a = admin("cajero");
    EXPECT_EQ(outcome(a.stockMovement(exitOf(1), false)), ZeltoConnectedError::status(403).description());
    EXPECT_FALSE(QFileInfo::exists(Admin::movementJournal(owner(), folder.path() + "/movimientos")));
    EXPECT_EQ(traffic(), 0);
}

}  // namespace
