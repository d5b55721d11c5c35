/*
 * Drives many migrations through randomly chosen service faults and checks that each ends without
 * a second import or a changed business. The choices come from one generator seeded once, so a
 * seed and a run count settle the sequence of draws. Each run arms its faults before preparing,
 * then repeats the step that the stored phase calls for, with a new coordinator per attempt, so
 * one attempt hands on to the next only through the database and the service. Counters gathered
 * over the runs feed one printed summary and the closing expectations.
 */
#include <random>

#include <gtest/gtest.h>

#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/MigrationCoordinatorFixture.h"
#include "platform/ZeltoFiles.h"
#include "support/TestOption.h"
#include "support/WaitFor.h"

using namespace ConnectedTest;
using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;
using Fault = FakeServiceMigrationJobs::Fault;
using Kind = FakeServiceMigrationJobs::FaultKind;

namespace {

class ZeltoMacMigrationStressTest : public CoordinatorTest {};

}  // namespace

// Migrations meeting random faults, each then driven as a person would: the
// step again (a new coordinator each time, as after a restart), "Consultar
// estado" when a step keeps failing, and, for a third of them, "Cancelar
// preparación". Counts what the service imported, by business.
//
//   build/tests/zelto_migration_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*MigrationStress*' [--seed N] [--runs N]
TEST_F(ZeltoMacMigrationStressTest, DISABLED_MigrationStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::mt19937_64 random(seed);
    const Kind kinds[] = {Kind::dropBefore,      Kind::dropAfter,     Kind::refuse,
                          Kind::malformed,       Kind::otherHash,     Kind::otherChunkCount,
                          Kind::repeatedIndex,   Kind::badReceiptSignature, Kind::wrongReceiptStatus};
    const char* actions[] = {"create", "upload", "preflight", "import", "status", "cancel"};
    const int statuses[] = {409, 422, 429, 500, 503};
    int doubleImports = 0;
    int changed = 0;
    int unfinished = 0;
    int completed = 0;
    int cancelled = 0;
    for (int run = 0; run < runs; ++run) {
        freshDatabase();
        migration->setImportStep(int64_t(300 + random() % 1500));
        const bool cancelling = random() % 3 == 0;
        const int faults = 1 + int(random() % 4);
        for (int i = 0; i < faults; ++i) {
            const QString action = QString::fromLatin1(actions[random() % std::size(actions)]);
            // Only an upload fault is tied to a chunk, 0 to 3; the others go without one.
            const std::optional<int64_t> chunk =
                action == QLatin1String("upload") ? std::optional<int64_t>(int64_t(random() % 4)) : std::nullopt;
            // Braced lists are evaluated left to right, so the kind is drawn before the status
            // whatever the compiler. A status is drawn for each kind of fault, which keeps the
            // number of draws the same.
            migration->failNext(action, Fault{kinds[random() % std::size(kinds)], statuses[random() % std::size(statuses)]},
                                chunk);
        }
        try {
            await(coordinator()->prepare());
        } catch (const std::exception& error) {
            // A preparation that throws fails the test by itself, and the run is left out of the
            // counts.
            ADD_FAILURE() << "run " << run << ": " << error.what();
            continue;
        }
        const QString backupPath = stored().backupPath;
        // Taken before the loop moves the clock, since the encoding is given the clock too and
        // must match the copy written while preparing.
        const QByteArray expectedCopy = ZeltoFreeBackup::encode(business(), clock);
        bool ended = false;
        for (int attempt = 0; attempt < 40 && !ended; ++attempt) {
            auto c = coordinator();
            const Phase phase = c->state().job->phase;
            if (phase == Phase::completed || phase == Phase::cancelled) {
                ended = true;
                break;
            }
            // Attempts 6, 13, 20, 27 and 34 move the clock on by four minutes first.
            if (attempt % 7 == 6)
                clock.advance(std::chrono::seconds(240));
            try {
                // A cancelling run asks for cancellation in each unfinished phase but importing,
                // which it carries on like the other runs.
                if (cancelling && phase != Phase::importing)
                    await(c->cancel());
                else if (phase == Phase::ready || phase == Phase::importing)
                    await(c->confirmImport());
                else
                    await(c->upload());
            } catch (const std::exception&) {
                // After a failure on attempt 2, 5, 8 and so on, asks for the status, provided the
                // job holds a remote state. A failure here is dropped, for the next attempt starts
                // from the stored phase again.
                if (attempt % 3 == 2 && c->state().job && c->state().job->remote) {
                    try {
                        await(coordinator()->status());
                    } catch (const std::exception&) {
                    }
                }
            }
        }
        // Read again from the database because the last attempt may have ended the job after the
        // loop's own check.
        const ZeltoMacMigrationJob end = stored();
        if (end.phase == Phase::completed)
            ++completed;
        else if (end.phase == Phase::cancelled)
            ++cancelled;
        else
            ++unfinished;
        for (const auto& [hash, count] : migration->imports())
            if (count > 1)
                ++doubleImports;
        // A completion holds only with the service's own completed import.
        if (end.phase == Phase::completed && migration->imports().count(end.snapshotHash) == 0)
            ++doubleImports;
        const bool sameDocument = documentBytes() == storedDocument;
        const std::optional<QByteArray> copy = ZeltoFiles::read(backupPath, 1 << 30);
        // Adds at most one per run, whichever of the three fails.
        if (!sameDocument || !copy || *copy != expectedCopy)
            ++changed;
    }
    const QString summary =
        QStringLiteral("%1 seed, %2 runs: %3 double imports, %4 changed or lost local businesses; every migration ends "
                       "completed, cancelled, or gets there by a clean repeat of upload, confirmImport or cancel "
                       "(%5 completed, %6 cancelled, %7 unfinished)")
            .arg(QString::number(seed), QString::number(runs), QString::number(doubleImports), QString::number(changed),
                 QString::number(completed), QString::number(cancelled), QString::number(unfinished));
    std::printf("%s\n", summary.toUtf8().constData());
    EXPECT_EQ(doubleImports, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(unfinished, 0);
}
