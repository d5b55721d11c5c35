// The first paint of the program's main window, as a cashier waits for it at
// start-up, against a bare Qt Widgets window of the same size in the same
// run. Each iteration shows one window and lets the event loop run until the
// window's first frame is drawn; a watcher on the application records, from
// show(), when the window system maps the window (its first expose) and when
// the first draw, the expose or update request in which the window's widgets
// paint, has been handed back. The demonstration window is made the way the
// program makes it (program object, main window, show) on a business
// database of its own: a first start on a new file, a later start on one a
// previous start left behind. For the demonstration the watcher also notes
// when the register itself is first drawn (the first frame may show the
// start-up card while the business opens).
//
// BM_StartFromProcess measures what a cashier waits for, from the process's
// start: each iteration starts this program twice as a new process, one
// showing a bare window (the baseline) and one making the main window as
// the program does, one right after the other, and takes the time from
// just before each start to the child's report that its window (for the
// program, the register) was drawn.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFirstFrameMark.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoRegisterOpener.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSessionBus.h"
#include "platform/ZeltoSettings.h"

namespace {

// Watches one top-level widget from its show() on. Expose and update
// requests of its window are delivered by the watcher itself, so that it
// knows when the draw they cause (paint and flush) is over.
class FirstFrameWatcher : public QObject {
public:
    explicit FirstFrameWatcher(QWidget& window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstFrameWatcher() override { qApp->removeEventFilter(this); }

    void shown() { m_clock.start(); }
    bool drawn() const { return m_drawn.has_value(); }
    bool registerDrawn() const { return m_registerDrawn.has_value(); }
    double mappedMilliseconds() const { return m_mapped.value_or(0); }
    double drawnMilliseconds() const { return m_drawn.value_or(0); }
    double registerDrawnMilliseconds() const { return m_registerDrawn.value_or(0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_registerDrawn || !m_clock.isValid())
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window) {
            m_painting = true;
            // The register's own background is covered by its panes: any
            // widget inside it counts.
            for (QObject* inside = watched; inside && !m_registerPainting; inside = inside->parent())
                m_registerPainting = inside->objectName() == QLatin1String("zelto-local-window");
            return false;
        }
        // Exposes come to the native window; the widgets' own repaints ask
        // the top-level widget for an update.
        QWindow* handle = m_window.windowHandle();
        if (m_delivering || (watched != handle && watched != &m_window) || (type != QEvent::Expose && type != QEvent::UpdateRequest))
            return false;
        if (type == QEvent::Expose && !m_mapped && handle->isExposed())
            m_mapped = elapsed();
        m_painting = false;
        m_registerPainting = false;
        // Delivered again, past this filter: the window's own filters (the
        // program waits for the first expose) and handlers see it as usual.
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        if (m_painting && !m_drawn)
            m_drawn = elapsed();
        if (m_registerPainting)
            m_registerDrawn = elapsed();
        return true;
    }

private:
    double elapsed() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    QWidget& m_window;
    QElapsedTimer m_clock;
    std::optional<double> m_mapped;
    std::optional<double> m_drawn;
    std::optional<double> m_registerDrawn;
    bool m_painting = false;
    bool m_registerPainting = false;
    bool m_delivering = false;
};

struct Frame {
    double mapped = 0;
    double drawn = 0;
    double registerDrawn = 0;
};

// Shows `window` and runs the event loop until its first frame is drawn, and
// with `untilRegister` until the register is drawn too.
Frame showUntilDrawn(QWidget& window, bool untilRegister = false)
{
    FirstFrameWatcher watcher(window);
    watcher.shown();
    window.show();
    QElapsedTimer patience;
    patience.start();
    while (!(untilRegister ? watcher.registerDrawn() : watcher.drawn()) && patience.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return {watcher.mappedMilliseconds(), watcher.drawnMilliseconds(), watcher.registerDrawnMilliseconds()};
}

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void report(benchmark::State& state, double mapped, double drawn, double first)
{
    const double n = double(state.iterations());
    state.counters["map_ms"] = mapped / n;
    state.counters["draw_ms"] = drawn / n;
    state.counters["first_draw_ms"] = first;
}

// The baseline: a bare QWidget window of the main window's default size.
Frame bareWindowFrame()
{
    QWidget window;
    window.resize(ZeltoMainWindow::kDefaultWidth, ZeltoMainWindow::kDefaultHeight);
    const Frame frame = showUntilDrawn(window);
    window.hide();
    settle();
    return frame;
}

// The program's main window in the demonstration: `Arg` 0 on a new database
// file each time (first start), 1 on the file a previous start changed and
// left behind (later start). Each iteration first shows the bare window, the
// baseline, so that both meet the machine in the same state; the display's
// warm-up falls on the very first bare window, reported apart.
void BM_DemonstrationWindow(benchmark::State& state)
{
    const bool later = state.range(0) == 1;
    QTemporaryDir folder;
    int starts = 0;
    const QString kept = folder.filePath(QStringLiteral("kept.sqlite3"));
    if (later) {
        // One earlier start with a change, so the file holds the business.
        ZeltoDemoRegister store(ZeltoDemoRepository(kept, false));
        store.changeDemoOperator(ZeltoDemoOperatorRole::supervisor);
    }
    double mapped = 0;
    double drawn = 0;
    double built = 0;
    double registerDrawn = 0;
    double first = -1;
    double bareDrawn = 0;
    double bareFirst = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const Frame bare = bareWindowFrame();
        bareDrawn += bare.drawn;
        if (bareFirst < 0)
            bareFirst = bare.drawn;
        const QString file = later ? kept : folder.filePath(QStringLiteral("start-%1.sqlite3").arg(++starts));
        ZeltoMemorySettingsStore defaults;
        QElapsedTimer making;
        making.start();
        state.ResumeTiming();
        Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")},
                              [file](const std::optional<QString>&) { return zeltoOpenDemoRegister(file); });
        ZeltoMainWindow& window = app.mainWindow();
        const double madeIn = double(making.nsecsElapsed()) / 1e6;
        const Frame frame = showUntilDrawn(window, true);
        state.SetIterationTime(frame.drawn / 1000);
        state.PauseTiming();
        if (window.content().screen() != ContentView::Screen::registerWindow)
            settle();
        if (window.content().screen() != ContentView::Screen::registerWindow)
            state.SkipWithError("the demonstration did not open");
        built += madeIn;
        registerDrawn += frame.registerDrawn;
        mapped += frame.mapped;
        drawn += frame.drawn;
        if (first < 0)
            first = frame.drawn;
        window.hide();
        settle();
        state.ResumeTiming();
    }
    report(state, mapped, drawn, first);
    const double n = double(state.iterations());
    state.counters["construct_ms"] = built / n;
    state.counters["register_drawn_ms"] = registerDrawn / n;
    state.counters["bare_draw_ms"] = bareDrawn / n;
    state.counters["bare_first_draw_ms"] = bareFirst;
    state.counters["x_bare"] = drawn / bareDrawn;
    state.counters["x_bare_register"] = registerDrawn / bareDrawn;
}

