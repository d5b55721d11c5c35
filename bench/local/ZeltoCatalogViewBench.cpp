// The catalog of a hardware shop, products with accented names, as the
// cashier meets it in the local register's catalog pane. Every step is
// timed until the pane is laid out and painted and compared, in the same
// loop, with a bare baseline:
//
// BM_OpenCatalogPane/N opens the pane on N products (50,000 as before, and
// 200,000), against building the search index of the same products alone.
//
// BM_CatalogPaneKeystroke/N/L types the first L letters of a word in that
// pane and times the last one, against a scan of the same searched texts
// folded beforehand (and, as before, a bare case-insensitive scan and one
// that folds as it goes). BM_ItemsViewKeystroke/L is one keystroke through
// the shared tile grid alone.
//
// BM_CatalogPaneChange/S/K is a store change as the register window hands it
// to the pane, 50,000 products in 40 categories with S subcategories. Each
// iteration is a change of kind K and the change that undoes it, each timed
// on its own: a scan and the sale after it, a product added with a
// subcategory of its own and removed, a product removed from the middle and
// added at the end, a name and price edited and edited back, a category
// renamed and renamed back, a subcategory renamed and back, a category that
// no product carries added and removed. Its baseline: one pass collecting the
// distinct category and subcategory names. BM_OpenClassifiedPane/S opens the
// pane on that catalog.

#include <chrono>
#include <ctime>
#include <map>
#include <random>

#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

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
constexpr int kLargeCatalog = 200'000;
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

