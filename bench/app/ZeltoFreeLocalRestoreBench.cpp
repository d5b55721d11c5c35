// A free local backup restored from the start panel as the owner does it:
// the file chosen, read and summed up, the restore confirmed, the business
// written and opened again, on a business of 10,000 sales, 1,000 products
// and 50 products with a 2 MB photo each (a 157 MB file); in turn the backup
// of that business and of the same business with every product and sale
// changed, so that each restore rewrites every piece. A 1 ms timer ticks on
// the main thread throughout: `stall_ms` is the longest time between two of
// its ticks, how long the window could not draw, and `busy_ms` the most
// CPU time the main thread spent between two ticks (which a loaded machine
// does not stretch). In the same loop, the baseline: the same timer over as
// long a time with the main thread idle (`idle_stall_ms`, `idle_busy_ms`:
// what the machine's load alone makes of the timer). Goal: no stall over
// 50 ms. `chain_ms` is the whole chain's time.
//
// On a virtual machine whose host takes the processor away unannounced, a
// thread's CPU clock runs on through the host's turns, so `busy_ms` counts
// them as well as the work. To tell the two apart, run it under
// `perf record -k CLOCK_MONOTONIC` with ZELTO_RESTORE_MARKS naming a file:
// each restore's and each baseline's span is written there (steady clock,
// seconds), and bench/app/main-thread-runs.py reads the main thread's samples
// within them, which the host's turns leave without samples.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoRegisterOpener.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"
#include "support/LargeBusiness.h"
#include "support/WaitFor.h"
#include "ui/ZeltoSettingsNavigation.h"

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

// The main thread's CPU time so far.
std::chrono::nanoseconds threadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The longest time between two ticks of a 1 ms timer on this thread, and
// the most CPU time this thread spent between two ticks: on a loaded
// machine a thread that does nothing long is still kept waiting for a
// processor, which the first counts and the second does not.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = {};
        m_busiest = {};
        m_last = Clock::now();
        m_lastCpu = threadCpu();
        m_timer.start(1);
    }
    // The longest gap and the most CPU time between ticks, in milliseconds.
    std::pair<double, double> stop()
    {
        m_timer.stop();
        tick();
        return {std::chrono::duration<double, std::milli>(m_longest).count(),
                std::chrono::duration<double, std::milli>(m_busiest).count()};
    }

private:
    void tick()
    {
        const Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds cpu = threadCpu();
        m_longest = std::max(m_longest, now - m_last);
        m_busiest = std::max(m_busiest, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    std::chrono::nanoseconds m_lastCpu{};
    Clock::duration m_longest{};
    std::chrono::nanoseconds m_busiest{};
};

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

struct Setup {
    QTemporaryDir data;
    QTemporaryDir files;
    ZeltoMemorySettingsStore defaults;
    std::unique_ptr<Quembino_ZeltoApp> app;
    std::unique_ptr<ZeltoFreeLocalView> view;
    QString backups[2];

    Setup()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ZeltoFreeLocalProfile{QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles")}.save(defaults, false);
        const ZeltoDemoRepository repository = ZeltoFreeLocalView::freeLocalRepository(false);
        const QString installation = ZeltoFreeInstallation::identifier(QFileInfo(repository.url()).absolutePath());
        repository.save(business(installation, false), 0);
        for (int i = 0; i < 2; ++i) {
            backups[i] = files.filePath(QStringLiteral("respaldo-%1.json").arg(i));
            ZeltoFiles::replaceAtomically(backups[i], ZeltoFreeBackup::encode(business(installation, i == 0)));
        }
        app = std::make_unique<Quembino_ZeltoApp>(defaults, QStringList{QStringLiteral("zelto")}, zeltoOpenDemoRegister);
        view = std::make_unique<ZeltoFreeLocalView>(*app, [] {}, [] {});
        view->resize(1024, 768);
        view->show();
        // Opened at start-up, then the panel asked for over it, as the
        // register window's menu does.
        turnUntil([&] { return !view->isStartingUp(); });
        app->settingsNavigation().open(ZeltoSettingsNavigation::Destination::localOptions());
        turnUntil([&] { return view->showsOptions(); });
    }
};

// Made by the first run and let go before the application object.
std::unique_ptr<Setup> g_setup;

void BM_RestoreFromThePanel(benchmark::State& bench)
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    Setup& s = *g_setup;
    StallWatch watch;
    Marks marks;
    double stall = 0;
    double idleStall = 0;
    double busy = 0;
    double idleBusy = 0;
    double chain = 0;
    int round = 0;
    for (auto _ : bench) {
        const QString file = s.backups[round++ % 2];
        s.view->setOpenPathChooser([file](QWidget*) { return std::optional<QString>(file); });
        const std::shared_ptr<ZeltoDemoRegister> before = s.view->openRegister();
        watch.start();
        const Clock::time_point start = Clock::now();
        const QMessageBox* earlier = s.view->confirmation();
        s.view->chooseBackup();
        turnUntil([&] { return (s.view->confirmation() && s.view->confirmation() != earlier) || s.view->failure(); });
        if (!s.view->confirmation() || s.view->confirmation() == earlier) {
            bench.SkipWithError(s.view->failure()->toStdString().c_str());
            break;
        }
        s.view->confirmation()->findChild<QAbstractButton*>(QStringLiteral("zelto-free-restore-confirm"))->click();
        turnUntil([&] { return !s.view->isRestoring(); });
        const Clock::duration took = Clock::now() - start;
        // What the restore let go is let go meanwhile.
        turnFor(std::chrono::milliseconds(200));
        const auto [longest, busiest] = watch.stop();
        marks.span("restore", start, Clock::now());
        if (s.view->failure() || !s.view->openRegister() || s.view->openRegister() == before) {
            const std::string why = s.view->failure() ? s.view->failure()->toStdString() : "the business was not opened again";
            bench.SkipWithError(why.c_str());
            break;
        }
        bench.SetIterationTime(std::chrono::duration<double>(took).count());
        chain += std::chrono::duration<double, std::milli>(took).count();
        stall = std::max(stall, longest);
        busy = std::max(busy, busiest);

        bench.PauseTiming();
        watch.start();
        const Clock::time_point idleStart = Clock::now();
        turnFor(std::chrono::duration_cast<std::chrono::milliseconds>(took) + std::chrono::milliseconds(200));
        const auto [idleLongest, idleBusiest] = watch.stop();
        marks.span("idle", idleStart, Clock::now());
        idleStall = std::max(idleStall, idleLongest);
        idleBusy = std::max(idleBusy, idleBusiest);
        for (const QString& name :
             QDir(ZeltoFreeBackup::backupsFolder(s.view->openRegister()->repository())).entryList(QDir::Files))
            QFile::remove(QDir(ZeltoFreeBackup::backupsFolder(s.view->openRegister()->repository())).filePath(name));
        bench.ResumeTiming();
    }
    bench.counters["stall_ms"] = stall;
    bench.counters["idle_stall_ms"] = idleStall;
    bench.counters["busy_ms"] = busy;
    bench.counters["idle_busy_ms"] = idleBusy;
    bench.counters["chain_ms"] = chain / double(std::max<int64_t>(1, bench.iterations()));
}

BENCHMARK(BM_RestoreFromThePanel)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