// Starts this program as `--startup-child <kind> <file> <start>` and returns
// the milliseconds from just before the start to the child's first frame (its
// register, for the program); negative when the child did not report.
double startChild(const QString& kind, const QString& file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString start = QString::number(ZeltoFirstFrameMark::monotonicMilliseconds(), 'f', 3);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup-child"), kind, file, start});
    if (!child.waitForFinished(30'000))
        return -1;
    bool read = false;
    const double drawn = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble(&read);
    return read ? drawn : -1;
}

// `Arg` 0: each program start on a new database file; 1: on the file the
// earlier starts left.
void BM_StartFromProcess(benchmark::State& state)
{
    const bool later = state.range(0) == 1;
    QTemporaryDir folder;
    int starts = 0;
    const QString kept = folder.filePath(QStringLiteral("kept.sqlite3"));
    if (later && startChild(QStringLiteral("program"), kept) < 0)
        state.SkipWithError("the program did not start");
    double bare = 0;
    double program = 0;
    for (auto _ : state) {
        const QString file = later ? kept : folder.filePath(QStringLiteral("start-%1.sqlite3").arg(++starts));
        const double bareDrawn = startChild(QStringLiteral("bare"), QString());
        const double registerDrawn = startChild(QStringLiteral("program"), file);
        if (bareDrawn < 0 || registerDrawn < 0) {
            state.SkipWithError("a child did not report its first frame");
            break;
        }
        state.SetIterationTime(registerDrawn / 1000);
        bare += bareDrawn;
        program += registerDrawn;
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = bare / n;
    state.counters["x_bare"] = program / bare;
}

// The child of BM_StartFromProcess: the program's own start-up steps (those
// of main, for both windows), then the bare window or the main window with
// its settings file beside the business database; prints the milliseconds since `start`
// at which the window (the register) was drawn.
int runStartupChild(int argc, char** argv)
{
    const QString kind = QString::fromUtf8(argv[2]);
    const QString file = QString::fromUtf8(argv[3]);
    const double start = QByteArray(argv[4]).toDouble();
    ZeltoLocalization::prepare();
    ZeltoMemory::keepFreedMemoryForReuse();
    ZeltoSessionBus::useSessionBusOnly();
    QApplication application(argc, argv);
    ZeltoLocalization::install();
    std::optional<Frame> frame;
    double drawnAt = 0;
    if (kind == QLatin1String("bare")) {
        QWidget window;
        window.resize(ZeltoMainWindow::kDefaultWidth, ZeltoMainWindow::kDefaultHeight);
        frame = showUntilDrawn(window);
        drawnAt = ZeltoFirstFrameMark::monotonicMilliseconds();
    } else {
        // The settings live beside the business: a later start finds what
        // the earlier ones stored (the guide already shown, the window's
        // place), as the program's own settings file keeps them.
        ZeltoQSettingsStore defaults(file + QStringLiteral(".ini"));
        Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")},
                              [file](const std::optional<QString>&) { return zeltoOpenDemoRegister(file); });
        frame = showUntilDrawn(app.mainWindow(), true);
        drawnAt = ZeltoFirstFrameMark::monotonicMilliseconds();
        if (frame->registerDrawn <= 0)
            return 1;
        // A later start finds what this one changed, and the window closed
        // as a cashier closes it.
        settle();
        app.mainWindow().close();
        settle();
        defaults.sync();
    }
    std::printf("%.3f\n", drawnAt - start);
    return 0;
}

constexpr int kIterations = 8;
BENCHMARK(BM_StartFromProcess)->Arg(0)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartFromProcess)->Arg(1)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemonstrationWindow)->Arg(0)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemonstrationWindow)->Arg(1)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && QByteArray(argv[1]) == "--startup-child")
        return runStartupChild(argc, argv);
    // As the program itself does at start-up.
    ZeltoLocalization::prepare();
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    ZeltoLocalization::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
