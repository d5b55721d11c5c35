// Splitting a large table bill in equal parts: 300 lines of two units each
// (600 units, all with the same remainder, so every tie goes through the
// English comparison of their ids), one of 3 parts, its sale lines matched
// against a catalog of 1,000 products. Against a bare checked sum of the
// 600 amounts.
#include <benchmark/benchmark.h>

#include "connected/orders/serve/ZeltoConnectedServeClient.h"

namespace {

using Client = ZeltoConnectedServeClient;

struct Bill {
    std::vector<ZeltoServeAccount::BillUnit> units;
    std::vector<ZeltoConnectedProduct> products;
    std::vector<int64_t> amounts;
};

const Bill& bill()
{
    static const Bill made = [] {
        Bill bill;
        for (int p = 0; p < 1000; ++p) {
            ZeltoConnectedProduct product;
            product.documentID = QStringLiteral("p-%1").arg(QString::number(p));
            product.numericID = 1000 + p;
            product.name = QStringLiteral("Platillo %1").arg(QString::number(p));
            product.sku = QStringLiteral("SKU%1").arg(QString::number(p));
            product.isGlobal = true;
            product.taxCategoryCode = QStringLiteral("standard");
            bill.products.push_back(product);
        }
        for (int line = 0; line < 300; ++line)
            for (int unit = 0; unit < 2; ++unit) {
                // 1,001 + 3k cents: every unit leaves a remainder of 2.
                const int64_t cents = 1001 + 3 * ((line * 7) % 50);
                // Mixed case, so that English order and code order differ.
                const QString id = (unit == 0 ? QStringLiteral("Unit-%1") : QStringLiteral("unit-%1")).arg(QString::number(line));
                bill.units.push_back({id, QStringLiteral("Platillo"), std::nullopt, cents, cents,
                                      QStringLiteral("p-%1").arg(QString::number(line * 3))});
                bill.amounts.push_back(cents);
            }
        return bill;
    }();
    return made;
}

void BM_SplitBill(benchmark::State& run)
{
    const Bill& table = bill();
    Client client;
    client.scope.branchID = QStringLiteral("branch-1");
    for (auto _ : run) {
        const Client::Portion portion = Client::equalShare(table.units, 3);
        const std::vector<ZeltoConnectedSaleItem> lines = client.portionLines(portion, table.units, table.products);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_SplitBill)->Unit(benchmark::kMicrosecond);

void BM_BaselineSum(benchmark::State& run)
{
    const Bill& table = bill();
    for (auto _ : run) {
        const std::optional<int64_t> total = Client::sum(std::span<const int64_t>(table.amounts));
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BaselineSum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
