// One upload of a migration whose archive takes the full 100 chunks (the
// large business of tests/support/LargeBusiness.h made free local, its
// first sales up to 25 MiB), from the create to the preflight, through the
// real coordinator, the free local database and the account against the
// loopback migration service over TLS. Each run prepares a fresh database
// and service job untimed, then times `upload`, and reports the shares of
// signing and saving before each send, of sending, and of checking and
// saving each reply (counters, seconds), plus the one SHA-256 of the
// archive.
//
// Baseline, in the same run: the 202 rows that run saved, written again as
// bare compare-and-set UPDATEs of the migration row, and its 102 envelopes
// posted again through the account. `BM_WholeJobUpdate` times the save a
// job holding its archive inline would need: an UPDATE of the job's full
// encoding (about 35 MB), each.
//
//   build/bench/ZeltoMacMigrationUploadBench --benchmark_repetitions=3
// (needs port 443 on loopback, as the connected tests do).

#include <chrono>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "SignedInAccount.h"
#include "connected/gateway/ZeltoConnectedMigrationRequests.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "domain/ZeltoError.h"
#include "migration/ZeltoMacMigrationCoordinator.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/wire/MigrationTestJob.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoSqlite.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceMigrationJobs.h"
#include "support/LargeBusiness.h"

namespace {

using Clock = std::chrono::steady_clock;
using Step = ZeltoMacMigrationCoordinator::Step;

ZeltoDemoState firstSales(ZeltoDemoState state, size_t sales)
{
    state.sales.resize(std::min(sales, state.sales.size()));
    for (ZeltoShift& shift : state.closedShifts) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure->expectedCents = expected;
        shift.closure->countedCents = expected;
    }
    return state;
}

// True when the archive of `state` is built; false when it is refused as
// too large.
bool fits(const ZeltoDemoState& state)
{
    try {
        ZeltoMacMigrationArchive::build(state, QStringLiteral("Dueña"));
        return true;
    } catch (const ZeltoError&) {
        return false;
    }
}

struct Bed {
    Bed()
    {
        owner = account->cashOperator(*account->scope()).owner;

        // The most sales whose archive still takes 100 chunks.
        const ZeltoDemoState whole = largeFreeLocalBusiness(clock, QStringLiteral("inst-1"));
        size_t low = 0;
        size_t high = whole.sales.size();
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (fits(firstSales(whole, middle)))
                low = middle;
            else
                high = middle - 1;
        }
        business = firstSales(whole, low);
        business.revision = 1;
    }

    // A new database holding the business, a new service, a prepared job.
    std::unique_ptr<ZeltoMacMigrationCoordinator> prepared()
    {
        migration = std::make_unique<FakeServiceMigrationJobs>(service);
        const QString place = folder.path() + QStringLiteral("/run-%1").arg(++runs);
        repository = std::make_unique<ZeltoDemoRepository>(place + QStringLiteral("/register.sqlite3"), true);
        repository->save(business, 0);
        auto made = std::make_unique<ZeltoMacMigrationCoordinator>(*repository, *account, device, clock);
        made->setReceiptKey({migration->kid(), migration->publicKey()});
        made->reload();
        ConnectedTest::await(made->prepare());
        return made;
    }

    FakeService service;
    FakeServiceAccount fake{service};
    FakeClock clock;
    QTemporaryDir folder;
    SignedInAccount account{service, fake};
    ZeltoConnectedOwner owner;
    MigrationTest::MemoryDevice device;
    ZeltoDemoState business;
    std::unique_ptr<FakeServiceMigrationJobs> migration;
    std::unique_ptr<ZeltoDemoRepository> repository;
    int runs = 0;
};

