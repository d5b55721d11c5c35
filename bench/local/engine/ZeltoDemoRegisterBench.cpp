// Cost of recording one sale in a local register as its history grows.
//
// Every change of the local register rewrites the whole business document,
// so a sale costs at least one SQLite update of a blob as large as the
// document. BM_CompleteSale measures complete() on businesses with 100,
// 1 000 and 10 000 past sales (free local, whose rules re-check the whole
// history on every save); BM_BareBlobUpdate measures, in the same run, the
// bare update of a blob of the same size in the same kind of file, grown by
// one sale's bytes per iteration as the document is. Both run the same fixed
// number of iterations, so their sizes match step by step. The goal is a
// sale within 1.5 times the bare update at 10 000 sales.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "ZeltoBareBlob.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoMemory.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");

ZeltoProduct article(const char* id, const char* name, int64_t price, std::optional<int64_t> stock)
{
    ZeltoProduct product;
    product.id = QString::fromLatin1(id);
    product.name = QString::fromUtf8(name);
    product.priceCents = price;
    product.category = QStringLiteral("Papelería");
    product.sku = QStringLiteral("SKU-") + product.id;
    product.barcode = QStringLiteral("75010000") + product.id;
    product.taxBasisPoints = 1'600;
    product.stock = stock;
    return product;
}

// A free local business with `salesCount` cash sales of two lines each,
// spread over closed shifts of 50 sales, and an open shift.
ZeltoDemoState business(int64_t salesCount)
{
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state;
    state.freeInstallationID = kInstallation;
    state.customers = {ZeltoCustomer::general()};
    state.catalog = {article("cuaderno", "Cuaderno profesional", 4'590, std::nullopt),
                     article("lapiz", "Lápiz del número 2", 750, std::nullopt),
                     article("goma", "Goma de migajón", 600, 1'000'000)};

    ZeltoShift shift;
    shift.openedAt = ZeltoDate::now(clock);
    shift.openingCents = 50'000;
    int64_t shiftCash = 0;
    const auto closeShift = [&] {
        shift.closure = ZeltoShift::Closure{ZeltoDate::now(clock), 50'000 + shiftCash, 50'000 + shiftCash, {},
                                            std::nullopt};
        state.closedShifts.insert(state.closedShifts.begin(), shift);
    };
    shift.id = QUuid::createUuid();
    for (int64_t i = 0; i < salesCount; ++i) {
        if (i > 0 && i % 50 == 0) {
            closeShift();
            shift.id = QUuid::createUuid();
            shift.closure.reset();
            shiftCash = 0;
        }
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = ZeltoOrder::started(i + 1, clock);
        sale.order.lines = {ZeltoOrderLine{state.catalog[0], 1 + i % 3, std::nullopt},
                            ZeltoOrderLine{state.catalog[1], 2, std::nullopt}};
        sale.totals = ZeltoTotals(sale.order);
        const int64_t total = sale.totals.totalCents();
        sale.payment = ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}};
        sale.shiftID = shift.id;
        sale.createdAt = ZeltoDate::now(clock);
        sale.businessName = QStringLiteral("Papelería Robles");
        sale.receiptOperatorName = QStringLiteral("Lucía Robles");
        sale.stockDebits = std::map<QString, int64_t>{};
        shiftCash += total;
        state.sales.push_back(std::move(sale));
    }
    // Newest first, as the register keeps them.
    std::reverse(state.sales.begin(), state.sales.end());
    if (salesCount > 0)
        closeShift();
    shift.id = QUuid::createUuid();
    shift.closure.reset();
    state.activeShift = shift;
    state.nextOrderNumber = salesCount + 1;
    state.startOrder(clock);
    return state;
}

void BM_CompleteSale(benchmark::State& bench)
{
    QTemporaryDir folder;
    const ZeltoDemoRepository repository(folder.filePath(QStringLiteral("register.sqlite3")), true);
    ZeltoDemoState start = business(bench.range(0));
    start.revision = 1;
    repository.save(start, 0);
    ZeltoDemoRegister store(repository, QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles"),
                            [] { return kInstallation; });

    for (auto _ : bench) {
        bench.PauseTiming();
        store.add(QStringLiteral("cuaderno"), 2);
        store.add(QStringLiteral("goma"), 1);
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        bench.ResumeTiming();
        benchmark::DoNotOptimize(store.complete(
            order, ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, 100'000, {}}}}));
    }
    bench.counters["bytes_written"] = double(store.state().encode().size());
}

// How much one recorded sale of BM_CompleteSale adds to the document.
qsizetype oneSaleBytes()
{
    static const qsizetype bytes = [] {
        QTemporaryDir folder;
        const ZeltoDemoRepository repository(folder.filePath(QStringLiteral("size.sqlite3")), true);
        ZeltoDemoState start = business(10);
        start.revision = 1;
        repository.save(start, 0);
        ZeltoDemoRegister store(repository, QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles"),
                                [] { return kInstallation; });
        store.add(QStringLiteral("cuaderno"), 2);
        store.add(QStringLiteral("goma"), 1);
        const qsizetype before = store.state().encode().size();
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        store.complete(order,
                       ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, 100'000, {}}}});
        return store.state().encode().size() - before;
    }();
    return bytes;
}

void BM_BareBlobUpdate(benchmark::State& bench)
{
    QTemporaryDir folder;
    QByteArray payload = business(bench.range(0)).encode();
    const QByteArray sale(oneSaleBytes(), ' ');
    const QString file = folder.filePath(QStringLiteral("blob.sqlite3"));
    ZeltoBareBlob::create(file, payload);
    int64_t revision = 1;
    for (auto _ : bench) {
        bench.PauseTiming();
        payload.append(sale);
        bench.ResumeTiming();
        ZeltoBareBlob::update(file, payload, revision);
    }
    bench.counters["bytes_written"] = double(payload.size());
}

constexpr int kIterations = 40;
BENCHMARK(BM_CompleteSale)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBlobUpdate)->Arg(100)->Arg(1'000)->Arg(10'000)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
