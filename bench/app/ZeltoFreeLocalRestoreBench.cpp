// A free local backup restored from the options panel as the owner does it,
// each restore in a fresh process of its own: the program started on the
// stored business, the panel opened over its register, then the chain that
// is measured: the file chosen, read and summed up, the restore confirmed,
// the business written and the register opened again. The business has
// 10,000 sales, 1,000 products and 50 products with a 2 MB photo each (a
// 157 MB file); the restores alternate its backup and that of the same
// business with every product and sale changed, so that each restore
// rewrites every piece.
//
// Three goals, each against a baseline in the same loop:
// - time: `x_save`, the chains' time over that of a bare save rewriting the
//   stored document (the baseline of ZeltoFreeBackupBench's saves: every
//   page changed, so that each update writes them all), run by this process
//   right after each chain; goal 3x.
// - memory: `peak_per_file`, the chain process's high-water resident size
//   above what it held with the register open just before the file was
//   chosen (freed memory handed back first), over the file's size; goal
//   2.5x. The file's bytes are read within the chain, so they count.
// - the window: a 1 ms timer ticks on the main thread through the chain
//   (and 200 ms after it, while what the restore let go is let go):
//   `stall_ms` is the longest time between two ticks, how long the window
//   could not draw; in the same process, after the chain, the same timer
//   over as long a time with the window idle gives `idle_stall_ms`, what the
//   machine's load alone makes of it. `x_idle` is the one over the other;
//   goal 2x. `busy_ms` and `idle_busy_ms` are the most CPU time the main
//   thread spent between two ticks.
// `chain_ms` is the chain's time, `save_ms` the baseline's.
//
// On a virtual machine whose host takes the processor away unannounced, a
// thread's CPU clock runs on through the host's turns, so `busy_ms` counts
// them as well as the work. To tell the two apart, run it under
// `perf record -k CLOCK_MONOTONIC` with ZELTO_RESTORE_MARKS naming a file:
// each restore's and each baseline's span is written there (steady clock,
// seconds), then where its longest gap fell (`gap`, `idle-gap`), and
// bench/app/main-thread-runs.py reads the main thread's samples within them,
// which the host's turns leave without samples.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoRegisterOpener.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"
#include "support/LargeBusiness.h"
#include "support/WaitFor.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "PeakMemory.h"
#include "RewritingSave.h"
#include "SecondsOf.h"
#include "StallWatch.h"

