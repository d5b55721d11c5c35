// Cost of saving the free local business to a backup file and of restoring
// one, on a business of 10 000 sales, 1 000 products and 50 products with a
// 2 MB photo each.
//
// BM_ExportBackup builds the backup from the stored business and writes it
// as the start panel does; BM_LoadAndWriteBaseline measures, in the same
// run, a repository load plus replaceAtomically() of the same bytes.
// BM_RestoreBackup restores the backup over the stored business (safety
// copy included); BM_SaveBaseline measures one repository save of the
// document. Goals: export within 1.5 times the first baseline, restore
// within 3 times the second, and a peak memory of each within 4 times the
// file. Peak memory is taken in a forked child that runs the operation once:
// its high-water resident size above what it inherited.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "local/engine/ZeltoDemoRepository.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
constexpr int kPhotos = 50;
// The large business made a free local one: one payment tender per sale,
// closures counted again, no sample order, photos on the first 50 products.
ZeltoDemoState business()
{
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state = largeBusiness(clock);
    state.freeInstallationID = kInstallation;
    state.revision = 1;
    state.activeShift.reset();
    for (ZeltoSale& sale : state.sales)
        if (sale.payment.method == ZeltoPayment::Method::mixed) {
            const int64_t total = sale.totals.totalCents();
            sale.payment = {ZeltoPayment::Method::cash, {{ZeltoTender::cash, total, total, QString()}}};
        }
    for (ZeltoShift& shift : state.closedShifts) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure->expectedCents = expected;
        shift.closure->countedCents = expected;
    }
    for (int i = 0; i < kPhotos; ++i)
        state.catalog[size_t(i)].image = largeBusinessPhoto(i);
    state.nextOrderNumber = 20'000;
    state.startOrder(clock);
    return state;
}

// One "Vm…:" line of /proc/self/status, in kilobytes.
int64_t statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The memory `work` takes at its peak, above what the process held. It runs
// once in a forked child, whose high-water mark is first reset to what it
// inherited (the rusage of a child does not count inherited pages, so it
// cannot be compared with the parent's resident size).
template <class Work>
double peakBytes(Work&& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The parent keeps freed memory for reuse; hand it back first, or
        // the work would grow into pages already counted.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const int64_t before = statusKilobytes("VmRSS:");
        work();
        const int64_t grown = (statusKilobytes("VmHWM:") - before) * 1024;
        [[maybe_unused]] const ssize_t written = write(channel[1], &grown, sizeof grown);
        _exit(0);
    }
    close(channel[1]);
    int64_t grown = 0;
    const ssize_t got = read(channel[0], &grown, sizeof grown);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == ssize_t(sizeof grown) ? double(grown) : 0;
}

struct Setup {
    QTemporaryDir folder;
    ZeltoDemoRepository repository{folder.filePath(QStringLiteral("Gratis Local/register.sqlite3")), true};
    QString backupPath = folder.filePath(QStringLiteral("respaldo.json"));
    QByteArray backup;

    Setup()
    {
        ZeltoMemory::keepFreedMemoryForReuse();
        repository.save(business(), 0);
        backup = ZeltoFreeBackup::exportFrom(repository);
    }
};

Setup& setup()
{
    static Setup shared;
    return shared;
}

void report(benchmark::State& bench, double peak)
{
    const double file = double(setup().backup.size());
    bench.counters["file_MB"] = file / 1e6;
    bench.counters["peak_MB"] = peak / 1e6;
    bench.counters["peak_per_file"] = peak / file;
}

void BM_ExportBackup(benchmark::State& bench)
{
    Setup& s = setup();
    const auto exportOnce = [&] { ZeltoFiles::replaceAtomically(s.backupPath, ZeltoFreeBackup::exportFrom(s.repository)); };
    for (auto _ : bench)
        exportOnce();
    report(bench, peakBytes(exportOnce));
}

void BM_LoadAndWriteBaseline(benchmark::State& bench)
{
    Setup& s = setup();
    const auto baseline = [&] {
        benchmark::DoNotOptimize(s.repository.load());
        ZeltoFiles::replaceAtomically(s.backupPath, s.backup);
    };
    for (auto _ : bench)
        baseline();
    report(bench, peakBytes(baseline));
}

void BM_RestoreBackup(benchmark::State& bench)
{
    Setup& s = setup();
    const auto restoreOnce = [&] {
        const int64_t revision = *s.repository.storedRevision();
        ZeltoFreeBackup::restore(s.backup, s.repository, revision, [] { return kInstallation; });
    };
    for (auto _ : bench) {
        restoreOnce();
        bench.PauseTiming();
        // Only the copy of this round is kept.
        for (const QString& name : QDir(ZeltoFreeBackup::backupsFolder(s.repository)).entryList(QDir::Files))
            QFile::remove(QDir(ZeltoFreeBackup::backupsFolder(s.repository)).filePath(name));
        bench.ResumeTiming();
    }
    report(bench, peakBytes(restoreOnce));
}

void BM_SaveBaseline(benchmark::State& bench)
{
    Setup& s = setup();
    ZeltoDemoState document = *s.repository.load();
    const auto saveOnce = [&] {
        const int64_t revision = document.revision;
        document.revision = revision + 1;
        s.repository.save(document, revision);
    };
    for (auto _ : bench)
        saveOnce();
    report(bench, peakBytes(saveOnce));
}

}  // namespace

BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadAndWriteBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