// The first `count` products of the shop (each size made once).
const std::vector<ZeltoProduct>& catalog(int count = kProducts)
{
    static std::map<int, std::vector<ZeltoProduct>> made;
    std::vector<ZeltoProduct>& products = made[count];
    if (!products.empty())
        return products;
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
    products.reserve(size_t(count));
    for (int number = 0; number < count; ++number) {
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
        products.push_back(std::move(product));
    }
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
int foldedScan(const std::vector<ZeltoProduct>& products, const QString& query)
{
    const QString needle = ZeltoText::folded(query);
    int found = 0;
    for (const ZeltoProduct& product : products)
        found += ZeltoText::folded(product.name).contains(needle) ? 1 : 0;
    return found;
}

// Qt's own case-insensitive search of the names, accents not ignored.
int caseInsensitiveScan(const std::vector<ZeltoProduct>& products, const QString& query)
{
    int found = 0;
    for (const ZeltoProduct& product : products)
        found += product.name.contains(query, Qt::CaseInsensitive) ? 1 : 0;
    return found;
}

// What the pane searches (name, SKU, barcode) of each product, folded once
// beforehand, one text per product.
std::vector<QString> prefolded(const std::vector<ZeltoProduct>& products)
{
    std::vector<QString> texts;
    texts.reserve(products.size());
    for (const ZeltoProduct& product : products)
        texts.push_back(ZeltoText::folded(product.name + u'\n' + product.sku + u'\n' + product.barcode));
    return texts;
}

// The keystroke's baseline: the folded query looked for in each text.
int prefoldedScan(const std::vector<QString>& texts, const QString& query)
{
    const QString needle = ZeltoText::folded(query);
    int found = 0;
    for (const QString& text : texts)
        found += text.contains(needle) ? 1 : 0;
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

// A step's figures against a baseline of the same run.
void report(benchmark::State& state, const char* name, const Timed& steps, const Timed& baselines)
{
    const double n = double(state.iterations());
    state.counters[std::string(name) + "_ms"] = baselines.wall / n;
    state.counters["x_" + std::string(name)] = steps.wall / baselines.wall;
    state.counters["x_" + std::string(name) + "_cpu"] = steps.cpu / baselines.cpu;
}

// Maps `bytes` of memory the process never had and writes to each page.
void touchFreshMemory(size_t bytes)
{
    if (bytes == 0)
        return;
    void* fresh = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED)
        return;
    auto* pages = static_cast<volatile char*>(fresh);
    for (size_t at = 0; at < bytes; at += 4096)
        pages[at] = 1;
    munmap(fresh, bytes);
}

std::unique_ptr<ZeltoCatalogView> openPane(const std::vector<ZeltoProduct>& products,
                                           const std::vector<ZeltoOrderLine>& lines, ZeltoSettingsStore& settings)
{
    auto pane = std::make_unique<ZeltoCatalogView>(products, lines, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   false, settings, false);
    pane->resize(kWindow);
    pane->show();
    settle();
    return pane;
}

// The search index of `products` made anew, as the pane makes it when it
// opens.
size_t buildIndex(const std::vector<ZeltoProduct>& products)
{
    std::vector<ZeltoCatalogSearchIndex::Key> keys;
    keys.reserve(products.size());
    for (const ZeltoProduct& product : products)
        keys.push_back({product.id, product.name, product.sku, product.barcode});
    ZeltoCatalogSearchIndex index;
    index.update(std::move(keys));
    return size_t(index.size());
}

// The first opening in the process meets fresh memory, which is slow on
// the development VM; it is reported apart (`first_open_ms`, with its
// memory growth), and the repetitions open and index on reused memory.
void BM_OpenCatalogPane(benchmark::State& state)
{
    const std::vector<ZeltoProduct>& products = catalog(int(state.range(0)));
    ZeltoMemorySettingsStore settings;
    static std::map<int64_t, std::pair<double, double>> firsts;
    if (!firsts.contains(state.range(0))) {
        const double before = residentMegabytes();
        std::unique_ptr<ZeltoCatalogView> pane;
        const double opened = Timed::of([&] { pane = openPane(products, {}, settings); }).wall;
        firsts[state.range(0)] = {opened, residentMegabytes() - before};
        pane.reset();
        benchmark::DoNotOptimize(buildIndex(products));
    }
    const auto [firstOpen, firstGrowth] = firsts[state.range(0)];
    state.counters["first_open_ms"] = firstOpen;
    state.counters["first_rss_growth_MB"] = firstGrowth;
    // What as much fresh memory costs by itself, touched page by page.
    state.counters["fresh_memory_ms"] = Timed::of([&] { touchFreshMemory(size_t(firstGrowth * 1024 * 1024)); }).wall;
    double growth = 0;
    Timed openings;
    Timed indexes;
    for (auto _ : state) {
        const double before = residentMegabytes();
        std::unique_ptr<ZeltoCatalogView> pane;
        const Timed opened = Timed::of([&] { pane = openPane(products, {}, settings); });
        state.SetIterationTime(opened.wall / 1000);
        state.PauseTiming();
        openings += opened;
        growth = std::max(growth, residentMegabytes() - before);
        pane.reset();
        indexes += Timed::of([&] { benchmark::DoNotOptimize(buildIndex(products)); });
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = growth;
    report(state, "index_build", openings, indexes);
}

// Types the first letters of the word; times the last one until the pane is
// laid out and painted.
void BM_CatalogPaneKeystroke(benchmark::State& state)
{
    const std::vector<ZeltoProduct>& products = catalog(int(state.range(0)));
    const std::vector<QString> texts = prefolded(products);
    // Scans that fold as they go are slow at 200,000: kept for the earlier
    // figures only.
    const bool earlierBaselines = products.size() <= size_t(kProducts);
    ZeltoMemorySettingsStore settings;
    const double before = residentMegabytes();
    std::unique_ptr<ZeltoCatalogView> pane = openPane(products, {}, settings);
    auto* field = pane->findChild<QLineEdit*>(QStringLiteral("catalog-search"));
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const auto letters = qsizetype(state.range(1));
    for (qsizetype typed = 0; typed + 1 < letters; ++typed) {
        press(field, Qt::Key_unknown, kWord.mid(typed, 1));
        settle();
    }
    const QString query = kWord.left(letters);
    Timed keystrokes;
    Timed prefoldedScans;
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
        matches = pane->visibleProducts().size();
        prefoldedScans += Timed::of([&] { benchmark::DoNotOptimize(prefoldedScan(texts, query)); });
        if (earlierBaselines) {
            folded += Timed::of([&] { benchmark::DoNotOptimize(foldedScan(products, query)); });
            caseInsensitive += Timed::of([&] { benchmark::DoNotOptimize(caseInsensitiveScan(products, query)); });
        }
        press(field, Qt::Key_Backspace, QString());
        settle();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&counter);
    state.counters["matches"] = double(matches);
    state.counters["tiles_painted"] = painted;
    state.counters["cpu_ms"] = keystrokes.cpu / double(state.iterations());
    state.counters["main_cpu_ms"] = keystrokes.mainCpu / double(state.iterations());
    report(state, "prefolded_scan", keystrokes, prefoldedScans);
    if (earlierBaselines) {
        report(state, "folded_scan", keystrokes, folded);
        report(state, "ci_scan", keystrokes, caseInsensitive);
    }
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
        caseInsensitive += Timed::of([&] { benchmark::DoNotOptimize(caseInsensitiveScan(catalog(), query)); });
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
// `count` subcategories. Each name is one text shared by the products that
// carry it, as in a catalog the register decoded (a document's repeated
// short texts are made once).
std::vector<ZeltoProduct> classified(int count)
{
    std::vector<QString> categories;
    for (int number = 0; number < 40; ++number)
        categories.push_back(QStringLiteral("Departamento %1").arg(number));
    std::vector<QString> subcategories;
    for (int number = 0; number < count; ++number)
        subcategories.push_back(QStringLiteral("Línea %1").arg(number));
    std::vector<ZeltoProduct> products = catalog();
    for (size_t number = 0; number < products.size(); ++number) {
        const size_t subcategory = number % size_t(count);
        products[number].category = categories[subcategory % 40];
        products[number].inventoryDetails = ZeltoProductInventoryDetails();
        products[number].inventoryDetails->subcategory = subcategories[subcategory];
    }
    return products;
}

// The baseline of a change: one pass over the catalog collecting its
// distinct category and subcategory names.
qsizetype distinctNames(const std::vector<ZeltoProduct>& products)
{
    QSet<QString> categories;
    QSet<QString> subcategories;
    for (const ZeltoProduct& product : products) {
        categories.insert(product.category);
        subcategories.insert(product.subcategory());
    }
    return categories.size() + subcategories.size();
}

// Each kind is a change and the change that undoes it, both timed.
enum class Change { scanAndSale, addition, removal, edit, categoryRename, subcategoryRename, emptyCategory };

const char* nameOf(Change change)
{
    switch (change) {
    case Change::scanAndSale:
        return "scan, sale";
    case Change::addition:
        return "product added with a new subcategory, removed";
    case Change::removal:
        return "product removed from the middle, added at the end";
    case Change::edit:
        return "name and price edited, edited back";
    case Change::categoryRename:
        return "category renamed, renamed back";
    case Change::subcategoryRename:
        return "subcategory renamed, renamed back";
    case Change::emptyCategory:
        return "category added, removed (no product carries it)";
    }
    return "";
}

// A catalog and an order changed as the store changes them.
struct StoreChanges {
    std::vector<ZeltoProduct> products;
    std::vector<ZeltoOrderLine> lines;
    ZeltoProduct removed;

    // The `round`th change of kind `change`; odd rounds undo even ones.
    void apply(Change change, size_t round)
    {
        const bool undo = round % 2 == 1;
        // A different product each pair of rounds, spread over the catalog.
        const size_t pair = round / 2;
        const size_t at = (pair * 7'919 + 1'234) % products.size();
        switch (change) {
        case Change::scanAndSale: {
            // A scan puts a product in the order; the sale after it takes
            // one unit from its stock and empties the order.
            ZeltoProduct& article = products[at];
            if (undo) {
                article.stock = article.stock.value_or(1) - 1;
                lines.clear();
                return;
            }
            ZeltoOrderLine line;
            line.product = article;
            line.quantity = 1;
            lines.push_back(std::move(line));
            return;
        }
        case Change::addition: {
            // Added at the end, as the store adds, with a subcategory of
            // its own.
            if (undo) {
                products.pop_back();
                return;
            }
            ZeltoProduct added = products[at];
            added.id = QStringLiteral("N%1").arg(pair);
            added.name = QStringLiteral("Artículo nuevo %1").arg(pair);
            added.sku = QStringLiteral("NUE-%1").arg(pair);
            added.barcode = QStringLiteral("7509%1").arg(pair, 9, 10, QLatin1Char('0'));
            added.inventoryDetails->subcategory = QStringLiteral("Línea nueva %1").arg(pair);
            products.push_back(std::move(added));
            return;
        }
        case Change::removal:
            // Its subcategory goes and comes with it where it is its own.
            if (undo) {
                products.push_back(removed);
                return;
            }
            removed = products[at];
            products.erase(products.begin() + qsizetype(at));
            return;
        case Change::edit: {
            ZeltoProduct& article = products[at];
            const QString suffix = QStringLiteral(" (editado)");
            if (undo)
                article.name.chop(suffix.size());
            else
                article.name += suffix;
            article.priceCents += undo ? -100 : 100;
            return;
        }
        case Change::categoryRename: {
            // Every product of one category moves to the new name.
            const QString name = products[at].category;
            const QString renamed = undo ? name.chopped(4) : name + QStringLiteral(" bis");
            for (ZeltoProduct& product : products)
                if (product.category == name)
                    product.category = renamed;
            return;
        }
        case Change::subcategoryRename: {
            const QString name = products[at].subcategory();
            const QString renamed = undo ? name.chopped(4) : name + QStringLiteral(" bis");
            for (ZeltoProduct& product : products)
                if (product.inventoryDetails->subcategory == name)
                    product.inventoryDetails->subcategory = renamed;
            return;
        }
        case Change::emptyCategory:
            // Only the category tree changes: the catalog comes unchanged.
            return;
        }
    }
};

void BM_OpenClassifiedPane(benchmark::State& state)
{
    const std::vector<ZeltoProduct> products = classified(int(state.range(0)));
    ZeltoMemorySettingsStore settings;
    Timed openings;
    Timed baselines;
    size_t tabs = 0;
    for (auto _ : state) {
        std::unique_ptr<ZeltoCatalogView> pane;
        const Timed opened = Timed::of([&] { pane = openPane(products, {}, settings); });
        state.SetIterationTime(opened.wall / 1000);
        state.PauseTiming();
        openings += opened;
        tabs = size_t(pane->subcategories().size());
        pane.reset();
        baselines += Timed::of([&] { benchmark::DoNotOptimize(distinctNames(products)); });
        state.ResumeTiming();
    }
    state.counters["tabs"] = double(tabs);
    report(state, "distinct_names", openings, baselines);
}

// Each iteration is a change and its undoing, each handed to the pane and
// timed until laid out and painted; the figure is per change.
void BM_CatalogPaneChange(benchmark::State& state)
{
    const auto change = Change(state.range(1));
    state.SetLabel(nameOf(change));
    ZeltoMemorySettingsStore settings;
    StoreChanges store{classified(int(state.range(0))), {}, {}};
    std::unique_ptr<ZeltoCatalogView> pane = openPane(store.products, store.lines, settings);
    Timed changes;
    Timed baselines;
    size_t round = 0;
    double slowest = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (int half = 0; half < 2; ++half) {
            store.apply(change, round++);
            const Timed changed = Timed::of([&] {
                pane->setInputs(store.products, store.lines, false);
                settle();
            });
            iteration += changed.wall;
            changes += changed;
            slowest = std::max(slowest, changed.wall);
            baselines += Timed::of([&] { benchmark::DoNotOptimize(distinctNames(store.products)); });
        }
        state.SetIterationTime(iteration / 2 / 1000);
    }
    state.counters["tabs"] = double(pane->subcategories().size());
    state.counters["cpu_ms"] = changes.cpu / double(2 * state.iterations());
    state.counters["slowest_ms"] = slowest;
    // Per change, as the iteration time is.
    const double n = double(2 * state.iterations());
    state.counters["distinct_names_ms"] = baselines.wall / n;
    state.counters["x_distinct_names"] = changes.wall / baselines.wall;
    state.counters["x_distinct_names_cpu"] = changes.cpu / baselines.cpu;
}

constexpr int kIterations = 20;
BENCHMARK(BM_OpenCatalogPane)
    ->Arg(kProducts)
    ->Arg(kLargeCatalog)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPaneKeystroke)
    ->ArgsProduct({{kProducts, kLargeCatalog}, benchmark::CreateDenseRange(1, 8, 1)})
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsViewKeystroke)->DenseRange(1, 8)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenClassifiedPane)
    ->Arg(1)
    ->Arg(200)
    ->Arg(2'000)
    ->Arg(50'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPaneChange)
    ->ArgsProduct({{1, 200, 2'000, 50'000}, benchmark::CreateDenseRange(0, int(Change::emptyCategory), 1)})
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