namespace {

constexpr int kPhotos = 50;
using Clock = std::chrono::steady_clock;

// The business, photos on its first 50 products; `other` changes every
// product and sale and gives other photos.
ZeltoDemoState business(const QString& installation, bool other)
{
    ZeltoDemoState state = largeFreeLocalBusiness(ZeltoClock::system(), installation);
    for (int i = 0; i < kPhotos; ++i)
        state.catalog[size_t(i)].image = largeBusinessPhoto(i + (other ? kPhotos : 0));
    if (other) {
        for (ZeltoProduct& product : state.catalog)
            product.name += QStringLiteral(" (otro)");
        for (ZeltoSale& sale : state.sales)
            sale.receiptFooter = QStringLiteral("Gracias por su compra");
    }
    return state;
}

// Where ZELTO_RESTORE_MARKS asks for them, the spans the figures cover.
class Marks {
public:
    Marks()
    {
        const QByteArray path = qgetenv("ZELTO_RESTORE_MARKS");
        if (!path.isEmpty())
            m_file = std::fopen(path.constData(), "a");
    }
    ~Marks()
    {
        if (m_file)
            std::fclose(m_file);
    }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;
    void span(const char* kind, Clock::time_point from, Clock::time_point to)
    {
        if (!m_file)
            return;
        std::fprintf(m_file, "%s %.6f %.6f\n", kind, std::chrono::duration<double>(from.time_since_epoch()).count(),
                     std::chrono::duration<double>(to.time_since_epoch()).count());
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
};

// Turns the event loop until `done` holds; a restore on a loaded machine
// may take minutes, so the limit only ends a run that went wrong.
void turnUntil(const std::function<bool()>& done)
{
    waitFor(done, std::chrono::minutes(10));
}

void turnFor(std::chrono::milliseconds span)
{
    const Clock::time_point until = Clock::now() + span;
    turnUntil([&] { return Clock::now() >= until; });
}

const QString kBusinessName = QStringLiteral("Papelería Robles");
const QString kOwnerName = QStringLiteral("Lucía Robles");

// What one chain's process reports, one line of numbers on its output.
struct ChainFigures {
    double chainMs = 0;
    double stallMs = 0;
    double idleStallMs = 0;
    double busyMs = 0;
    double idleBusyMs = 0;
    double peakBytes = 0;
    double fileBytes = 0;
};

// The chain, in a process started for it on the business stored under
// `dataHome`: the figures, or the reason it failed.
std::variant<ChainFigures, std::string> runChain(const QString& dataHome, const QString& backup)
{
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    ZeltoMemorySettingsStore defaults;
    ZeltoFreeLocalProfile{kBusinessName, kOwnerName}.save(defaults, false);
    Quembino_ZeltoApp app(defaults, QStringList{QStringLiteral("zelto")}, zeltoOpenDemoRegister);
    ZeltoFreeLocalView view(app, [] {}, [] {});
    view.resize(1024, 768);
    view.show();
    // Opened at start-up, then the panel asked for over it, as the register
    // window's menu does.
    turnUntil([&] { return !view.isStartingUp(); });
    app.settingsNavigation().open(ZeltoSettingsNavigation::Destination::localOptions());
    turnUntil([&] { return view.showsOptions(); });
    if (!view.openRegister())
        return std::string("the business was not opened at start-up");
    const ZeltoDemoRegister* const before = view.openRegister().get();
    // What start-up let go is let go, and handed back, before the chain.
    turnFor(std::chrono::milliseconds(300));
    ZeltoDeferredRelease::settle();
    malloc_trim(0);
    view.setOpenPathChooser([backup](QWidget*) { return std::optional<QString>(backup); });

    StallWatch watch;
    Marks marks;
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const int64_t heldKb = statusKilobytes("VmRSS:");
    watch.start();
    const Clock::time_point start = Clock::now();
    view.chooseBackup();
    turnUntil([&] { return view.confirmation() || view.failure(); });
    if (!view.confirmation())
        return view.failure()->toStdString();
    view.confirmation()->findChild<QAbstractButton*>(QStringLiteral("zelto-free-restore-confirm"))->click();
    turnUntil([&] { return !view.isRestoring(); });
    const Clock::duration took = Clock::now() - start;
    turnFor(std::chrono::milliseconds(200));
    const auto [longest, busiest] = watch.stop();
    const int64_t peakKb = statusKilobytes("VmHWM:");
    marks.span("restore", start, Clock::now());
    marks.span("gap", watch.longestGap().first, watch.longestGap().second);
    if (view.failure() || !view.openRegister() || view.openRegister().get() == before)
        return view.failure() ? view.failure()->toStdString() : std::string("the business was not opened again");

    ChainFigures figures;
    figures.chainMs = std::chrono::duration<double, std::milli>(took).count();
    figures.stallMs = longest;
    figures.busyMs = busiest;
    figures.peakBytes = double(peakKb - heldKb) * 1024;
    figures.fileBytes = double(QFileInfo(backup).size());

    // What the restore left to be done after it (the replaced business
    // freed, its log copied into the database) is done before the idle
    // baseline, which would count it.
    ZeltoDeferredRelease::settle();
    QThreadPool::globalInstance()->waitForDone();
    watch.start();
    const Clock::time_point idleStart = Clock::now();
    turnFor(std::chrono::duration_cast<std::chrono::milliseconds>(took) + std::chrono::milliseconds(200));
    const auto [idleLongest, idleBusiest] = watch.stop();
    marks.span("idle", idleStart, Clock::now());
    marks.span("idle-gap", watch.longestGap().first, watch.longestGap().second);
    figures.idleStallMs = idleLongest;
    figures.idleBusyMs = idleBusiest;
    return figures;
}

// The same program started afresh for one chain, its figures read from its
// output.
std::variant<ChainFigures, std::string> chainInFreshProcess(const QString& dataHome, const QString& backup)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-chain"), dataHome, backup});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return std::string("the chain's process did not end");
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || words.size() != 7)
        return std::string("the chain failed: ") + words.join(' ').toStdString();
    ChainFigures figures;
    double* const fields[] = {&figures.chainMs,    &figures.stallMs,   &figures.idleStallMs, &figures.busyMs,
                              &figures.idleBusyMs, &figures.peakBytes, &figures.fileBytes};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = words[qsizetype(i)].toDouble();
    return figures;
}

