/*
 * Runs a migration in a child process that dies by SIGKILL at a chosen step, then lets a new
 * coordinator in the parent carry it on from the same database. The parent first performs whatever
 * the chosen operation needs, hands the child its setup as positional arguments, and waits for it
 * to crash. The two processes have the database and the service in common, so the job the parent
 * finds afterwards was stored before the kill. It compares the stored phase and pending request
 * with the table, finishes the job and checks the service's counts.
 */
#include <csignal>

#include <unistd.h>

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/session/ChildAccount.h"
#include "migration/MigrationCoordinatorFixture.h"
#include "platform/ZeltoFiles.h"
#include "support/TestChild.h"

using namespace ConnectedTest;
using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;
using Action = ZeltoMacMigrationAction;
using Step = ZeltoMacMigrationCoordinator::Step;

// In a child: the coordinator over the database arguments[3], its clock at
// arguments[6] (ms since the epoch), receipts under key id arguments[4] and
// key arguments[5], runs operation arguments[7] and kills itself (SIGKILL)
// at step arguments[8] of action arguments[9] (chunk arguments[10], "-" for
// any).
ZELTO_TEST_CHILD(migrateUntilKilled)
{
    // Starts at the parent's time, so that parent and child do not disagree about the hour.
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(arguments.at(6).toLongLong(), QTimeZone::utc()));
    ChildAccount child(arguments);
    if (!child.account->scope())
        return 2;
    MemoryDevice device;
    ZeltoMacMigrationCoordinator coordinator(ZeltoDemoRepository(arguments.at(3), true), *child.account, device, clock);
    coordinator.setReceiptKey({arguments.at(4), arguments.at(5)});
    coordinator.reload();
    const int step = arguments.at(8).toInt();
    const QString action = arguments.at(9);
    const QString chunk = arguments.at(10);
    // SIGKILL cannot be caught, so no destructor or catch block runs after it and only what was
    // already written survives. The filters below must all pass first.
    coordinator.setStepObserver([&](const ZeltoMacMigrationCoordinator::StepEvent& event) {
        if (int(event.step) != step)
            return;
        // An empty action lets the step alone decide, as in the prepare cases; a named one passes
        // over events that carry no action.
        if (!action.isEmpty() && (!event.action || rawValue(*event.action) != action))
            return;
        if (chunk != QLatin1String("-") && event.chunk != chunk.toLongLong())
            return;
        ::kill(::getpid(), SIGKILL);
    });
    const QString operation = arguments.at(7);
    try {
        if (operation == QLatin1String("prepare"))
            ConnectedTest::await(coordinator.prepare());
        else if (operation == QLatin1String("upload"))
            ConnectedTest::await(coordinator.upload());
        else
            ConnectedTest::await(coordinator.confirmImport());
    } catch (const std::exception&) {
        return 1;
    }
    // Reached only if the chosen step never came. The parent demands a crash, so this exit fails
    // the case just as 1 and 2 do.
    return 0;
}

namespace {

class ZeltoMacMigrationKillTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        // Two processes use the saved session in turn; a refresh token that stays the same is not
        // spent by one of them for the other.
        fake.rotateRefreshToken = false;
        CoordinatorTest::SetUp();
    }
};

}  // namespace

// The program killed at each named step of a migration: a new coordinator
// finds the job as the step left it and finishes it, with one job at the
// service, one import and the business unchanged.
TEST_F(ZeltoMacMigrationKillTest, AKillAtEachStepIsFinishedByTheNextRun)
{
    struct Case {
        const char* name;
        const char* operation;
        Step step;
        const char* action;  // "" for the steps of preparing
        const char* chunk;   // "-" for any
        std::optional<Phase> phase;  // none: no job stored
        std::optional<Action> lastRequest;
    };
    // The request is stored before it is sent and cleared once its reply is accepted. So "create
    // saved" and "create sent" leave the same row, phase prepared with create pending, and the
    // next run cannot tell from it whether the service got the request. The child matches the text
    // "import" against rawValue, while the stored request is Action::apply.
    const Case cases[] = {
        {"backup written", "prepare", Step::backupWritten, "", "-", std::nullopt, std::nullopt},
        {"frozen", "prepare", Step::frozen, "", "-", Phase::prepared, std::nullopt},
        {"create saved", "upload", Step::savedBeforeSend, "create", "-", Phase::prepared, Action::create},
        {"create sent", "upload", Step::sent, "create", "-", Phase::prepared, Action::create},
        {"create accepted", "upload", Step::replyAccepted, "create", "-", Phase::uploading, std::nullopt},
        {"middle chunk saved", "upload", Step::savedBeforeSend, "upload", "1", Phase::uploading, Action::upload},
        {"middle chunk sent", "upload", Step::sent, "upload", "1", Phase::uploading, Action::upload},
        {"preflight saved", "upload", Step::savedBeforeSend, "preflight", "-", Phase::uploading, Action::preflight},
        {"import saved", "confirmImport", Step::savedBeforeSend, "import", "-", Phase::importing, Action::apply},
        {"import sent", "confirmImport", Step::sent, "import", "-", Phase::importing, Action::apply},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        freshDatabase();
        migration->setImportStep(700);
        const QString operation = QString::fromLatin1(t.operation);
        // Brings the job to where the operation starts: upload needs a prepared job, confirmImport
        // a prepared and uploaded one.
        if (operation != QLatin1String("prepare"))
            await(coordinator()->prepare());
        if (operation == QLatin1String("confirmImport"))
            await(coordinator()->upload());

        QProcess other;
        // The child reads these by index, from the folder at 0 to the chunk at 10; a value added
        // in between shifts the rest.
        TestChild::start(other, "migrateUntilKilled",
                         {folder.path(), service.origin().toString(),
                          QString::fromLatin1(service.certificate().certificate.toPem()), repository->url(),
                          migration->kid(), migration->publicKey(), QString::number(clock.now().toMSecsSinceEpoch()),
                          operation, QString::number(int(t.step)), QString::fromLatin1(t.action),
                          QString::fromLatin1(t.chunk)});
        // qWaitFor keeps the parent's event loop running while it waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 120000));
        ASSERT_EQ(other.exitStatus(), QProcess::CrashExit) << other.readAllStandardError().toStdString();

        auto next = coordinator();
        const std::optional<ZeltoMacMigrationJob>& left = next->state().job;
        EXPECT_EQ(left ? std::optional<Phase>(left->phase) : std::nullopt, t.phase);
        if (left) {
            EXPECT_EQ(left->lastRequest ? std::optional<Action>(left->lastRequest->action) : std::nullopt,
                      t.lastRequest);
        }
        if (!left) {
            // Only the copy was written: the business is as it was, writable.
            const QDir copies(QFileInfo(repository->url()).absolutePath() + "/Respaldos de migración");
            EXPECT_EQ(copies.entryList({"Zelto-Linux-*.json"}, QDir::Files).size(), 1);
            await(next->prepare());
        }
        finish(*next);
        EXPECT_EQ(next->state().job->phase, Phase::completed);
        EXPECT_EQ(migration->jobs().size(), 1u);
        EXPECT_EQ(migration->chunkResends(), 0);
        EXPECT_EQ(migration->imports(), (std::map<QString, int>{{next->state().job->snapshotHash, 1}}));
        EXPECT_EQ(documentBytes(), storedDocument);
    }
}
