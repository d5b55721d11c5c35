// Cost of the local inventory's search and export on a large catalog.
//
// 50,000 articles with accented names: BM_FilterThreeLetters and
// BM_FilterEmptyQuery measure ZeltoLocalInventoryFilter::apply on a catalog
// prepared once (as the screen prepares it once per change of the catalog)
// against BM_ContainsBaseline, a bare case-insensitive QString::contains over
// the same joined texts; BM_ExportAll measures making the CSV of all of them
// against BM_WriteBaseline, ZeltoFiles::replaceAtomically of a buffer of the
// CSV's size. The goal is each within 2 times its baseline.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "local/engine/settings/ZeltoLocalInventoryCSV.h"
#include "local/engine/settings/ZeltoLocalInventoryFilter.h"
#include "platform/ZeltoFiles.h"

namespace {

constexpr int kArticles = 50'000;

const std::vector<ZeltoProduct>& catalog()
{
    static const std::vector<ZeltoProduct> products = [] {
        const QStringList words{QStringLiteral("Café"),    QStringLiteral("Jabón"),   QStringLiteral("Lápiz"),
                                QStringLiteral("Cuaderno"), QStringLiteral("Pañuelo"), QStringLiteral("Azúcar"),
                                QStringLiteral("Té verde"), QStringLiteral("Plátano")};
        std::vector<ZeltoProduct> made;
        made.reserve(kArticles);
        for (int i = 0; i < kArticles; ++i) {
            ZeltoProduct product;
            product.id = QStringLiteral("P-%1").arg(i);
            product.name = words[i % words.size()] + QStringLiteral(" número %1").arg(kArticles - i);
            product.sku = QStringLiteral("SKU-%1").arg(i);
            product.barcode = QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0'));
            product.category = words[(i / 7) % words.size()];
            product.priceCents = 1'000 + i;
            product.stock = i % 40;
            made.push_back(std::move(product));
        }
        return made;
    }();
    return products;
}

const ZeltoLocalInventoryFilter::Prepared& prepared()
{
    static const ZeltoLocalInventoryFilter::Prepared once(catalog());
    return once;
}

void BM_FilterThreeLetters(benchmark::State& state)
{
    ZeltoLocalInventoryFilter filter;
    filter.query = QStringLiteral("caf");
    prepared();
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.apply(prepared()));
}

void BM_FilterEmptyQuery(benchmark::State& state)
{
    const ZeltoLocalInventoryFilter filter;
    prepared();
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.apply(prepared()));
}

void BM_ContainsBaseline(benchmark::State& state)
{
    std::vector<QString> joined;
    for (const ZeltoProduct& product : catalog())
        joined.push_back(QStringList{product.name, product.sku, product.barcode, product.category}.join(u' '));
    const QString query = QStringLiteral("caf");
    for (auto _ : state) {
        size_t found = 0;
        for (const QString& text : joined)
            found += text.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

// Every article as the screen lists it with no filter set.
const std::vector<const ZeltoProduct*>& listed()
{
    static const std::vector<const ZeltoProduct*> all = ZeltoLocalInventoryFilter().apply(prepared());
    return all;
}

void BM_ExportAll(benchmark::State& state)
{
    listed();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZeltoLocalInventoryCSV(listed()));
}

void BM_WriteBaseline(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray bytes(ZeltoLocalInventoryCSV(listed()).data.size(), 'x');
    const QString path = folder.filePath(QStringLiteral("inventario.csv"));
    for (auto _ : state)
        ZeltoFiles::replaceAtomically(path, bytes);
}

BENCHMARK(BM_FilterThreeLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterEmptyQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
