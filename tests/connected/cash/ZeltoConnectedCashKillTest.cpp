#include "connected/cash/CashModelFixture.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

#include <QProcess>
#include <QTest>

#include "connected/session/ChildAccount.h"
#include "support/TestChild.h"

// A close with a count by denomination made by another process of the
// program, killed (SIGKILL) at a named step of its two writes: a new model
// on the same files settles what was left, and the service ends with one
// count and one close. The random run records a deposit before each close,
// which meets faults of its own, is pressed again while unresolved and is
// recorded again once given up; the service counts it by its reference.
// `--runs N` and `--seed N` set the random run.

namespace {

const std::vector<ZeltoCashDenomination> kCountByDenomination{{5'000, 2}, {500, 0}};  // 100 pesos
constexpr int64_t kCounted = 10'000;
constexpr int kDefaultRuns = 3;

std::optional<QString> option(const QString& name)
{
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == name && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(name + u'='))
            return arguments[i].mid(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

// The other process: restores the session saved in arguments[0] against the
// service at arguments[1] (trusting the certificate arguments[2]), opens a
// cash model on the journal arguments[3] with its clock at arguments[4]
// (ms since the epoch) and closes shift arguments[5] with the count.
ZELTO_TEST_CHILD(closeWithCount)
{
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(arguments.at(4).toLongLong(), QTimeZone::utc()));
    ChildAccount child(arguments);
    ZeltoConnectedAccount& account = *child.account;
    if (!account.scope())
        return 2;
    ZeltoConnectedAccountTransport transport(account);
    const QString file = arguments.at(3);
    ZeltoConnectedCashModel model(transport, *account.scope(), [&] { return ZeltoConnectedCashJournal(file, clock); }, clock);
    ConnectedTest::await(model.refresh());
    const QString failure =
        describe([&] { ConnectedTest::await(model.close(arguments.at(5), kCounted, "", kCountByDenomination, std::nullopt)); });
    return failure.isEmpty() ? 0 : 1;
}

namespace {

// Where the other process is killed.
enum class Step {
    countClaimed,           // the count sent, not yet applied
    countAppliedUnread,     // the count applied, its reply not read
    countConfirmed,         // the count settled, the close sent and not applied
    closeAppliedUnread,     // the close applied, its reply not read
    closeConfirmed,         // the close settled, its reload under way
};

const char* name(Step step)
{
    switch (step) {
    case Step::countClaimed:
        return "count claimed";
    case Step::countAppliedUnread:
        return "count applied, reply unread";
    case Step::countConfirmed:
        return "count confirmed";
    case Step::closeAppliedUnread:
        return "close applied, reply unread";
    case Step::closeConfirmed:
        return "close confirmed";
    }
    return "";
}

class CashKillTest : public CashModelTest {
protected:
    void SetUp() override
    {
        CashModelTest::SetUp();
        fake.rotateRefreshToken = false;
    }

    // Runs the other process until `step`, then kills it.
    void killAt(Step step, const QString& id)
    {
        using Fault = FakeServiceCash::Fault;
        const QString current = QStringLiteral("/api/mobile/pos/sessions/current");
        int currentReads = 0;
        switch (step) {
        case Step::countClaimed:
            cash->faults["denominations"] = {Fault::held, 0, {}};
            cash->holdWithoutApplying = true;
            break;
        case Step::countAppliedUnread:
            cash->faults["denominations"] = {Fault::held, 0, {}};
            break;
        case Step::countConfirmed:
            cash->faults["close"] = {Fault::held, 0, {}};
            cash->holdWithoutApplying = true;
            break;
        case Step::closeAppliedUnread:
            cash->faults["close"] = {Fault::held, 0, {}};
            break;
        case Step::closeConfirmed:
            // The reload after the close starts with the current shift.
            operations.answer("GET", current, [this, &currentReads](const FakeService::Request& request) {
                if (cash->applied["close"] > 0)
                    return FakeService::Reply::hold();
                ++currentReads;
                return cash->currentReply(request);
            });
            break;
        }
        const int held = service.heldCount();
        QProcess other;
        TestChild::start(other, "closeWithCount",
                         {folder.path(), service.origin().toString(),
                          QString::fromLatin1(service.certificate().certificate.toPem()),
                          folder.path() + "/Conectado/" + journalFile, QString::number(clock.now().toMSecsSinceEpoch()), id});
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held || other.state() == QProcess::NotRunning; },
                                    60000));
        ASSERT_GT(service.heldCount(), held) << other.readAllStandardError().toStdString();
        other.kill();
        ASSERT_TRUE(other.waitForFinished(30000));
        cash->holdWithoutApplying = false;
        cash->faults.clear();
        operations.answer("GET", current, [this](const FakeService::Request& request) { return cash->currentReply(request); });
    }

    // How the cashier settled a write left pending.
    enum class Settled { nothing, fromAudit, givenUp, failed };

    // Settles the register's pending write as a cashier does: from the
    // audit when it shows the write, else given up once it cannot have
    // arrived.
    Settled settle()
    {
        const auto left = pending();
        if (!left)
            return Settled::nothing;
        ZeltoConnectedCashAudit audit;
        const QString failed = outcome([&]() -> QCoro::Task<> {
            auto reading = model->reconciliationAudit();
            audit = co_await reading;
        }());
        if (!failed.isEmpty())
            return Settled::failed;
        if (!audit.events.empty())
            return run(model->reconcile(std::nullopt, left->id)).isEmpty() ? Settled::fromAudit : Settled::failed;
        pass(ZeltoConnectedCashModel::kToleranceSeconds);
        return run(model->releaseUnapplied(left->id)).isEmpty() ? Settled::givenUp : Settled::failed;
    }

    // What a cashier does afterwards on this computer: settle what is
    // pending, then close again while the shift is open. Returns the
    // attempts made.
    int recover(const QString& id)
    {
        for (int round = 0; round < 4; ++round) {
            refresh();
            if (pending()) {
                if (settle() == Settled::failed)
                    return -1;
                continue;
            }
            if (state().kind != Kind::open)
                return round;
            run(model->close(id, kCounted, "", kCountByDenomination, std::nullopt));
        }
        return -1;
    }

    // The cashier records `movement`, which may meet `fault`. Left
    // unresolved, it is pressed again at once (nothing more may leave),
    // then settled; given up, it is recorded again. With `journalForgets`
    // the pending write is dropped from the journal before the second
    // press, as on a register that did not look at its journal.
    void recordMovement(const QString& id, const Movement& movement, std::optional<FakeServiceCash::Script> fault,
                        bool journalForgets = false)
    {
        if (fault)
            cash->faults["movements"] = *fault;
        run(model->recordMovement(id, movement));
        cash->faults.erase("movements");
        if (!pending())
            return;
        if (journalForgets)
            journal().release(*pending());
        run(model->recordMovement(id, movement));
        for (int round = 0; round < 4 && pending(); ++round)
            if (settle() == Settled::givenUp)
                run(model->recordMovement(id, movement));
    }
    // How many times the service applied the movement of `reference`.
    int movementsOf(const QString& id, const QString& reference)
    {
        const auto& made = cash->session(id)->movements;
        return int(std::count_if(made.begin(), made.end(),
                                 [&](const FakeServiceCash::Movement& m) { return m.reference == reference; }));
    }
};

TEST_F(CashKillTest, ACloseKilledAtEachStepIsRecoveredOnce)
{
    for (Step step : {Step::countClaimed, Step::countAppliedUnread, Step::countConfirmed, Step::closeAppliedUnread,
                      Step::closeConfirmed}) {
        SCOPED_TRACE(name(step));
        journalFile = QStringLiteral("turnos-%1.sqlite3").arg(int(step));
        cash->sessions.clear();
        cash->applied.clear();
        const QString id = cash->openShift(10'000);
        refresh();
        killAt(step, id);
        model = makeModel();
        EXPECT_GE(recover(id), 0);
        EXPECT_EQ(cash->applied["denominations"], 1);
        EXPECT_EQ(cash->applied["close"], 1);
        EXPECT_FALSE(pending());
        EXPECT_EQ(cash->session(id)->status, "closed");
    }
}

// The run's movement, shown able to fail: on a register whose journal
// forgot the unanswered deposit, the second press applies it again, and
// the count by reference says so.
TEST_F(CashKillTest, ADepositPressedAgainPastAForgettingJournalIsCountedTwice)
{
    const QString id = cash->openShift(10'000);
    refresh();
    const FakeServiceCash::Script lost{FakeServiceCash::Fault::applyThenDrop, 0, {}};
    recordMovement(id, {Movement::Kind::deposit, 300, "", "R-1"}, lost, true);
    EXPECT_EQ(movementsOf(id, "R-1"), 2);
}

// Random kills and faults over many closes; the service's own record judges.
TEST_F(CashKillTest, RandomRunsUnderKillsAndFaults)
{
    using Fault = FakeServiceCash::Fault;
    uint64_t seed = 0;
    if (const auto given = option(QStringLiteral("--seed"))) {
        seed = given->toULongLong();
    } else {
        std::random_device device;
        seed = (uint64_t(device()) << 32) | device();
    }
    int runs = kDefaultRuns;
    if (const auto given = option(QStringLiteral("--runs")))
        runs = std::max(1, given->toInt());
    std::mt19937_64 draw(seed);
    int doubles = 0;
    int lost = 0;
    int unresolved = 0;
    const Fault faults[] = {Fault::dropBeforeApplying, Fault::applyThenDrop, Fault::statusWithBody, Fault::statusWithoutBody,
                            Fault::malformed, Fault::mismatching};
    for (int index = 0; index < runs; ++index) {
        journalFile = QStringLiteral("turnos-run-%1.sqlite3").arg(index);
        cash->sessions.clear();
        cash->applied.clear();
        const QString id = cash->openShift(10'000);
        refresh();
        // A deposit of its own before the close, small enough to need no
        // note, meeting a fault two times in three.
        const QString reference = QStringLiteral("R-%1").arg(index);
        std::optional<FakeServiceCash::Script> movementFault;
        if (draw() % 3 != 0)
            movementFault = FakeServiceCash::Script{faults[draw() % std::size(faults)], 500, "FALLA"};
        recordMovement(id, {Movement::Kind::deposit, 1 + int64_t(draw() % 400), "", reference}, movementFault);
        const int kind = int(draw() % 7);
        if (kind < 5) {
            killAt(Step(kind), id);
            model = makeModel();
        } else {
            const char* write = kind == 5 ? "denominations" : "close";
            cash->faults[write] = {faults[draw() % std::size(faults)], 500 + int(draw() % 3) * 2, "FALLA"};
            run(model->close(id, kCounted, "", kCountByDenomination, std::nullopt));
        }
        const int attempts = recover(id);
        const int movements = movementsOf(id, reference);
        doubles += std::max(0, cash->applied["denominations"] - 1) + std::max(0, cash->applied["close"] - 1)
            + std::max(0, movements - 1);
        lost += (cash->applied["close"] == 0 ? 1 : 0) + (movements == 0 ? 1 : 0);
        unresolved += attempts < 0 || pending() ? 1 : 0;
    }
    std::printf("Seed %" PRIu64 ", %d runs: %d double cash movements, %d lost, %s\n", seed, runs, doubles, lost,
                unresolved == 0 ? "every write resolved or offered for recovery"
                                : qPrintable(QStringLiteral("%1 writes left unresolved").arg(unresolved)));
    std::fflush(stdout);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(unresolved, 0);
}

}  // namespace
