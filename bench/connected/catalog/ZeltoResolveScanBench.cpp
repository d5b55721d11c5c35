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

#include <chrono>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "platform/ZeltoText.h"

namespace {

const char* const kWords[] = {"Café", "Jalapeño", "Pañuelo", "Limón", "Azúcar", "Cuaderno", "Lápiz", "Té", "Canción"};

const std::vector<ZeltoConnectedProduct>& catalog()
{
    static const std::vector<ZeltoConnectedProduct> products = [] {
        std::vector<ZeltoConnectedProduct> list;
        list.reserve(50'000);
        for (int i = 0; i < 50'000; ++i) {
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
            list.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(object));
        }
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
