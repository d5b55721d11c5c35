// Cost of resolving a scanned code.
//
// Every scan of the connected register reads the whole catalog of the branch
// and then walks it locally: a code that matches nothing goes through all
// eight steps (exact barcodes, the barcode without a scanner's prefix, SKUs
// ignoring case, SKUs and company keys ignoring case, accents and
// punctuation, numeric GTINs), each article's normalised forms made once
// per scan. BM_ResolveScanNoMatch measures that walk over 50,000 articles with
// accented names, SKUs, company keys and GTINs, for a numeric code with a
// symbology prefix (all eight steps) and for a typed word (the four steps a
// code without prefix has: 1, 3, 4 and 7). BM_FoldedScan is the baseline of
// the same run: one accent- and case-blind fold of every SKU.
//
// The register answers scans from the index of its latest full read
// instead. BM_IndexFind times one look-up in that index, alternated in the
// same loop with a bare QHash look-up of the same code (the baseline), for
// a barcode, a SKU typed by hand and a code that names nothing (all eight
// rules). BM_IndexBuild times making the index, once per full read,
// alternated with one walk of resolveScan over the same articles.
//
// BM_ScanUnknownCode is the register's whole scan of a code that names
// nothing (ZeltoConnectedScanLookup::find, its index made once): the index,
// then its one request, the service's search for the code, answered from
// memory (no network), alternated in the same loop with its baseline, one
// bare read of that same page through the same client. `requests` counts
// what each scan sent. BM_ScanUnknownCodeBefore is what every such scan did
// before: the full read, 500 pages from memory, and the walk.
//
// BM_HourOfSelling drives the running lookup, selling, through an hour of
// a fake clock: a scan every 10 seconds (barcodes of known articles and,
// every third, a code that names nothing) and a sale every minute, which the
// service tells as a change of the catalog. `full_reads` and `requests`
// count what the hour sent; `x_full_read` is the hour's work against one
// bare full read of the catalog (the 500 pages through the same client)
// alternated with it in the same loop.

#include <algorithm>
#include <chrono>
#include <optional>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include "TaskResult.h"
#include "support/FakeClock.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"

namespace {

const char* const kWords[] = {"Café", "Jalapeño", "Pañuelo", "Limón", "Azúcar", "Cuaderno", "Lápiz", "Té", "Canción"};

constexpr int kArticles = 50'000;
constexpr int kPageSize = 100;

// The articles as the service sends them.
const std::vector<JsonValue>& articles()
{
    static const std::vector<JsonValue> objects = [] {
        std::vector<JsonValue> list;
        list.reserve(kArticles);
        for (int i = 0; i < kArticles; ++i) {
            const QString word = QString::fromUtf8(kWords[i % 9]);
            JsonValue object(JsonValue::Object{
                {"documentId", JsonValue(QStringLiteral("prod-%1").arg(i))},
                {"name", JsonValue(word + QStringLiteral(" número %1").arg(i))},
                {"sku", JsonValue(word.toUpper() + QStringLiteral("-%1").arg(i, 6, 10, QLatin1Char('0')))},
                {"stock", JsonValue(10)},
                {"kind", JsonValue("product")},
                {"isGlobal", JsonValue(true)},
                {"trackStock", JsonValue(true)},
                {"price", JsonValue::number("12.50")},
                {"tenant_product_id", JsonValue(QStringLiteral("Clave-ñ-%1").arg(i))},
                {"gtin", JsonValue(QStringLiteral("0750%1").arg(i, 9, 10, QLatin1Char('0')))},
                {"barcodeText", JsonValue(QStringLiteral("75%1").arg(i, 11, 10, QLatin1Char('0')))},
            });
            list.push_back(std::move(object));
        }
        return list;
    }();
    return objects;
}

const std::vector<ZeltoConnectedProduct>& catalog()
{
    static const std::vector<ZeltoConnectedProduct> products = [] {
        std::vector<ZeltoConnectedProduct> list;
        list.reserve(kArticles);
        for (const JsonValue& object : articles())
            list.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(object));
        return list;
    }();
    return products;
}

