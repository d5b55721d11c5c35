// The audit sheet of a busy shift (2,000 sales and 200 movements; its audit
// page holds the 200 events the service sends at most, all movements) from
// its opening to its first painted frame, offscreen at the sheet's own size.
// Each iteration opens the sheet, waits until a card has been painted and
// closes it; then, in the same loop, opens the baseline the same way: a
// bare QListView over a QStringListModel of the 200 titles, until its
// viewport has been painted. The goal is at most twice the baseline.

#include <chrono>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include "connected/cash/ZeltoConnectedCashAuditPanel.h"
#include "connected/cash/ZeltoConnectedCashEventsView.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kEvents = 200;
const QSize kSheet(650, 510);
const QTimeZone kZone("America/Mexico_City");

using Clock = std::chrono::steady_clock;

ZeltoConnectedCashAudit busyShift()
{
    const char* kinds[] = {"deposit", "withdraw", "adjust"};
    ZeltoConnectedCashAudit audit;
    const QDateTime start(QDate(2026, 3, 2), QTime(14, 0), QTimeZone::utc());
    for (int number = 0; number < kEvents; ++number) {
        ZeltoConnectedCashEvent event;
        event.id = QStringLiteral("ev-shift-today-%1").arg(number);
        event.eventType = QStringLiteral("movement_created");
        event.actorId = QStringLiteral("user-1");
        event.actorName = QStringLiteral("Ana Martínez");
        event.actorRole = QStringLiteral("cajero");
        event.note = QStringLiteral("Pago a proveedor de insumos, factura %1").arg(10'000 + number);
        event.date = start.addSecs(number * 97);
        event.metadata.movementType = QString::fromLatin1(kinds[number % 3]);
        event.metadata.amountCents = 5'000 + number * 13;
        event.metadata.reference = QStringLiteral("F-%1").arg(number);
        audit.events.push_back(std::move(event));
    }
    return audit;
}

// Whether a widget of the watched name has been painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QString name) : m_name(std::move(name)) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == m_name)
            painted = true;
        return false;
    }

private:
    QString m_name;
};

// Milliseconds from `open` until a widget named `name` is painted.
template <class Open>
double toFirstFrame(const QString& name, Open&& open)
{
    PaintWatch watch(name);
    qApp->installEventFilter(&watch);
    const auto start = Clock::now();
    auto shown = open();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    qApp->removeEventFilter(&watch);
    shown.reset();
    QCoreApplication::processEvents();
    return elapsed;
}

void BM_AuditSheetFirstFrame(benchmark::State& state)
{
    const ZeltoConnectedCashAudit audit = busyShift();
    QStringList titles;
    for (const ZeltoConnectedCashEvent& event : audit.events)
        titles << ZeltoConnectedCashEventsView::title(event);
    const auto load = [&audit]() -> QCoro::Task<ZeltoConnectedCashAudit> { co_return audit; };
    // How many cards the first frame needs.
    int cards = 0;
    {
        ZeltoConnectedCashAuditPanel counted(load, nullptr, nullptr, kZone);
        counted.resize(kSheet);
        counted.show();
        QCoreApplication::processEvents();
        cards = int(counted.findChildren<QWidget*>(QStringLiteral("zelto-connected-cash-event")).size());
    }
    double baseline = 0;
    for (auto _ : state) {
        const double sheet = toFirstFrame(QStringLiteral("zelto-connected-cash-event"), [&] {
            auto panel = std::make_unique<ZeltoConnectedCashAuditPanel>(load, nullptr, nullptr, kZone);
            panel->resize(kSheet);
            panel->show();
            return panel;
        });
        state.SetIterationTime(sheet / 1000);
        state.PauseTiming();
        baseline += toFirstFrame(QStringLiteral("bare-list-viewport"), [&] {
            auto list = std::make_unique<QListView>();
            auto* model = new QStringListModel(titles, list.get());
            list->setModel(model);
            list->viewport()->setObjectName(QStringLiteral("bare-list-viewport"));
            list->resize(kSheet);
            list->show();
            return list;
        });
        state.ResumeTiming();
    }
    state.counters["baseline_ms"] = baseline / double(state.iterations());
    state.counters["cards_first_frame"] = cards;
}

BENCHMARK(BM_AuditSheetFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
