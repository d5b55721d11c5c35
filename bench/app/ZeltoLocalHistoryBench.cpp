// The free local register window on a business a year old, from the
// cashier's action to its result painted, against the same window on the
// same catalog with 100 sales in the same loop. The businesses
// (businessOfAYear: 5,000 products, 300 customers, a shift a day) hold N
// past sales over the year, N = 30,000 or 100,000, and 100 for the
// baseline; each iteration takes the action once on each, in turns.
//
// BM_FirstScan/N: the register opened on the stored business, as a program
// started anew (the store reads the file, the window is made and drawn),
// then a product's barcode typed into the scan field and Enter, until the
// order line's row is painted; `later_scan_ms`, a second scan in the same
// window; `opening_ms` and `baseline_opening_ms`, the opening and first
// drawing of each window, untimed. BM_SalesPane/N: "Ventas" pressed in the
// sidebar until the sales table has painted its rows. BM_FolioSearch/N: the
// folio of an old sale typed into the sales pane's search, key by key as a
// person types, each key handled before the next, until the table has
// painted that sale alone.
// BM_CloseShift/N: once the shift has taken 20 sales and its close sheet
// holds the counted cash, "Cerrar turno" pressed until the "Turno cerrado"
// sheet is painted. `baseline_ms` is the 100-sale window's time, `x_baseline`
// the window's time over it per repetition. Goal: within 2× at 30,000 and
// at 100,000 past sales.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/ZeltoWindow.h"
#include "domain/ZeltoTotals.h"
#include "local/ZeltoCashClosingView.h"
#include "local/ZeltoCashClosureDetails.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/LargeBusiness.h"

#include "CatalogTilePainting.h"
#include "WidgetBenchmarks.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
constexpr int kBaselineSales = 100;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Notes whether a widget the caller looks for was painted.
class Painted final : public QObject {
public:
    std::function<bool(QObject*)> wanted;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen && wanted && wanted(watched))
            seen = true;
        return false;
    }
};

// Times `action` until `wanted` is painted; nothing when it never was.
std::optional<double> timeUntilPainted(const std::function<void()>& action, std::function<bool(QObject*)> wanted)
{
    Painted painted;
    painted.wanted = std::move(wanted);
    qApp->installEventFilter(&painted);
    const Clock::time_point start = Clock::now();
    action();
    for (int round = 0; round < 200 && !painted.seen; ++round)
        settle();
    const Clock::duration took = Clock::now() - start;
    qApp->removeEventFilter(&painted);
    if (!painted.seen)
        return std::nullopt;
    return milliseconds(took);
}

// A business of `sales` past sales stored in its own file of `folder`.
QString storedBusiness(const QTemporaryDir& folder, int sales)
{
    const QString file = folder.filePath(QStringLiteral("business-%1.sqlite3").arg(sales));
    ZeltoDemoRepository(file, true).save(businessOfAYear(ZeltoClock::system(), kInstallation, sales), 0);
    return file;
}

// The register window on the business of `file`, opened as a program
// started anew opens it, shown and drawn.
struct OpenedWindow {
    std::shared_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoWindow> window;

    OpenedWindow(const QString& file, ZeltoSettingsStore& settings, ZeltoThermalPrinter& printer)
        : store(std::make_shared<ZeltoDemoRegister>(ZeltoDemoRepository(file, true), QStringLiteral("Ferretería Robles"),
                                                    QStringLiteral("Lucía Robles"), [] { return kInstallation; })),
          window(std::make_unique<ZeltoWindow>(store, settings, printer, false, [] {}))
    {
        window->resize(1280, 800);
        window->show();
        settle();
    }
    ~OpenedWindow()
    {
        window.reset();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZeltoDeferredRelease::settle();
    }

    template <class Widget = QWidget>
    Widget* find(const QString& name) const
    {
        return window->findChild<Widget*>(name);
    }
};

// The program's settings and printer, one for every window.
struct Program {
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
};

// A run's times, the window on N sales and the baseline's, in milliseconds.
struct Times {
    double measured = 0;
    double baseline = 0;

