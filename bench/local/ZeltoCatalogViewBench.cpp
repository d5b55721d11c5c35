// The catalog of a hardware shop, 50,000 products with accented names, as
// the cashier searches it: opening the local register's catalog pane and
// typing a word letter by letter (each keystroke timed until the pane is
// laid out and painted), and one keystroke through the shared tile grid
// alone (match on name and SKU, shown items, grid). Each keystroke is
// compared, in the same run, with a bare scan of the same names.
//
// BM_CatalogPaneChange is a store change as the register window hands it
// to the pane, with 1, 200, 2,000 or 50,000 subcategories among the 50,000
// products: a scan (one more line in the order) and a sale (the order
// emptied, the article's stock one lower), one after the other, each timed
// until laid out and painted and followed, in the same loop, by the
// baseline: one pass folding every product's category and subcategory.

#include <chrono>
#include <ctime>
#include <random>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCatalogView.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogSearchIndex.h"

#include "CatalogTilePainting.h"

namespace {

constexpr int kProducts = 50'000;
// Typed letter by letter; "c" alone matches most of the catalog.
const QString kWord = QStringLiteral("ceramica");
const QSize kWindow(1'100, 800);

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

double cpuMilliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

const std::vector<ZeltoProduct>& catalog()
{
    static const std::vector<ZeltoProduct> products = [] {
        const char* things[] = {"Tornillo", "Cerámica", "Pijas para tablaroca", "Tubería PVC", "Llave española",
                                "Ñandú de peluche", "Café molido", "Cinta métrica", "Clavo para concreto",
                                "Taquete de expansión", "Brocha de cerdas", "Lija de agua", "Manguera reforzada",
                                "Foco ahorrador", "Cable eléctrico calibre", "Pegazulejo", "Codo de cobre"};
        const char* details[] = {"hexagonal galvanizado", "esmaltada para baño", "punta broca", "cédula 40",
                                 "acero cromo vanadio", "edición limitada", "tostado medio", "contra impacto",
                                 "de acero templado", "de nailon", "mango de madera", "grano fino", "jardín",
                                 "luz cálida", "para intemperie", "gris", "soldable"};
        const char* categories[] = {"Ferretería", "Plomería", "Eléctrico", "Pintura", "Cafetería"};
        std::mt19937 random(20260301);
        std::vector<ZeltoProduct> made;
        made.reserve(kProducts);
        for (int number = 0; number < kProducts; ++number) {
            ZeltoProduct product;
            product.id = QStringLiteral("P%1").arg(number, 6, 10, QLatin1Char('0'));
            product.name = QStringLiteral("%1 %2 nº %3")
                               .arg(QString::fromUtf8(things[random() % std::size(things)]),
                                    QString::fromUtf8(details[random() % std::size(details)]))
                               .arg(number % 997);
            product.sku = QStringLiteral("FER-%1").arg(number, 6, 10, QLatin1Char('0'));
            product.barcode = QStringLiteral("750%1").arg(number, 10, 10, QLatin1Char('0'));
            product.category = QString::fromUtf8(categories[random() % std::size(categories)]);
            product.priceCents = 100 + int64_t(random() % 500'000);
            product.stock = int64_t(random() % 300);
            made.push_back(std::move(product));
        }
        return made;
    }();
    return products;
}

void press(QWidget* field, Qt::Key key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &down);
    QCoreApplication::sendEvent(field, &up);
}

// A bare linear scan of the names, case and accents ignored: each name is
// folded as it is compared.
int foldedScan(const QString& query)
{
    const QString needle = ZeltoText::folded(query);
    int found = 0;
    for (const ZeltoProduct& product : catalog())
        found += ZeltoText::folded(product.name).contains(needle) ? 1 : 0;
    return found;
}

// Qt's own case-insensitive search of the names, accents not ignored.
int caseInsensitiveScan(const QString& query)
{
    int found = 0;
    for (const ZeltoProduct& product : catalog())
        found += product.name.contains(query, Qt::CaseInsensitive) ? 1 : 0;
    return found;
}

// Wall and CPU time of one step: CPU of the whole process (Qt fills large
// areas on helper threads) and of the main thread alone.
struct Timed {
    double wall = 0;
    double cpu = 0;
    double mainCpu = 0;

    template <class Step> static Timed of(Step&& step)
    {
        const auto start = Clock::now();
        const double cpuStart = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainStart = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
        step();
        return {milliseconds(Clock::now() - start), cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart,
                cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - mainStart};
    }
    Timed& operator+=(const Timed& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        mainCpu += other.mainCpu;
        return *this;
    }
};

// A keystroke's figures against a baseline scan of the same run.
void report(benchmark::State& state, const char* name, const Timed& keystrokes, const Timed& scans)
{
    const double n = double(state.iterations());
    state.counters[std::string(name) + "_ms"] = scans.wall / n;
    state.counters["x_" + std::string(name)] = keystrokes.wall / scans.wall;
    state.counters["x_" + std::string(name) + "_cpu"] = keystrokes.cpu / scans.cpu;
}

void BM_OpenCatalogPane(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    double growth = 0;
    double handover = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The window hands the pane its own copy of the catalog.
        std::vector<ZeltoProduct> handed;
        handover += Timed::of([&] { handed = catalog(); }).wall;
        const double before = residentMegabytes();
        state.ResumeTiming();
        const Timed opened = Timed::of([&] {
            ZeltoCatalogView pane(std::move(handed), {}, {}, {}, {}, {}, {}, false, settings, false);
            pane.resize(kWindow);
            pane.show();
            settle();
            growth = std::max(growth, residentMegabytes() - before);
        });
        state.SetIterationTime(opened.wall / 1000);
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["catalog_copy_ms"] = handover / double(state.iterations());
}

// Types the first `Arg` letters of the word; times the last one until the
// pane is laid out and painted.
void BM_CatalogPaneKeystroke(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    std::vector<ZeltoProduct> handed = catalog();
    const double before = residentMegabytes();
    ZeltoCatalogView pane(std::move(handed), {}, {}, {}, {}, {}, {}, false, settings, false);
    pane.resize(kWindow);
    pane.show();
    settle();
    auto* field = pane.findChild<QLineEdit*>(QStringLiteral("catalog-search"));
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const auto letters = qsizetype(state.range(0));
    for (qsizetype typed = 0; typed + 1 < letters; ++typed) {
        press(field, Qt::Key_unknown, kWord.mid(typed, 1));
        settle();
    }
    const QString query = kWord.left(letters);
    Timed keystrokes;
    Timed folded;
    Timed caseInsensitive;
    size_t matches = 0;
    int painted = 0;
    for (auto _ : state) {
        counter.painted = 0;
        const Timed keystroke = Timed::of([&] {
            press(field, Qt::Key_unknown, kWord.mid(letters - 1, 1));
            settle();
        });
        state.SetIterationTime(keystroke.wall / 1000);
        state.PauseTiming();
        keystrokes += keystroke;
        painted = counter.painted;
        matches = pane.visibleProducts().size();
        folded += Timed::of([&] { benchmark::DoNotOptimize(foldedScan(query)); });
        caseInsensitive += Timed::of([&] { benchmark::DoNotOptimize(caseInsensitiveScan(query)); });
        press(field, Qt::Key_Backspace, QString());
        settle();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&counter);
    state.counters["matches"] = double(matches);
    state.counters["tiles_painted"] = painted;
    state.counters["cpu_ms"] = keystrokes.cpu / double(state.iterations());
    state.counters["main_cpu_ms"] = keystrokes.mainCpu / double(state.iterations());
    report(state, "folded_scan", keystrokes, folded);
    report(state, "ci_scan", keystrokes, caseInsensitive);
    state.counters["rss_growth_MB"] = residentMegabytes() - before;
}

// One keystroke through the shared grid alone, as either register mode
// drives it: the query matched on name and SKU (accents and case ignored,
// each article folded once beforehand), the shown articles handed to the
// grid, the grid laid out and painted.
void BM_ItemsViewKeystroke(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    auto items = std::make_shared<std::vector<ZeltoCatalogItem>>();
    std::vector<ZeltoCatalogSearchIndex::Key> keys;
    for (const ZeltoProduct& product : catalog()) {
        ZeltoCatalogItem item;
        item.id = product.id;
        item.name = product.name;
        item.sku = product.sku;
        item.price = ZeltoMoney::formatted(product.priceCents);
        item.stock = product.stock;
        items->push_back(std::move(item));
        keys.push_back({product.id, product.name, product.sku, QString()});
    }
    ZeltoCatalogSearchIndex index;
    index.update(std::move(keys));
    ZeltoCatalogItemsView view(nullptr, settings, false);
    view.resize(kWindow);
    view.show();
    ZeltoCatalogItemsView::Options options;
    options.connectedStyle = true;
    view.setItems(items, index.matches(QString()), options);
    settle();

    const QString query = kWord.left(qsizetype(state.range(0)));
    const QString previous = kWord.left(qsizetype(state.range(0)) - 1);
    Timed keystrokes;
    Timed matching;
    Timed caseInsensitive;
    for (auto _ : state) {
        std::vector<uint32_t> shown;
        Timed match;
        const Timed keystroke = Timed::of([&] {
            match = Timed::of([&] { shown = index.matches(query); });
            view.setItems(items, std::move(shown), options);
            settle();
        });
        state.SetIterationTime(keystroke.wall / 1000);
        state.PauseTiming();
        keystrokes += keystroke;
        matching += match;
        caseInsensitive += Timed::of([&] { benchmark::DoNotOptimize(caseInsensitiveScan(query)); });
        view.setItems(items, index.matches(previous), options);
        settle();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["matches"] = double(index.matches(query).size());
    state.counters["match_ms"] = matching.wall / n;
    state.counters["cpu_ms"] = keystrokes.cpu / n;
    state.counters["main_cpu_ms"] = keystrokes.mainCpu / n;
    report(state, "ci_scan", keystrokes, caseInsensitive);
}

// The catalog above with its products spread over 40 categories and
// `count` subcategories.
std::vector<ZeltoProduct> classified(int count)
{
    std::vector<ZeltoProduct> products = catalog();
    for (size_t number = 0; number < products.size(); ++number) {
        const int subcategory = int(number % size_t(count));
        products[number].category = QStringLiteral("Departamento %1").arg(subcategory % 40);
        products[number].inventoryDetails = ZeltoProductInventoryDetails();
        products[number].inventoryDetails->subcategory = QStringLiteral("Línea %1").arg(subcategory);
    }
    return products;
}

int foldedClassification(const std::vector<ZeltoProduct>& products)
{
    int length = 0;
    for (const ZeltoProduct& product : products)
        length += int(ZeltoText::folded(product.category).size() + ZeltoText::folded(product.subcategory()).size());
    return length;
}

void BM_CatalogPaneChange(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    std::vector<ZeltoProduct> products = classified(int(state.range(0)));
    std::vector<ZeltoOrderLine> lines;
    Timed opened;
    std::unique_ptr<ZeltoCatalogView> pane;
    opened = Timed::of([&] {
        pane = std::make_unique<ZeltoCatalogView>(products, lines, nullptr, nullptr, nullptr, nullptr, nullptr, false,
                                                  settings, false);
        pane->resize(kWindow);
        pane->show();
        settle();
    });
    Timed changes;
    Timed baselines;
    size_t next = 0;
    for (auto _ : state) {
        // A scan adds the next article; the sale after it takes one unit
        // from its stock and empties the order.
        ZeltoProduct& article = products[next % products.size()];
        const bool sale = !lines.empty();
        if (sale) {
            article.stock = article.stock.value_or(1) - 1;
            lines.clear();
            ++next;
        } else {
            ZeltoOrderLine line;
            line.product = article;
            line.quantity = 1;
            lines.push_back(std::move(line));
        }
        const Timed change = Timed::of([&] {
            pane->setInputs(products, lines, false);
            settle();
        });
        state.SetIterationTime(change.wall / 1000);
        changes += change;
        baselines += Timed::of([&] { benchmark::DoNotOptimize(foldedClassification(products)); });
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = opened.wall;
    state.counters["tabs"] = double(pane->subcategories().size());
    state.counters["cpu_ms"] = changes.cpu / n;
    report(state, "folded_classification", changes, baselines);
}

constexpr int kIterations = 20;
BENCHMARK(BM_OpenCatalogPane)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPaneKeystroke)->DenseRange(1, 8)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsViewKeystroke)->DenseRange(1, 8)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPaneChange)
    ->Arg(1)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(50'000)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
