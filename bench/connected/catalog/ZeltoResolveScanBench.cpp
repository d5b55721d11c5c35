// Cost of resolving a scanned code that names no article.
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
