// A free local business whose products carry photos: 10 products with a
// photo of 1.3 MB each (2,090 KB of picture, bytes that do not compress, as
// a photo's do not) and 1,000 sales of one to three of them, stored through
// the repository and read back as the register and the migration read it.
//
// A photo is held once by the business, however many sales carry it: in the
// stored file, in the backup and in what a migration sends. BM_PrepareMigration
// builds the migration archive of the business closed for the day, as the
// coordinator does, against the backup file of the same business in the same
// loop (which every build writes first); `archive_bytes` and `x_limit` (its
// share of the service's 25 MiB) say whether it fits. BM_SaleWithPhotos
// records a sale of two photo products on the open business; `added_bytes` is
// what the stored rows grew by, `changed_bytes` what the sale wrote, against
// one synced write of those bytes in the same loop. BM_PrepareCameraPhotos
// builds the archive of a shop whose 20 articles carry real photos of 1.5 to
// 2 MiB (2,000 × 1,500 JPEGs of grain), 200 sales keeping them, each photo
// brought down to the catalog's 1,024 pixels, against the backup in the same
// loop. BM_PrepareCameraPhotosOffTheWindow builds that archive in the same
// loop as the coordinator did (on the window's thread) and as it does now
// (on a worker, the window's thread waiting in its event loop), with the
// backup as baseline: `before_ms` is the first's time, all of it the
// window's; the iteration's time is the second's, and `window_ms` the
// window's thread's CPU time in it; built a third time under a 1 ms timer
// on the window's thread, `stall_ms` is the longest that thread went
// without a tick and `busy_ms` the most CPU it spent between two, over the
// iterations. Goals:
// the archive under 25 MiB, a sale adding at most a few kilobytes whatever
// its photos, and the window's thread free while the photos are made ready.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "local/engine/ZeltoStoredPieces.h"
#include "CashSale.h"
#include "SecondsOf.h"
#include "StallWatch.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "migration/archive/ZeltoMacMigrationArchiveWorker.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"
#include "support/TestPictures.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
constexpr int kProducts = 10;
constexpr int kSales = 1'000;
constexpr qsizetype kPhotoBytes = 1'300'000;

QString photo(int seed)
{
    QByteArray picture = TestPictures::pngHeaders(640, uint32_t(480 + seed));
    std::mt19937 random(uint32_t(seed) + 7);
    const qsizetype header = picture.size();
    picture.resize(kPhotoBytes);
    for (qsizetype i = header; i < picture.size(); ++i)
        picture[i] = char(random());
    return TestPictures::dataURL("png", picture);
}

// The business; with an open shift when `open`, closed for the day otherwise.
ZeltoDemoState business(bool open)
{
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state;
    state.freeInstallationID = kInstallation;
    state.revision = 1;
    state.customers = {ZeltoCustomer::general()};
    for (int i = 0; i < kProducts; ++i) {
        ZeltoProduct product;
        product.id = QStringLiteral("regalo-%1").arg(i);
        product.name = QStringLiteral("Regalo con foto %1").arg(i);
        product.priceCents = 15'000 + i * 100;
        product.category = QStringLiteral("Regalos");
        product.sku = QStringLiteral("REG-%1").arg(i);
        product.taxBasisPoints = 1'600;
        product.image = photo(i);
        state.catalog.push_back(std::move(product));
    }
    ZeltoShift shift;
    shift.openedAt = ZeltoDate::now(clock);
    shift.openingCents = 50'000;
    int64_t shiftCash = 0;
    const auto closeShift = [&] {
        shift.closure = ZeltoShift::Closure{ZeltoDate::now(clock), 50'000 + shiftCash, 50'000 + shiftCash, {},
                                            std::nullopt};
        state.closedShifts.insert(state.closedShifts.begin(), shift);
        shift.id = QUuid::createUuid();
        shift.closure.reset();
        shiftCash = 0;
    };
    shift.id = QUuid::createUuid();
    for (int i = 0; i < kSales; ++i) {
        if (i > 0 && i % 50 == 0)
            closeShift();
        std::vector<ZeltoOrderLine> lines;
        for (int line = 0; line <= i % 3; ++line)
            lines.push_back(ZeltoOrderLine{state.catalog[size_t((i + line * 3) % kProducts)], 1, std::nullopt});
        ZeltoSale sale = cashSale(i + 1, std::move(lines), shift.id, QStringLiteral("Regalos Robles"), clock);
        shiftCash += sale.totals.totalCents();
        state.sales.push_back(std::move(sale));
    }
    std::reverse(state.sales.begin(), state.sales.end());
    closeShift();
    if (open)
        state.activeShift = shift;
    state.nextOrderNumber = kSales + 1;
    state.startOrder(clock);
    return state;
}

// Stored in `file` and read back, as the register and the migration find it.
ZeltoDemoState stored(const QString& file, bool open)
{
    const ZeltoDemoRepository repository(file, true);
    repository.save(business(open), 0);
    return *ZeltoDemoRepository(file, true).load();
}

qsizetype storedBytes(const std::map<int64_t, QByteArray>& rows)
{
    qsizetype bytes = 0;
    for (const auto& [row, payload] : rows)
        bytes += payload.size();
    return bytes;
}