struct Setup {
    QTemporaryDir data;
    QTemporaryDir files;
    QString backups[2];
    std::unique_ptr<BareSave> baseline;
    int round = 0;

    Setup()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const ZeltoDemoRepository repository = ZeltoFreeLocalView::freeLocalRepository(false);
        const QString installation = ZeltoFreeInstallation::identifier(QFileInfo(repository.url()).absolutePath());
        repository.save(business(installation, false), 0);
        // The first restores the business with every record changed, the
        // second the business as stored, and so on, across repetitions too.
        for (int i = 0; i < 2; ++i) {
            backups[i] = files.filePath(QStringLiteral("respaldo-%1.json").arg(i));
            ZeltoFiles::replaceAtomically(backups[i], ZeltoFreeBackup::encode(business(installation, i == 0)));
        }
        baseline = std::make_unique<BareSave>(repository, files.filePath(QStringLiteral("save-baseline.sqlite3")));
    }
};

std::unique_ptr<Setup> g_setup;

void BM_RestoreFromThePanel(benchmark::State& bench)
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    Setup& s = *g_setup;
    ChainFigures most;
    double chains = 0;
    double saves = 0;
    for (auto _ : bench) {
        const std::variant<ChainFigures, std::string> outcome =
            chainInFreshProcess(s.data.path(), s.backups[s.round++ % 2]);
        if (const std::string* failure = std::get_if<std::string>(&outcome)) {
            bench.SkipWithError(failure->c_str());
            break;
        }
        const ChainFigures& figures = std::get<ChainFigures>(outcome);
        bench.SetIterationTime(figures.chainMs / 1'000);
        chains += figures.chainMs / 1'000;
        most.stallMs = std::max(most.stallMs, figures.stallMs);
        most.idleStallMs = std::max(most.idleStallMs, figures.idleStallMs);
        most.busyMs = std::max(most.busyMs, figures.busyMs);
        most.idleBusyMs = std::max(most.idleBusyMs, figures.idleBusyMs);
        most.peakBytes = std::max(most.peakBytes, figures.peakBytes);
        most.fileBytes = figures.fileBytes;

        bench.PauseTiming();
        saves += secondsOf([&] { s.baseline->save(); });
        bench.ResumeTiming();
    }
    const double iterations = double(std::max<int64_t>(1, bench.iterations()));
    bench.counters["chain_ms"] = chains * 1'000 / iterations;
    bench.counters["save_ms"] = saves * 1'000 / iterations;
    bench.counters["x_save"] = saves > 0 ? chains / saves : 0;
    bench.counters["peak_MB"] = most.peakBytes / 1e6;
    bench.counters["file_MB"] = most.fileBytes / 1e6;
    bench.counters["peak_per_file"] = most.fileBytes > 0 ? most.peakBytes / most.fileBytes : 0;
    bench.counters["stall_ms"] = most.stallMs;
    bench.counters["idle_stall_ms"] = most.idleStallMs;
    bench.counters["x_idle"] = most.idleStallMs > 0 ? most.stallMs / most.idleStallMs : 0;
    bench.counters["busy_ms"] = most.busyMs;
    bench.counters["idle_busy_ms"] = most.idleBusyMs;
}

double smallest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double largest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

BENCHMARK(BM_RestoreFromThePanel)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does at its start.
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--restore-chain") == 0) {
        const std::variant<ChainFigures, std::string> outcome =
            runChain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        if (const std::string* failure = std::get_if<std::string>(&outcome)) {
            std::printf("%s\n", failure->c_str());
            return 1;
        }
        const ChainFigures& f = std::get<ChainFigures>(outcome);
        std::printf("%.3f %.3f %.3f %.3f %.3f %.0f %.0f\n", f.chainMs, f.stallMs, f.idleStallMs, f.busyMs,
                    f.idleBusyMs, f.peakBytes, f.fileBytes);
        std::fflush(stdout);
        // The program's own ending is not measured, but the file is closed
        // as the program closes it when it quits: its last connection
        // copies the log into the database. Left to the next chain's
        // process, the whole business this restore wrote would be copied
        // in there, while its restore waits for the register it replaces
        // to close the file.
        ZeltoDeferredRelease::settle();
        std::_Exit(0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
