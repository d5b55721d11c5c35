// A scan in the free local register window, as the cashier's scanner makes
// it: the code typed into the scan field and Enter, until the window has
// drawn what the scan changed (the order line's row, when it is in sight,
// else the order's total). Free local business of 50,000 products and
// 10,000 sales. BM_ScanInTheWindow/N/K: the order holds N lines once the
// scan is in; K 0 scans a product not in the order yet (a new last line,
// taken out again after each iteration), K 1 the product of the first line
// again (its quantity grows).
//
// Its baseline, in the same loop: what the scan costs the store and the
// catalog pane alone, a second register on a copy of the business taking
// the same scan (`add`) and a catalog pane of the same size, on its own,
// handed the store's new state and drawn (`store_pane_ms`). `x_store_pane`
// is the window's time over the baseline's in each repetition. Goal: at
// most 2×, at 1 line as at 100.

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "app/ZeltoWindow.h"
#include "local/ZeltoCatalogView.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/LargeBusiness.h"

#include "CatalogTilePainting.h"

namespace {

constexpr int kProducts = 50'000;
const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The large free local business grown to 50,000 products, each with stock
// for every scan of a run.
ZeltoDemoState business()
{
    ZeltoDemoState state = largeFreeLocalBusiness(ZeltoClock::system(), kInstallation);
    const ZeltoProduct model = state.catalog.front();
    for (int i = int(state.catalog.size()) + 1; i <= kProducts; ++i) {
        ZeltoProduct product = model;
        product.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        product.name = QStringLiteral("Artículo de ferretería número %1").arg(i);
        product.priceCents = 500 + (i * 37) % 250'000;
        product.category = i % 3 ? QStringLiteral("Ferretería") : QStringLiteral("Plomería");
        product.sku = QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0'));
        product.barcode = QStringLiteral("75020%1").arg(i, 8, 10, QLatin1Char('0'));
        state.catalog.push_back(std::move(product));
    }
    for (ZeltoProduct& product : state.catalog)
        product.stock = 100'000;
    state.revision = 1;
    return state;
}

std::shared_ptr<ZeltoDemoRegister> open(const QString& file, const ZeltoDemoState& state)
{
    const ZeltoDemoRepository repository(file, true);
    repository.save(state, 0);
    return std::make_shared<ZeltoDemoRegister>(repository, QStringLiteral("Ferretería Robles"),
                                               QStringLiteral("Lucía Robles"), [] { return kInstallation; });
}

// Notes whether the order line of one product and the order's total were
// painted.
class OrderPaints final : public QObject {
public:
    QString productID;
    bool line = false;
    bool total = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        for (QObject* inside = watched; inside; inside = inside->parent()) {
            if (inside->objectName() == QLatin1String("order-total"))
                total = true;
            if (inside->objectName() == QLatin1String("order-line")
                && inside->property("productID").toString() == productID)
                line = true;
        }
        return false;
    }
};

QWidget* lineRow(QWidget& window, const QString& productID)
{
    for (QWidget* row : window.findChildren<QWidget*>(QStringLiteral("order-line")))
        if (row->property("productID").toString() == productID)
            return row;
    return nullptr;
}

void BM_ScanInTheWindow(benchmark::State& bench)
{
    const int lines = int(bench.range(0));
    const bool again = bench.range(1) == 1;
    QTemporaryDir folder;
    const ZeltoDemoState state = business();
    const std::shared_ptr<ZeltoDemoRegister> store = open(folder.filePath(QStringLiteral("window.sqlite3")), state);
    const std::shared_ptr<ZeltoDemoRegister> bare = open(folder.filePath(QStringLiteral("bare.sqlite3")), state);

    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    ZeltoWindow window(store, settings, printer, false, [] {});
    window.resize(1280, 800);
    window.show();
    settle();
    auto* scanField = window.findChild<QLineEdit*>(QStringLiteral("zelto-local-scan"));
    auto* windowPane = window.findChild<ZeltoCatalogView*>();
    if (!scanField || !windowPane) {
        bench.SkipWithError("the register window has no scan field");
        return;
    }
    scanField->setFocus();
    ZeltoCatalogView pane(bare->state().catalog, bare->state().order.lines, nullptr, nullptr, nullptr, nullptr,
                          nullptr, bare->allowsOutOfStockInCurrentOrder(), settings, false);
    pane.resize(windowPane->size());
    pane.show();
    settle();

    // The order as the scan finds it; the first change after opening
    // encodes every record once, for each store.
    const int before = again ? lines : lines - 1;
    for (int i = 0; i < before; ++i)
        for (ZeltoDemoRegister* each : {store.get(), bare.get()})
            each->add(state.catalog[size_t(1 + i * 7)].id, 1);
    settle();

    OrderPaints paints;
    qApp->installEventFilter(&paints);
    double windowTotal = 0;
    double bareTotal = 0;
    int64_t step = 0;
    size_t linesAtScan = 0;
    for (auto _ : bench) {
        const ZeltoProduct& product =
            again ? state.catalog[1] : state.catalog[size_t(1'000 + (step++ * 2'477) % (kProducts - 1'000))];
        paints.productID = product.id;
        paints.line = false;
        paints.total = false;

        const Clock::time_point start = Clock::now();
        QTest::keyClicks(scanField, product.barcode);
        QTest::keyClick(scanField, Qt::Key_Return);
        settle();
        const Clock::duration took = Clock::now() - start;

        QWidget* row = lineRow(window, product.id);
        auto* list = window.findChild<QScrollArea*>(QStringLiteral("order-lines"));
        const bool inSight =
            row && list && row->mapTo(list->viewport(), QPoint(0, 0)).y() < list->viewport()->height();
        if (!row || !(inSight ? paints.line : paints.total)) {
            bench.SkipWithError("the scan's line was not drawn");
            break;
        }
        bench.SetIterationTime(std::chrono::duration<double>(took).count());
        windowTotal += milliseconds(took);
        linesAtScan = store->state().order.lines.size();

        const Clock::time_point bareStart = Clock::now();
        bare->add(product.id, 1);
        pane.setInputs(bare->state().catalog, bare->state().order.lines, bare->allowsOutOfStockInCurrentOrder());
        settle();
        bareTotal += milliseconds(Clock::now() - bareStart);

        // Outside the timed part: the new line taken out again, so that
        // each scan meets an order of the same size, and the widgets let go
        // deleted, as the event loop deletes them once idle.
        if (!again) {
            for (ZeltoDemoRegister* each : {store.get(), bare.get()})
                each->removeLine(product.id);
            pane.setInputs(bare->state().catalog, bare->state().order.lines, bare->allowsOutOfStockInCurrentOrder());
            settle();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qApp->removeEventFilter(&paints);
    const double n = double(std::max<int64_t>(1, bench.iterations()));
    bench.counters["lines"] = double(linesAtScan);
    bench.counters["store_pane_ms"] = bareTotal / n;
    bench.counters["x_store_pane"] = windowTotal / bareTotal;
}

BENCHMARK(BM_ScanInTheWindow)
    ->ArgsProduct({{1, 100}, {0, 1}})
    ->Iterations(40)
    ->UseManualTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
