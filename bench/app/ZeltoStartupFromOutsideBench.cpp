// The start-up as a cashier waits for it, timed from outside the program:
// each iteration starts the real program (quembino-zelto, the demonstration)
// and a bare Qt Widgets program (ZeltoBareWindow, a window of the main
// window's size and nothing else) as new processes, one right after the
// other, under the same platform plugin (offscreen, or xcb on a display).
// Each writes the monotonic clock at its first frame (for the program, the
// register's first frame, not the start-up card before it) to the file
// named by ZELTO_FIRST_FRAME_MARK, and ends; the time is taken from just
// before the process is started to that frame. Neither program runs any of
// the other's start steps.
//
// `Arg` 0, a first start: every start of either program gets a new empty
// home (HOME and the XDG configuration, data, cache and state folders), so
// the program finds no settings and no business and makes them. `Arg` 1, a
// later start: each program keeps its home from one start to the next,
// after one start beforehand.
//
// Counters per repetition: `bare_ms` and `program_ms` (the mean start of
// each), `x_bare` (their ratio) and `load` (the 1-minute load average at the
// repetition's end). The order of the two starts alternates from one
// iteration to the next.

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/ZeltoFirstFrameMark.h"

namespace {

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// One program's home: the folders a first start finds empty.
class Home {
public:
    Home()
    {
        for (const char* folder : {"config", "data", "cache", "state"})
            QDir(m_folder.path()).mkpath(QString::fromLatin1(folder));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString root = m_folder.path();
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        environment.insert(QString::fromLatin1(ZeltoFirstFrameMark::kVariable), markPath());
        return environment;
    }

    QString markPath() const { return m_folder.filePath(QStringLiteral("first-frame")); }

private:
    QTemporaryDir m_folder;
};

// Starts `program` in `home` and returns the milliseconds from just before
// its start to its first frame; negative when it reported none.
double startedUntilDrawn(const QString& program, const Home& home)
{
    QFile::remove(home.markPath());
    QProcess child;
    child.setProcessEnvironment(home.environment());
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const double before = ZeltoFirstFrameMark::monotonicMilliseconds();
    child.start(program, {});
    if (!child.waitForFinished(60'000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    QFile mark(home.markPath());
    if (!mark.open(QIODevice::ReadOnly))
        return -1;
    bool read = false;
    const double drawnAt = mark.readAll().toDouble(&read);
    return read ? drawnAt - before : -1;
}

void BM_StartFromOutside(benchmark::State& state)
{
    const bool later = state.range(0) == 1;
    const QString program = QStringLiteral(ZELTO_PROGRAM_PATH);
    const QString bare = QStringLiteral(ZELTO_BARE_WINDOW_PATH);
    std::optional<Home> programHome;
    std::optional<Home> bareHome;
    if (later) {
        programHome.emplace();
        bareHome.emplace();
        if (startedUntilDrawn(program, *programHome) < 0 || startedUntilDrawn(bare, *bareHome) < 0)
            state.SkipWithError("a program did not draw its first frame");
    }
    double bareTotal = 0;
    double programTotal = 0;
    int iteration = 0;
    for (auto _ : state) {
        if (!later) {
            programHome.emplace();
            bareHome.emplace();
        }
        double bareDrawn = 0;
        double programDrawn = 0;
        if (iteration++ % 2 == 0) {
            bareDrawn = startedUntilDrawn(bare, *bareHome);
            programDrawn = startedUntilDrawn(program, *programHome);
        } else {
            programDrawn = startedUntilDrawn(program, *programHome);
            bareDrawn = startedUntilDrawn(bare, *bareHome);
        }
        if (bareDrawn < 0 || programDrawn < 0) {
            state.SkipWithError("a program did not draw its first frame");
            break;
        }
        state.SetIterationTime(programDrawn / 1000);
        bareTotal += bareDrawn;
        programTotal += programDrawn;
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["bare_ms"] = bareTotal / n;
    state.counters["program_ms"] = programTotal / n;
    state.counters["x_bare"] = bareTotal > 0 ? programTotal / bareTotal : 0;
    state.counters["load"] = loadAverage();
}

double least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double most(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

constexpr int kIterations = 8;
BENCHMARK(BM_StartFromOutside)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);

}  // namespace

int main(int argc, char** argv)
{
    // Both programs are started under the same platform plugin: a display's
    // when one is named, offscreen otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
