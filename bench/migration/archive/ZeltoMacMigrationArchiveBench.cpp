// Cost of building the migration archive of a free local business of 1,000
// products, 500 customers and one tender per sale.
//
// BM_LargestThatFits builds the archive of the largest such business whose
// archive fits the 25 MiB cap (its first N sales, N found at start and
// reported); BM_Baseline packs the same bytes bare in the same run: the
// native backup, the snapshot text and the pictures appended into one
// buffer and one SHA-256 over it, what a tar of them would cost.
// BM_RefusedAtCap runs the build of the whole 10,000-sale business up to its
// refusal; BM_ValidateAndBackup, the free local rules' check and the backup
// file, which every build runs first. Goals: the build within 3 times the baseline, and its peak memory
// within 4 times the archive (peakBytes: a forked child's high-water mark).

#include <benchmark/benchmark.h>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"
#include "PeakMemory.h"

namespace {

const QString kInstallation = QStringLiteral("b1d4c4a2-2f0e-4a8e-9d6c-1f2e3d4c5b6a");

// The business with only its first `sales` sales, the closures counted
// again over them.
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

// The sentence every refusal of an archive too large begins with.
const QString kTooLarge = QStringLiteral("El respaldo para migrar supera 25 MB. El negocio local se conserva.");

// True when the archive is built, false when it is refused as too large;
// any other refusal would make the figures meaningless and stops the run.
bool fits(const ZeltoDemoState& state)
{
    try {
        ZeltoMacMigrationArchive::build(state, QStringLiteral("Dueña"));
        return true;
    } catch (const ZeltoError& error) {
        if (!error.message().startsWith(kTooLarge))
            throw;
        return false;
    }
}

struct Setup {
    ZeltoDemoState whole;
    ZeltoDemoState largest;
    size_t sales = 0;
    ZeltoMacMigrationArchive archive;
    // The parts the baseline packs.
    QByteArray snapshot;
    std::vector<QByteArray> pictures;

    Setup()
    {
        ZeltoMemory::keepFreedMemoryForReuse();
        whole = largeFreeLocalBusiness(ZeltoClock::system(), kInstallation);
        size_t low = 0;
        size_t high = whole.sales.size();
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (fits(firstSales(whole, middle)))
                low = middle;
            else
                high = middle - 1;
        }
        sales = low;
        largest = firstSales(whole, sales);
        archive = ZeltoMacMigrationArchive::build(largest, QStringLiteral("Dueña"));
        const JsonValue wrapper = parseJson(archive.bytes);
        snapshot = QByteArray::fromStdString(wrapper.find("originalSnapshot")->string());
        for (const JsonValue& asset : wrapper.find("assets")->array())
            pictures.push_back(QByteArray::fromBase64(QByteArray::fromStdString(asset.find("base64")->string())));
    }
};

Setup& setup()
{
    static Setup shared;
    return shared;
}

void report(benchmark::State& bench, double peak)
{
    const Setup& s = setup();
    const double archive = double(s.archive.bytes.size());
    bench.counters["sales_N"] = double(s.sales);
    bench.counters["archive_MB"] = archive / 1e6;
    bench.counters["peak_MB"] = peak / 1e6;
    bench.counters["peak_per_archive"] = peak / archive;
}

void BM_LargestThatFits(benchmark::State& bench)
{
    Setup& s = setup();
    const auto build = [&] {
        benchmark::DoNotOptimize(ZeltoMacMigrationArchive::build(s.largest, QStringLiteral("Dueña")));
    };
    for (auto _ : bench)
        build();
    report(bench, peakBytes(build));
}

void BM_Baseline(benchmark::State& bench)
{
    Setup& s = setup();
    const auto pack = [&] {
        QByteArray bare;
        bare.reserve(s.archive.nativeBackup.size() + s.snapshot.size());
        bare.append(s.archive.nativeBackup);
        bare.append(s.snapshot);
        for (const QByteArray& picture : s.pictures)
            bare.append(picture);
        benchmark::DoNotOptimize(ZeltoCrypto::sha256(bare));
    };
    for (auto _ : bench)
        pack();
    report(bench, peakBytes(pack));
}

// The parts of a build that are not the archive's own: the free local
// rules' check and the backup file it carries.
void BM_ValidateAndBackup(benchmark::State& bench)
{
    Setup& s = setup();
    for (auto _ : bench) {
        ZeltoFreeWorkspace::validate(s.largest);
        benchmark::DoNotOptimize(ZeltoFreeBackup::encode(s.largest));
    }
}

void BM_RefusedAtCap(benchmark::State& bench)
{
    Setup& s = setup();
    for (auto _ : bench)
        benchmark::DoNotOptimize(fits(s.whole));
    bench.counters["sales"] = double(s.whole.sales.size());
}

}  // namespace

BENCHMARK(BM_LargestThatFits)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ValidateAndBackup)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RefusedAtCap)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