void BM_ResolveScanNoMatch(benchmark::State& state)
{
    const auto& products = catalog();
    const QString code = state.range(0) == 0 ? QStringLiteral("]E09999999999999") : QStringLiteral("Piñata roja");
    for (auto _ : state) {
        auto found = ZeltoConnectedCatalogClient::resolveScan(code, products);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(state.range(0) == 0 ? "numeric code with a prefix (8 steps)" : "typed word (4 steps)");
}
BENCHMARK(BM_ResolveScanNoMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FoldedScan(benchmark::State& state)
{
    const auto& products = catalog();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const auto& product : products)
            total += ZeltoText::folded(product.sku).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FoldedScan)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double nanosecondsOf(Clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// One look-up is shorter than the clock's resolution: each timed step makes
// a batch of them.
constexpr int kBatch = 1'000;

void BM_IndexFind(benchmark::State& state)
{
    static const ZeltoConnectedScanIndex index(catalog());
    static const QHash<QString, int> bare = [] {
        QHash<QString, int> made;
        int position = 0;
        for (const auto& product : catalog())
            made.insert(*product.barcode, position++);
        return made;
    }();
    const QString codes[] = {QStringLiteral("7500000012345"), QStringLiteral("cafe-000009"),
                             QStringLiteral("]E09999999999999")};
    const QString code = codes[state.range(0)];
    double indexed = 0;
    double baseline = 0;
    int found = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const auto match = index.find(code);
            found = match ? match->step : 0;
            benchmark::DoNotOptimize(found);
        }
        const auto middle = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(bare.constFind(code));
        const auto end = Clock::now();
        indexed += nanosecondsOf(middle - start) / kBatch;
        baseline += nanosecondsOf(end - middle) / kBatch;
        state.SetIterationTime(nanosecondsOf(middle - start) / kBatch / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["hash_ns"] = baseline / n;
    state.counters["x_hash"] = indexed / baseline;
    state.counters["step"] = found;
    const char* labels[] = {"barcode (rule 1)", "SKU typed by hand (rule 4)", "nothing, with a prefix (8 rules)"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_IndexFind)->DenseRange(0, 2)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_IndexBuild(benchmark::State& state)
{
    const QString code = QStringLiteral("]E09999999999999");
    double building = 0;
    double walking = 0;
    for (auto _ : state) {
        // The full read hands its articles over; the copy is not timed.
        std::vector<ZeltoConnectedProduct> products = catalog();
        const auto start = Clock::now();
        ZeltoConnectedScanIndex index(std::move(products));
        benchmark::DoNotOptimize(index);
        const auto middle = Clock::now();
        auto found = ZeltoConnectedCatalogClient::resolveScan(code, catalog());
        benchmark::DoNotOptimize(found);
        const auto end = Clock::now();
        building += nanosecondsOf(middle - start);
        walking += nanosecondsOf(end - middle);
        state.SetIterationTime(nanosecondsOf(middle - start) / 1e9);
    }
    state.counters["walk_ms"] = walking / double(state.iterations()) / 1e6;
    state.counters["x_walk"] = building / walking;
}
BENCHMARK(BM_IndexBuild)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

QByteArray pageBody(JsonValue::Array data, int64_t page, int64_t pageCount, int64_t total)
{
    const JsonValue pagination(JsonValue::Object{
        {"page", page}, {"pageSize", kPageSize}, {"pageCount", pageCount}, {"total", total}});
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(std::move(data))}, {"meta", JsonValue(JsonValue::Object{{"pagination", pagination}})}}));
}

// The catalog's pages as the service sends them, and a search that finds
// nothing.
const std::vector<QByteArray>& pages()
{
    static const std::vector<QByteArray> made = [] {
        std::vector<QByteArray> list;
        const int count = kArticles / kPageSize;
        for (int page = 1; page <= count; ++page) {
            JsonValue::Array data(articles().begin() + (page - 1) * kPageSize, articles().begin() + page * kPageSize);
            list.push_back(pageBody(std::move(data), page, count, kArticles));
        }
        return list;
    }();
    return made;
}

int requests = 0;
// Full reads begun: each asks for its first page without a search.
int fullReadStarts = 0;

// The catalog's reads answered from memory, counted.
ZeltoConnectedCatalogClient client()
{
    return ZeltoConnectedCatalogClient([](ZeltoConnectedReadRoute route, ZeltoConnectedQuery query, ZeltoConnectedScope,
                                          ZeltoCancelToken) -> QCoro::Task<QByteArray> {
        ++requests;
        if (route.kind() == ZeltoConnectedReadRoute::Kind::product) {
            const int i = route.documentID().mid(5).toInt();
            co_return writeJsonBytes(JsonValue(JsonValue::Object{{"data", articles()[size_t(i)]}}));
        }
        int64_t page = 1;
        QString search;
        for (const auto& [name, value] : query) {
            if (name == QLatin1String("page"))
                page = value.value_or(QStringLiteral("1")).toLongLong();
            if (name == QLatin1String("q"))
                search = value.value_or(QString());
        }
        if (!search.isEmpty())
            co_return pageBody({}, page, 0, 0);
        if (page == 1)
            ++fullReadStarts;
        co_return pages()[size_t(std::clamp<int64_t>(page, 1, int64_t(pages().size())) - 1)];
    });
}