// The archive of `state` built as the coordinator builds it, alternated
// with its backup file, which every build writes first.
void prepareAgainstBackup(benchmark::State& bench, const ZeltoDemoState& state)
{
    double backup = 0;
    double measured = 0;
    qsizetype archiveBytes = 0;
    int64_t assets = 0;
    for (auto _ : bench) {
        const double seconds = secondsOf([&] {
            const ZeltoMacMigrationArchive archive = ZeltoMacMigrationArchive::build(state, QStringLiteral("Lucía"));
            archiveBytes = archive.bytes.size();
            assets = archive.counts.assetCount;
        });
        bench.SetIterationTime(seconds);
        measured += seconds;
        backup += secondsOf([&] { benchmark::DoNotOptimize(ZeltoFreeBackup::encode(state)); });
    }
    bench.counters["backup_ms"] = backup * 1'000 / double(bench.iterations());
    bench.counters["x_backup"] = measured / backup;
    bench.counters["archive_bytes"] = double(archiveBytes);
    bench.counters["x_limit"] = double(archiveBytes) / double(ZeltoMacMigrationArchive::kMaxBytes);
    bench.counters["assets"] = double(assets);
}

void BM_PrepareMigration(benchmark::State& bench)
{
    QTemporaryDir folder;
    prepareAgainstBackup(bench, stored(folder.filePath(QStringLiteral("register.sqlite3")), false));
}

void BM_PrepareCameraPhotos(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    ZeltoDemoRepository(file, true).save(photoShop(ZeltoClock::system(), kInstallation), 0);
    prepareAgainstBackup(bench, *ZeltoDemoRepository(file, true).load());
}

void BM_PrepareCameraPhotosOffTheWindow(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    ZeltoDemoRepository(file, true).save(photoShop(ZeltoClock::system(), kInstallation), 0);
    const ZeltoDemoState state = *ZeltoDemoRepository(file, true).load();
    const QString owner = QStringLiteral("Lucía");
    int64_t photos = 0;
    // As the coordinator does it: the business it loaded handed over, the
    // window's thread in its event loop until the archive is back.
    const auto onAWorker = [&] {
        ZeltoDemoState handed = state;
        return secondsOf([&] {
            auto building = ZeltoMacMigrationArchiveWorker::build(std::move(handed), owner,
                                                                  QDateTime::currentDateTimeUtc(), {},
                                                                  [&](int64_t done, int64_t) { photos = done; });
            benchmark::DoNotOptimize(QCoro::waitFor(building).bytes);
        });
    };
    StallWatch watch;
    double before = 0;
    double window = 0;
    double stall = 0;
    double busy = 0;
    double backup = 0;
    for (auto _ : bench) {
        before += secondsOf([&] { benchmark::DoNotOptimize(ZeltoMacMigrationArchive::build(state, owner).bytes); });
        const std::chrono::nanoseconds cpu = threadCpu();
        const double seconds = onAWorker();
        window += std::chrono::duration<double>(threadCpu() - cpu).count();
        bench.SetIterationTime(seconds);
        // Again under the timer, whose own ticks take the window's CPU.
        watch.start();
        onAWorker();
        const auto [gap, busiest] = watch.stop();
        stall = std::max(stall, gap);
        busy = std::max(busy, busiest);
        backup += secondsOf([&] { benchmark::DoNotOptimize(ZeltoFreeBackup::encode(state)); });
    }
    const double n = double(bench.iterations());
    bench.counters["before_ms"] = before * 1'000 / n;
    bench.counters["window_ms"] = window * 1'000 / n;
    bench.counters["stall_ms"] = stall;
    bench.counters["busy_ms"] = busy;
    bench.counters["backup_ms"] = backup * 1'000 / n;
    bench.counters["before_x_backup"] = before / backup;
    bench.counters["window_x_backup"] = window / backup;
    bench.counters["stall_x_backup"] = stall / (backup * 1'000 / n);
    bench.counters["photos"] = double(photos);
}

void BM_SaleWithPhotos(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    stored(file, true);
    ZeltoDemoRegister store(ZeltoDemoRepository(file, true), QStringLiteral("Regalos Robles"),
                            QStringLiteral("Lucía Robles"), [] { return kInstallation; });
    const QString synced = folder.filePath(QStringLiteral("synced.bin"));
    double measured = 0;
    double syncedWrite = 0;
    double added = 0;
    double changed = 0;
    int round = 0;
    for (auto _ : bench) {
        store.add(QStringLiteral("regalo-%1").arg(round % kProducts), 1);
        store.add(QStringLiteral("regalo-%1").arg((round + 5) % kProducts), 1);
        ++round;
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        const auto before = StoredPieces::rows(file);
        const double seconds = secondsOf([&] {
            benchmark::DoNotOptimize(store.complete(
                order, ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}}));
        });
        bench.SetIterationTime(seconds);
        measured += seconds;
        const auto after = StoredPieces::rows(file);
        added += double(storedBytes(after) - storedBytes(before));
        const qsizetype bytes = StoredPieces::changedBytes(before, after);
        changed += double(bytes);
        const QByteArray written(bytes, 'x');
        syncedWrite += secondsOf([&] { ZeltoStoredPieces::fsyncedWrite(synced, written); });
    }
    const double n = double(bench.iterations());
    bench.counters["added_bytes"] = added / n;
    bench.counters["changed_bytes"] = changed / n;
    bench.counters["synced_write_ms"] = syncedWrite * 1'000 / n;
    bench.counters["x_synced_write"] = measured / syncedWrite;
}

BENCHMARK(BM_PrepareMigration)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareCameraPhotos)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareCameraPhotosOffTheWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleWithPhotos)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ZeltoMemory::keepFreedMemoryForReuse();
    // The worker's build hands its archive back through the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