    // One iteration's times, the window's the one the benchmark reports.
    void add(benchmark::State& bench, const double (&took)[2])
    {
        bench.SetIterationTime(took[0] / 1'000);
        measured += took[0];
        baseline += took[1];
    }

    void report(benchmark::State& bench) const
    {
        const double n = double(std::max<int64_t>(1, bench.iterations()));
        bench.counters["baseline_ms"] = baseline / n;
        bench.counters["x_baseline"] = measured / baseline;
    }
};

// A product of the shared catalog far from its first ones, another for each
// step.
const ZeltoProduct& scanned(const ZeltoDemoRegister& store, int64_t step)
{
    const std::vector<ZeltoProduct>& catalog = store.state().catalog;
    return catalog[size_t(1'000 + (step * 977) % 3'900)];
}

// The row of `productID`'s order line, when painted.
std::function<bool(QObject*)> orderLine(const QString& productID)
{
    return [productID](QObject* watched) {
        for (QObject* inside = watched; inside; inside = inside->parent())
            if (inside->objectName() == QLatin1String("order-line")
                && inside->property("productID").toString() == productID)
                return true;
        return false;
    };
}

std::optional<double> scan(OpenedWindow& opened, const ZeltoProduct& product)
{
    auto* field = opened.find<QLineEdit>(QStringLiteral("zelto-local-scan"));
    if (!field)
        return std::nullopt;
    field->setFocus();
    return timeUntilPainted(
        [&] {
            QTest::keyClicks(field, product.barcode);
            QTest::keyClick(field, Qt::Key_Return);
        },
        orderLine(product.id));
}

void BM_FirstScan(benchmark::State& bench)
{
    QTemporaryDir folder;
    Program program;
    const QString files[2] = {storedBusiness(folder, int(bench.range(0))), storedBusiness(folder, kBaselineSales)};
    Times times;
    double later = 0;
    double opened_ms[2] = {};
    int64_t step = 0;
    for (auto _ : bench) {
        double took[2] = {};
        for (int which : {0, 1}) {
            const Clock::time_point opening = Clock::now();
            OpenedWindow opened(files[which], program.settings, program.printer);
            opened_ms[which] += milliseconds(Clock::now() - opening);
            const ZeltoProduct first = scanned(*opened.store, step);
            const ZeltoProduct second = scanned(*opened.store, step + 1);
            const std::optional<double> firstScan = scan(opened, first);
            const std::optional<double> laterScan = scan(opened, second);
            if (!firstScan || !laterScan) {
                bench.SkipWithError("a scan's line was not drawn");
                return;
            }
            took[which] = *firstScan;
            if (which == 0)
                later += *laterScan;
            // Outside the timed part: the order as it was, for the next
            // opening.
            opened.store->removeLine(first.id);
            opened.store->removeLine(second.id);
        }
        ++step;
        times.add(bench, took);
    }
    times.report(bench);
    const double n = double(std::max<int64_t>(1, bench.iterations()));
    bench.counters["later_scan_ms"] = later / n;
    // Opening the register and drawing its window, outside the timed part.
    bench.counters["opening_ms"] = opened_ms[0] / n;
    bench.counters["baseline_opening_ms"] = opened_ms[1] / n;
}

// The section's sidebar row.
QPushButton* sectionRow(const OpenedWindow& opened, const char* section)
{
    return opened.find<QPushButton>(QStringLiteral("zelto-pos-") + QLatin1String(section));
}

// The window on the business of N past sales and the baseline's, each
// showing `section` (the register's own when none).
struct Windows {
    QTemporaryDir folder;
    Program program;
    OpenedWindow opened[2];

