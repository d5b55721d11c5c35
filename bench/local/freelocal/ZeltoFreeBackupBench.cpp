// Cost of saving the free local business to a backup file and of restoring
// one, on a business of 10 000 sales, 1 000 products and 50 products with a
// 2 MB photo each.
//
// BM_ExportBackup builds the backup from the stored business and writes it
// as the start panel does; BM_LoadAndWriteBaseline measures, in the same
// run, a repository load plus replaceAtomically() of the same bytes.
// BM_RestoreBackup restores the backup over the stored business (safety
// copy included) through a repository made for it, as the restore panel
// does, so that nothing an earlier save kept makes it cheaper, and in turn
// the backup of the business and that of the same business with every record
// changed, so that each restore rewrites every piece;
// BM_SaveBaseline measures one bare SQLite update storing the stored
// document's bytes, changed in every page from one update to the next so
// that each one writes them all (an update with the same bytes is a compare
// that writes nothing, and a repository save of an unchanged document writes
// only its revision); BM_RestoreBackup also runs that save after each
// restore, in the same loop (`save_ms`, `x_save`). Goals: export within 1.5
// times the first baseline and a peak memory within 4 times the file;
// restore within 3 times the second and a peak memory within 2.5 times the
// file. Peak memory is taken in a forked child that runs the operation once:
// its high-water resident size above what it inherited (the file's bytes,
// which the caller already holds, among them). The restore's goals are
// judged by ZeltoFreeLocalRestoreBench, which runs the panel's whole chain
// in a fresh process, the file's bytes counted; BM_RestoreBackup measures
// the layer below it.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/ZeltoStoredPieces.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"
#include "PeakMemory.h"
#include "RewritingSave.h"
#include "SecondsOf.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
constexpr int kPhotos = 50;
// The large business made a free local one, photos on its first 50
// products.
ZeltoDemoState business()
{
    ZeltoDemoState state = largeFreeLocalBusiness(ZeltoClock::system(), kInstallation);
    for (int i = 0; i < kPhotos; ++i)
        state.catalog[size_t(i)].image = largeBusinessPhoto(i);
    return state;
}

// The same business with every product and every sale changed, its
// photos other pictures: restored in turn with the first, each restore
// replaces a document that differs from it in every piece.
ZeltoDemoState otherBusiness()
{
    ZeltoDemoState state = business();
    for (size_t i = 0; i < state.catalog.size(); ++i) {
        state.catalog[i].name += QStringLiteral(" (otro)");
        if (i < size_t(kPhotos))
            state.catalog[i].image = largeBusinessPhoto(int(i) + kPhotos);
    }
    for (ZeltoSale& sale : state.sales)
        sale.receiptFooter = QStringLiteral("Gracias por su compra");
    return state;
}

struct Setup {
    QTemporaryDir folder;
    ZeltoDemoRepository repository{folder.filePath(QStringLiteral("Gratis Local/register.sqlite3")), true};
    QString backupPath = folder.filePath(QStringLiteral("respaldo.json"));
    QByteArray backup;
    QByteArray otherBackup;
    int restores = 0;

    Setup()
    {
        ZeltoMemory::keepFreedMemoryForReuse();
        repository.save(business(), 0);
        backup = ZeltoFreeBackup::exportFrom(repository);
        otherBackup = ZeltoFreeBackup::encode(otherBusiness());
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
        const ZeltoDemoRepository repository(s.repository.url(), true);
        const int64_t revision = *repository.storedRevision();
        const QByteArray& file = s.restores++ % 2 == 0 ? s.otherBackup : s.backup;
        ZeltoFreeBackup::restore(file, repository, revision, [] { return kInstallation; });
    };
    // Each restore is followed by its baseline, a bare save that rewrites
    // the document, so that both meet the same load.
    BareSave baseline(s.repository, s.folder.filePath(QStringLiteral("restore-baseline.sqlite3")));
    double restored = 0;
    double saved = 0;
    for (auto _ : bench) {
        const double seconds = secondsOf(restoreOnce);
        bench.SetIterationTime(seconds);
        restored += seconds;
        bench.PauseTiming();
        saved += secondsOf([&] { baseline.save(); });
        // Only the copy of this round is kept.
        for (const QString& name : QDir(ZeltoFreeBackup::backupsFolder(s.repository)).entryList(QDir::Files))
            QFile::remove(QDir(ZeltoFreeBackup::backupsFolder(s.repository)).filePath(name));
        bench.ResumeTiming();
    }
    bench.counters["save_ms"] = saved * 1'000 / double(bench.iterations());
    bench.counters["x_save"] = restored / saved;
    report(bench, peakBytes(restoreOnce));
}

void BM_SaveBaseline(benchmark::State& bench)
{
    Setup& s = setup();
    // A file of this repetition's own.
    BareSave bare(s.repository, s.folder.filePath(QStringLiteral("blob.sqlite3")));
    int64_t written = 0;
    const auto saveOnce = [&] {
        const int64_t before = ZeltoStoredPieces::writtenByProcess();
        bare.save();
        written += ZeltoStoredPieces::writtenByProcess() - before;
    };
    for (auto _ : bench)
        saveOnce();
    bench.counters["wchar_MB"] = double(written) / double(bench.iterations()) / 1e6;
    report(bench, peakBytes(saveOnce));
}

}  // namespace

BENCHMARK(BM_ExportBackup)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadAndWriteBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RestoreBackup)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
