#include "connected/cash/CashModelFixture.h"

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
// count and one close. `--runs N` and `--seed N` set the random run.

namespace {

const std::vector<ZeltoCashDenomination> kCount{{5'000, 2}, {500, 0}};  // 100 pesos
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
        describe([&] { ConnectedTest::await(model.close(arguments.at(5), kCounted, "", kCount, std::nullopt)); });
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
            operations.answer("GET", current, [this, &currentReads](const FakeService::Request&) {
                if (cash->applied["close"] > 0)
                    return FakeService::Reply::hold();
                ++currentReads;
                return cash->currentReply();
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
        operations.answer("GET", current, [this](const FakeService::Request&) { return cash->currentReply(); });
    }

    // What a cashier does afterwards on this computer: settle what is
    // pending from the audit, or give it up once it cannot have arrived,
    // then close again while the shift is open. Returns the attempts made.
    int recover(const QString& id)
    {
        for (int round = 0; round < 4; ++round) {
            refresh();
            if (const auto left = pending()) {
                ZeltoConnectedCashAudit audit;
                const QString failed = outcome([&]() -> QCoro::Task<> {
                    auto reading = model->reconciliationAudit();
                    audit = co_await reading;
                }());
                if (!failed.isEmpty())
                    return -1;
                if (!audit.events.empty()) {
                    if (!run(model->reconcile(std::nullopt, left->id)).isEmpty())
                        return -1;
                } else {
                    pass(ZeltoConnectedCashModel::kToleranceSeconds);
                    if (!run(model->releaseUnapplied(left->id)).isEmpty())
                        return -1;
                }
                continue;
            }
            if (state().kind != Kind::open)
                return round;
            run(model->close(id, kCounted, "", kCount, std::nullopt));
        }
        return -1;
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
        const int kind = int(draw() % 7);
        if (kind < 5) {
            killAt(Step(kind), id);
            model = makeModel();
        } else {
            const char* write = kind == 5 ? "denominations" : "close";
            cash->faults[write] = {faults[draw() % std::size(faults)], 500 + int(draw() % 3) * 2, "FALLA"};
            run(model->close(id, kCounted, "", kCount, std::nullopt));
        }
        const int attempts = recover(id);
        doubles += std::max(0, cash->applied["denominations"] - 1) + std::max(0, cash->applied["close"] - 1);
        lost += cash->applied["close"] == 0 ? 1 : 0;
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
