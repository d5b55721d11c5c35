// The audit sheet of a busy shift (2,000 sales and 200 movements; its audit
// page holds the 200 events the service sends at most, all movements) from
// its opening to its first painted frame, offscreen at the sheet's own size.
// Each iteration opens the sheet, waits until a card has been painted and
// closes it; then, in the same loop, opens the baseline the same way: a
// bare QListView over a QStringListModel of the 200 titles, until its
// viewport has been painted. The goal is at most twice the baseline.
//
// BM_ReportFirstPage is the report sheet of that shift's close, from its
// opening to its first previewed page: the first paint of the preview
// after its page came out of the PDF renderer. The baseline, in the same
// loop: the same lines written on one page by a bare QPdfWriter, loaded
// into a QPdfDocument and shown by a bare QPdfView, to the same moment.

#include <chrono>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QListView>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPdfWriter>
#include <QStringListModel>

#include "connected/cash/ZeltoConnectedCashAuditPanel.h"
#include "connected/cash/ZeltoConnectedCashEventsView.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"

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

// Whether the preview has shown a page: a paint of its viewport after its
// renderer handed over a page.
class PageWatch final : public QObject {
public:
    bool shown = false;

    // Follows the first PDF view that appears under `root`.
    void follow(QWidget& root)
    {
        if (m_view)
            return;
        m_view = root.findChild<QPdfView*>();
        if (!m_view)
            return;
        if (auto* renderer = m_view->findChild<QPdfPageRenderer*>())
            connect(renderer, &QPdfPageRenderer::pageRendered, this, [this] { m_rendered = true; });
        else
            m_rendered = true;  // a view that renders as it paints
        m_view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_rendered)
            shown = true;
        return false;
    }

private:
    QPointer<QPdfView> m_view;
    bool m_rendered = false;
};

template <class Open>
double toFirstPage(Open&& open)
{
    PageWatch watch;
    const auto start = Clock::now();
    auto shown = open();
    while (!watch.shown) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        watch.follow(*shown);
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    shown.reset();
    QCoreApplication::processEvents();
    return elapsed;
}

// The close's lines as a bare writer puts them on a Letter page.
QByteArray barePage(const ZeltoConnectedCashClosure& closure, const QString& registerName)
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&writer);
    const QStringList lines = {QStringLiteral("Reporte de cierre de caja"), registerName,
                               QStringLiteral("Efectivo esperado ") + ZeltoMoney::formatted(closure.expectedCents),
                               QStringLiteral("Efectivo contado ") + ZeltoMoney::formatted(closure.countedCents),
                               QStringLiteral("Diferencia ") + ZeltoMoney::formatted(closure.differenceCents),
                               QStringLiteral("Nota del cierre"), closure.note};
    double y = 46;
    for (const QString& line : lines) {
        painter.drawText(QPointF(46, y), line);
        y += 24;
    }
    painter.end();
    return sink.data();
}

void BM_ReportFirstPage(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer(settings);
    const QString registerName = QStringLiteral("Caja 1");
    // Filled by name, so that a figure the closure gains later is left at
    // its default here rather than breaking the build.
    ZeltoConnectedCashClosure closure;
    closure.expectedCents = 2'831'655;
    closure.countedCents = 2'830'655;
    closure.differenceCents = -1'000;
    closure.note = QStringLiteral("Faltó una moneda de 10 pesos");
    closure.closedAt = QStringLiteral("2026-03-02T23:58:41.000Z");
    closure.approvalStatus = QStringLiteral("approved");
    closure.sessionID = QStringLiteral("shift-today");
    ZeltoConnectedCashSettlement settlement;
    settlement.expectedCents = closure.expectedCents;
    settlement.countedCents = closure.countedCents;
    settlement.differenceCents = closure.differenceCents;
    settlement.note = closure.note;
    settlement.salesCents = 4'640'000;
    settlement.taxCents = 640'000;
    double baseline = 0;
    for (auto _ : state) {
        const double report = toFirstPage([&] {
            auto panel = std::make_unique<ZeltoConnectedCashReportPanel>(
                registerName, closure, settlement,
                []() -> QCoro::Task<ZeltoThermalCashClose> { throw std::runtime_error("no ticket here"); }, &printer,
                kZone);
            panel->resize(625, 650);
            panel->show();
            return panel;
        });
        state.SetIterationTime(report / 1000);
        state.PauseTiming();
        std::unique_ptr<QPdfDocument> document;
        std::unique_ptr<QBuffer> bytes;
        baseline += toFirstPage([&] {
            bytes = std::make_unique<QBuffer>();
            bytes->setData(barePage(closure, registerName));
            bytes->open(QIODevice::ReadOnly);
            document = std::make_unique<QPdfDocument>();
            document->load(bytes.get());
            auto root = std::make_unique<QWidget>();
            auto* view = new QPdfView(root.get());
            view->setPageMode(QPdfView::PageMode::MultiPage);
            view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            view->setDocument(document.get());
            view->resize(625, 650);
            root->resize(625, 650);
            root->show();
            return root;
        });
        state.ResumeTiming();
    }
    state.counters["baseline_ms"] = baseline / double(state.iterations());
}

BENCHMARK(BM_AuditSheetFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportFirstPage)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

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