    Windows(int sales, const char* section)
        : opened{{storedBusiness(folder, sales), program.settings, program.printer},
                 {storedBusiness(folder, kBaselineSales), program.settings, program.printer}}
    {
        if (!section)
            return;
        for (OpenedWindow& window : opened)
            sectionRow(window, section)->click();
        settle();
    }
};

// The sales table's rows, when painted with `rows` of them (any, when
// negative) and the first row's folio `folio` (any, when empty).
std::function<bool(QObject*)> salesRows(int rows, const QString& folio)
{
    return [rows, folio](QObject* watched) {
        auto* table = qobject_cast<QTableView*>(watched->parent());
        if (!table || table->objectName() != QLatin1String("zelto-local-sales-table")
            || watched != table->viewport())
            return false;
        const QAbstractItemModel* model = table->model();
        const int count = model->rowCount();
        return count > 0 && (rows < 0 || count == rows)
               && (folio.isEmpty() || model->index(0, 0).data().toString() == folio);
    };
}

void BM_SalesPane(benchmark::State& bench)
{
    Windows both(int(bench.range(0)), nullptr);
    OpenedWindow (&windows)[2] = both.opened;
    Times times;
    for (auto _ : bench) {
        double took[2] = {};
        for (int which : {0, 1}) {
            OpenedWindow& opened = windows[which];
            QPushButton* sales = sectionRow(opened, "sales");
            const std::optional<double> shown = timeUntilPainted([&] { sales->click(); }, salesRows(-1, QString()));
            if (!shown) {
                bench.SkipWithError("the sales table was not drawn");
                return;
            }
            took[which] = *shown;
            // Outside the timed part: back to selling, the pane let go.
            sectionRow(opened, "register")->click();
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        times.add(bench, took);
    }
    times.report(bench);
}

void BM_FolioSearch(benchmark::State& bench)
{
    Windows both(int(bench.range(0)), "sales");
    OpenedWindow (&windows)[2] = both.opened;
    Times times;
    int64_t step = 0;
    for (auto _ : bench) {
        double took[2] = {};
        for (int which : {0, 1}) {
            OpenedWindow& opened = windows[which];
            auto* field = opened.find<QLineEdit>(QStringLiteral("zelto-local-sales-search"));
            // A sale of the business's first weeks, another at each step.
            const std::deque<ZeltoSale>& sales = opened.store->state().sales;
            const QString folio = sales[sales.size() - 1 - size_t(3 + step * 7) % (sales.size() / 10)].order.folio();
            field->setFocus();
            const std::optional<double> found = timeUntilPainted(
                [&] {
                    for (const QChar key : folio) {
                        QTest::keyClicks(field, QString(key));
                        settle();
                    }
                },
                salesRows(1, folio));
            if (!found) {
                bench.SkipWithError("the sale searched was not drawn");
                return;
            }
            took[which] = *found;
            field->clear();
            settle();
        }
        ++step;
        times.add(bench, took);
    }
    times.report(bench);
}

// Sells `count` sales of two lines in cash through the store.
void sell(ZeltoDemoRegister& store, int count, int64_t step)
{
    for (int i = 0; i < count; ++i) {
        store.add(scanned(store, step * count + i).id, 1);
        store.add(scanned(store, step * count + i + 1).id, 2);
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        store.complete(order, ZeltoPayment{ZeltoPayment::Method::cash,
                                           {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}});
    }
}

void BM_CloseShift(benchmark::State& bench)
{
    Windows both(int(bench.range(0)), "cash");
    OpenedWindow (&windows)[2] = both.opened;
    Times times;
    int64_t step = 0;
    for (auto _ : bench) {
        double took[2] = {};
        for (int which : {0, 1}) {
            OpenedWindow& opened = windows[which];
            // Outside the timed part: the shift's sales, its close sheet
            // opened and the counted cash typed.
            sell(*opened.store, 20, step);
            settle();
            QPushButton* prepare = nullptr;
            for (QPushButton* button : opened.window->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Preparar cierre") && button->isVisible())
                    prepare = button;
            if (!prepare) {
                bench.SkipWithError("no shift to close");
                return;
            }
            prepare->click();
            settle();
            auto* sheet = opened.window->findChild<ZeltoCashClosingView*>();
            const std::optional<ZeltoShift>& shift = opened.store->state().activeShift;
            QLineEdit* counted = nullptr;
            for (QLineEdit* field : sheet ? sheet->findChildren<QLineEdit*>() : QList<QLineEdit*>())
                if (field->accessibleName() == QLatin1String("Efectivo contado"))
                    counted = field;
            auto* submit = sheet ? sheet->findChild<QPushButton*>(QStringLiteral("cash-close-submit")) : nullptr;
            if (!counted || !submit || !shift) {
                bench.SkipWithError("no close sheet");
                return;
            }
            const int64_t expected = shift->expectedCash(opened.store->state().sales);
            QTest::keyClicks(counted, QStringLiteral("%1.%2").arg(expected / 100).arg(expected % 100, 2, 10, QLatin1Char('0')));
            settle();

            const std::optional<double> closed = timeUntilPainted([&] { submit->click(); }, [](QObject* watched) {
                for (QObject* inside = watched; inside; inside = inside->parent())
                    if (auto* details = qobject_cast<ZeltoCashClosureDetails*>(inside))
                        return details->windowTitle() == QLatin1String("Turno cerrado");
                return false;
            });
            if (!closed || opened.store->state().activeShift) {
                bench.SkipWithError("the shift was not closed");
                return;
            }
            took[which] = *closed;
            // Outside the timed part: the sheet closed and the next shift
            // opened.
            if (auto* details = opened.window->findChild<ZeltoCashClosureDetails*>())
                details->accept();
            settle();
            opened.store->openShift(100'000);
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ++step;
        times.add(bench, took);
    }
    times.report(bench);
}

void statistics(benchmark::internal::Benchmark* bench)
{
    bench->Arg(30'000)
        ->Arg(100'000)
        ->UseManualTime()
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FirstScan)->Apply(statistics)->Iterations(4);
BENCHMARK(BM_SalesPane)->Apply(statistics)->Iterations(20);
BENCHMARK(BM_FolioSearch)->Apply(statistics)->Iterations(20);
BENCHMARK(BM_CloseShift)->Apply(statistics)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