ZeltoConnectedScope scope()
{
    return {QStringLiteral("tenant-1"), QStringLiteral("tdoc-1"), QStringLiteral("branch-1"), QStringLiteral("reg-1")};
}

// Time stands still: the index made at the start stays young through every
// repetition, and nothing is read in the background.
class StillClock final : public ZeltoClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::nanoseconds monotonic() const override { return std::chrono::hours(1); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { return ZeltoClock::system().sleep(duration); }
};

void BM_ScanUnknownCode(benchmark::State& state)
{
    static StillClock clock;
    static ZeltoConnectedScanLookup lookup(client(), scope(), clock);
    const QString code = QStringLiteral("]E09999999999999");
    if (!lookup.hasFreshIndex()) {
        lookup.setActive(false);
        wait(ZeltoConnectedScanLookup::find(&lookup, code));
    }
    const ZeltoConnectedCatalogClient bare = client();
    double scanning = 0;
    double baseline = 0;
    int sent = 0;
    for (auto _ : state) {
        const int before = requests;
        const auto start = Clock::now();
        auto found = wait(ZeltoConnectedScanLookup::find(&lookup, code));
        benchmark::DoNotOptimize(found);
        const auto middle = Clock::now();
        sent += requests - before;
        auto page = wait(bare.products(scope(), QStringLiteral("9999999999999"), 1, kPageSize, std::nullopt,
                                       std::nullopt));
        benchmark::DoNotOptimize(page);
        const auto end = Clock::now();
        scanning += nanosecondsOf(middle - start);
        baseline += nanosecondsOf(end - middle);
        state.SetIterationTime(nanosecondsOf(middle - start) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["page_us"] = baseline / n / 1e3;
    state.counters["x_page"] = scanning / baseline;
    state.counters["requests"] = double(sent) / n;
}
BENCHMARK(BM_ScanUnknownCode)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ScanUnknownCodeBefore(benchmark::State& state)
{
    const ZeltoConnectedCatalogClient reads = client();
    int sent = 0;
    for (auto _ : state) {
        const int before = requests;
        auto found = wait(reads.productMatchingScan(scope(), QStringLiteral("]E09999999999999")));
        benchmark::DoNotOptimize(found);
        sent += requests - before;
    }
    state.counters["requests"] = double(sent) / double(state.iterations());
}
BENCHMARK(BM_ScanUnknownCodeBefore)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HourOfSelling(benchmark::State& state)
{
    const ZeltoConnectedCatalogClient bare = client();
    double selling = 0;
    double baseline = 0;
    int fullReads = 0;
    int sent = 0;
    int scans = 0;
    for (auto _ : state) {
        FakeClock clock;
        const int before = requests;
        const int readsBefore = fullReadStarts;
        const auto start = Clock::now();
        {
            ZeltoConnectedScanLookup lookup(client(), scope(), clock);
            int indexes = 0;
            QObject::connect(&lookup, &ZeltoConnectedScanLookup::indexed, [&] { ++indexes; });
            for (int second = 0; second < 3600; second += 10) {
                clock.advance(std::chrono::seconds(10));
                if (second % 60 == 0)
                    lookup.catalogChanged();
                const int i = (second * 7919) % kArticles;
                const QString code = second % 30 == 0 ? QStringLiteral("]E09999999999999")
                                                      : QStringLiteral("75%1").arg(i, 11, 10, QLatin1Char('0'));
                auto found = wait(ZeltoConnectedScanLookup::find(&lookup, code));
                benchmark::DoNotOptimize(found);
                ++scans;
                // The fake clock runs far faster than the pages come: the
                // next 10 seconds start once a read begun has become the
                // index, as they would at the counter.
                while (indexes < fullReadStarts - readsBefore)
                    QCoreApplication::processEvents();
            }
        }
        const auto middle = Clock::now();
        fullReads += fullReadStarts - readsBefore;
        sent += requests - before;
        auto all = wait(bare.allProducts(scope(), QString(), std::nullopt, false));
        benchmark::DoNotOptimize(all);
        const auto end = Clock::now();
        selling += nanosecondsOf(middle - start);
        baseline += nanosecondsOf(end - middle);
        state.SetIterationTime(nanosecondsOf(middle - start) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["full_reads"] = double(fullReads) / n;
    state.counters["requests"] = double(sent) / n;
    // What the scans themselves sent, the full reads' pages left out.
    state.counters["scan_requests"] = (double(sent) - double(fullReads) * (kArticles / kPageSize)) / double(scans);
    state.counters["full_read_ms"] = baseline / n / 1e6;
    state.counters["x_full_read"] = selling / baseline;
}
BENCHMARK(BM_HourOfSelling)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
