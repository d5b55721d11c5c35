// Cost of the visible category tree against the products that name it.
//
// The categories pane and the product sheet compute the tree on every
// display: the stored categories plus every category and subcategory a
// product names, compared by their folded keys. BM_VisibleTree measures
// visible() on a catalog of 50 000 products over 200 stored categories of 5
// subcategories each; BM_OneKeyPerProduct measures, in the same run, one pass
// that only computes one key per product. The goal is the tree within twice
// that pass.

#include <benchmark/benchmark.h>

#include "local/engine/ZeltoLocalClassification.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kCategories = 200;
constexpr int kSubcategories = 5;
constexpr int kProducts = 50'000;

QString categoryName(int index)
{
    return QStringLiteral("Categoría %1").arg(index);
}

QString subcategoryName(int category, int index)
{
    return QStringLiteral("Línea %1-%2").arg(category).arg(index);
}

const ZeltoDemoState& business()
{
    static const ZeltoDemoState state = [] {
        ZeltoDemoState built;
        std::vector<ZeltoLocalCategory> categories;
        for (int c = 0; c < kCategories; ++c) {
            ZeltoLocalCategory category{QUuid::createUuid(), categoryName(c), {}, {}};
            for (int s = 0; s < kSubcategories; ++s)
                category.subcategories.push_back({QUuid::createUuid(), subcategoryName(c, s), {}});
            categories.push_back(std::move(category));
        }
        built.localCategories = std::move(categories);
        for (int p = 0; p < kProducts; ++p) {
            ZeltoProduct product;
            product.id = QString::number(p);
            product.name = QStringLiteral("Artículo %1").arg(p);
            // Every product writes its category the way a person might.
            product.category = p % 2 ? categoryName(p % kCategories) : categoryName(p % kCategories).toUpper();
            product.inventoryDetails = ZeltoProductInventoryDetails();
            product.inventoryDetails->subcategory = subcategoryName(p % kCategories, p % kSubcategories);
            built.catalog.push_back(std::move(product));
        }
        return built;
    }();
    return state;
}

void BM_VisibleTree(benchmark::State& bench)
{
    const ZeltoDemoState& state = business();
    for (auto _ : bench)
        benchmark::DoNotOptimize(ZeltoLocalClassification::visible(state));
}

void BM_OneKeyPerProduct(benchmark::State& bench)
{
    const ZeltoDemoState& state = business();
    for (auto _ : bench) {
        qsizetype length = 0;
        for (const ZeltoProduct& product : state.catalog)
            length += ZeltoLocalClassification::key(product.category).size();
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(BM_VisibleTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKeyPerProduct)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
