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
//
// BM_ScanInTheWindowEveryLength: the same scan at every order length from
// 1 to 100 lines: each iteration an order grown by 100 scans of new lines,
// each timed with its baseline in the same loop, then cleared outside the
// timed part (its rows set aside, as after a sale, for the next order's
// lines). `x_1_10` … `x_91_100`: the window over the baseline for the scans
// that made the order 1 to 10 lines long, 11 to 20, and so on; `x_worst`
// the highest of them in the repetition.

#include <algorithm>
#include <chrono>
#include <string>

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
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/LargeBusiness.h"

#include "CatalogTilePainting.h"
#include "WidgetBenchmarks.h"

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

// The register window on the business, the scan field holding the
// keyboard, and beside it the baseline: a second register on a copy of the
// business and a catalog pane of the window's pane's size.
struct Bed {
    Bed()
    {
        window.resize(1280, 800);
        window.show();
        settle();
        scanField = window.findChild<QLineEdit*>(QStringLiteral("zelto-local-scan"));
        auto* windowPane = window.findChild<ZeltoCatalogView*>();
        if (!scanField || !windowPane) {
            scanField = nullptr;
            return;
        }
        scanField->setFocus();
        pane.resize(windowPane->size());
        pane.show();
        settle();
        qApp->installEventFilter(&paints);
    }
    ~Bed() { qApp->removeEventFilter(&paints); }

    // Both registers' orders hold `lines` lines; the first change after
    // opening encodes every record once, for each store.
    void fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            for (ZeltoDemoRegister* each : {store.get(), bare.get()})
                each->add(state.catalog[size_t(1 + i * 7)].id, 1);
        settle();
    }
    // The product's code typed into the window's scan field and Return,
    // until the window has drawn it: the time it took, in milliseconds; a
    // negative time when the scan's line or the total was not drawn.
    double scan(const ZeltoProduct& product)
    {
        paints.productID = product.id;
        paints.line = false;
        paints.total = false;
        const Clock::time_point start = Clock::now();
        QTest::keyClicks(scanField, product.barcode);
        QTest::keyClick(scanField, Qt::Key_Return);
        settle();
        const double took = milliseconds(Clock::now() - start);
        QWidget* row = lineRow(window, product.id);
        auto* list = window.findChild<QScrollArea*>(QStringLiteral("order-lines"));
        const bool inSight =
            row && list && row->mapTo(list->viewport(), QPoint(0, 0)).y() < list->viewport()->height();
        return row && (inSight ? paints.line : paints.total) ? took : -1;
    }
    // The same scan on the baseline: the second register's change and the
    // pane handed its new state and drawn, in milliseconds.
    double scanBare(const ZeltoProduct& product)
    {
        const Clock::time_point start = Clock::now();
        bare->add(product.id, 1);
        showBare();
        return milliseconds(Clock::now() - start);
    }
    void showBare()
    {
        pane.setInputs(bare->state().catalog, bare->state().order.lines, bare->allowsOutOfStockInCurrentOrder());
        settle();
    }
    // The widgets let go deleted, as the event loop deletes them once idle.
    static void deleteLetGo() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QTemporaryDir folder;
    const ZeltoDemoState state = business();
    const std::shared_ptr<ZeltoDemoRegister> store = open(folder.filePath(QStringLiteral("window.sqlite3")), state);
    const std::shared_ptr<ZeltoDemoRegister> bare = open(folder.filePath(QStringLiteral("bare.sqlite3")), state);
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    ZeltoWindow window{store, settings, printer, false, [] {}};
    QLineEdit* scanField = nullptr;
    ZeltoCatalogView pane{bare->state().catalog, bare->state().order.lines, nullptr, nullptr, nullptr, nullptr,
                          nullptr, bare->allowsOutOfStockInCurrentOrder(), settings, false};
    OrderPaints paints;
};

void BM_ScanInTheWindow(benchmark::State& bench)
{
    const int lines = int(bench.range(0));
    const bool again = bench.range(1) == 1;
    Bed b;
    if (!b.scanField) {
        bench.SkipWithError("the register window has no scan field");
        return;
    }
    // The order as the scan finds it.
    b.fill(again ? lines : lines - 1);

    double windowTotal = 0;
    double bareTotal = 0;
    int64_t step = 0;
    size_t linesAtScan = 0;
    for (auto _ : bench) {
        const ZeltoProduct& product =
            again ? b.state.catalog[1] : b.state.catalog[size_t(1'000 + (step++ * 2'477) % (kProducts - 1'000))];
        const double took = b.scan(product);
        if (took < 0) {
            bench.SkipWithError("the scan's line was not drawn");
            break;
        }
        bench.SetIterationTime(took / 1e3);
        windowTotal += took;
        linesAtScan = b.store->state().order.lines.size();
        bareTotal += b.scanBare(product);

        // Outside the timed part: the new line taken out again, so that
        // each scan meets an order of the same size.
        if (!again) {
            for (ZeltoDemoRegister* each : {b.store.get(), b.bare.get()})
                each->removeLine(product.id);
            b.showBare();
        }
        Bed::deleteLetGo();
    }
    const double n = double(std::max<int64_t>(1, bench.iterations()));
    bench.counters["lines"] = double(linesAtScan);
    bench.counters["store_pane_ms"] = bareTotal / n;
    bench.counters["x_store_pane"] = windowTotal / bareTotal;
}

void BM_ScanInTheWindowEveryLength(benchmark::State& bench)
{
    constexpr int kLongest = 100;
    constexpr int kBand = 10;
    Bed b;
    if (!b.scanField) {
        bench.SkipWithError("the register window has no scan field");
        return;
    }
    const auto clear = [&b] {
        for (ZeltoDemoRegister* each : {b.store.get(), b.bare.get()})
            each->clearOrder();
        b.showBare();
        Bed::deleteLetGo();
    };
    // A first order as long makes the rows; later orders take them from
    // those set aside.
    b.fill(kLongest);
    clear();

    double windowTotals[kLongest / kBand] = {};
    double bareTotals[kLongest / kBand] = {};
    int64_t order = 0;
    for (auto _ : bench) {
        double grown = 0;
        for (int line = 0; line < kLongest; ++line) {
            const ZeltoProduct& product =
                b.state.catalog[size_t(1'000 + ((order * kLongest + line) * 2'477) % (kProducts - 1'000))];
            const double took = b.scan(product);
            if (took < 0) {
                bench.SkipWithError("the scan's line was not drawn");
                return;
            }
            windowTotals[line / kBand] += took;
            bareTotals[line / kBand] += b.scanBare(product);
            grown += took;
        }
        ++order;
        bench.SetIterationTime(grown / 1e3);
        clear();
    }
    double worst = 0;
    for (int band = 0; band < kLongest / kBand; ++band) {
        const double ratio = windowTotals[band] / bareTotals[band];
        worst = std::max(worst, ratio);
        bench.counters["x_" + std::to_string(band * kBand + 1) + "_" + std::to_string((band + 1) * kBand)] = ratio;
    }
    bench.counters["x_worst"] = worst;
}

BENCHMARK(BM_ScanInTheWindowEveryLength)
    ->Iterations(4)
    ->UseManualTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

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
    return runWidgetBenchmarks(argc, argv);
}