Bed& bed()
{
    static Bed made;
    return made;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_Upload(benchmark::State& state)
{
    Bed& b = bed();
    double before = 0;
    double sending = 0;
    double after = 0;
    double hashing = 0;
    int64_t chunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = b.prepared();
        chunks = coordinator->state().job->chunkCount();
        const QByteArray archive = coordinator->state().job->archive;
        Clock::time_point mark;
        coordinator->setStepObserver([&](const ZeltoMacMigrationCoordinator::StepEvent& event) {
            const Clock::time_point now = Clock::now();
            if (event.step == Step::savedBeforeSend)
                before += seconds(now - mark);
            else if (event.step == Step::sent)
                sending += seconds(now - mark);
            else if (event.step == Step::replyAccepted)
                after += seconds(now - mark);
            mark = now;
        });
        const Clock::time_point hashStart = Clock::now();
        benchmark::DoNotOptimize(ZeltoCrypto::sha256(archive));
        hashing += seconds(Clock::now() - hashStart);
        state.ResumeTiming();
        mark = Clock::now();
        ConnectedTest::await(coordinator->upload(), 600'000);
        state.PauseTiming();
        if (coordinator->state().job->phase != ZeltoMacMigrationPhase::ready)
            state.SkipWithError("the upload did not end ready");
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["chunks"] = double(chunks);
    state.counters["signAndSaveBeforeSend_s"] = before / runs;
    state.counters["send_s"] = sending / runs;
    state.counters["acceptAndSave_s"] = after / runs;
    state.counters["sha256OfArchive_s"] = hashing / runs;
}

// What the run above cannot do without: each row it saved written again
// as a bare compare-and-set, and each envelope it sent posted again.
void BM_Baseline(benchmark::State& state)
{
    Bed& b = bed();
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = b.prepared();
        std::vector<QByteArray> rows;
        std::vector<ZeltoMacMigrationEnvelope> envelopes;
        coordinator->setStepObserver([&](const ZeltoMacMigrationCoordinator::StepEvent& event) {
            if (event.step != Step::savedBeforeSend && event.step != Step::replyAccepted)
                return;
            ZeltoMacMigrationJob job = *coordinator->state().job;
            if (event.step == Step::savedBeforeSend)
                envelopes.push_back(*job.lastRequest);
            job.archive.clear();
            rows.push_back(job.encode());
        });
        ConnectedTest::await(coordinator->upload(), 600'000);
        const QString url = b.repository->url();
        b.migration = std::make_unique<FakeServiceMigrationJobs>(b.service);
        state.ResumeTiming();
        ZeltoSqlite db = ZeltoSqlite::open(url);
        int64_t revision = 1000;
        db.exec("UPDATE mac_migration SET revision = 1000 WHERE id = 1");
        for (const QByteArray& row : rows) {
            ZeltoSqliteStatement update =
                db.prepare("UPDATE mac_migration SET revision = ?, read_only = ?, payload = ? WHERE id = 1 AND revision = ?");
            update.bind(1, revision + 1);
            update.bind(2, int64_t(1));
            update.bindBlob(3, row);
            update.bind(4, revision);
            update.run();
            ++revision;
        }
        for (const ZeltoMacMigrationEnvelope& envelope : envelopes) {
            try {
                benchmark::DoNotOptimize(ConnectedTest::await(
                    ZeltoConnectedMigrationRequests::postMacMigration(*b.account, envelope, b.owner)));
            } catch (const std::exception&) {
                // The fresh service knows no such job; the round trip is what counts.
            }
        }
        state.counters["rows"] = double(rows.size());
        state.counters["posts"] = double(envelopes.size());
    }
}

// The save of a job that keeps its archive inline: its whole encoding
// (the archive as Base64 within) rewritten under the same compare-and-set.
void BM_WholeJobUpdate(benchmark::State& state)
{
    Bed& b = bed();
    auto coordinator = b.prepared();
    const QByteArray whole = coordinator->state().job->encode();
    ZeltoSqlite db = ZeltoSqlite::open(b.repository->url());
    int64_t revision = 1;
    for (auto _ : state) {
        ZeltoSqliteStatement update =
            db.prepare("UPDATE mac_migration SET revision = ?, read_only = 1, payload = ? WHERE id = 1 AND revision = ?");
        update.bind(1, revision + 1);
        update.bindBlob(2, whole);
        update.bind(3, revision);
        update.run();
        ++revision;
    }
    state.counters["bytes"] = double(whole.size());
}

BENCHMARK(BM_Upload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeJobUpdate)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
