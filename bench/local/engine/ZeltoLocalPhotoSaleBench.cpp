// Cost of recording one sale in a free local business whose products carry
// photos.
//
// A photo lives in the business document as a data URL of up to 2 MB of
// picture (2.8 MB of Base64), and every change rewrites the document.
// BM_CompleteSaleWithPhotos measures complete() on a business of 50 products
// with a 2 MB photo each; BM_BareBlobUpdateOfPhotos measures, in the same
// run, the bare SQLite update of a blob of the same size in the same kind of
// file. The goal is a sale within 1.5 times the bare update.
//
// The bare update stores, each time, the very bytes a sale stores (made by a
// twin register outside the timing). Storing the same bytes again would not
// be a fair measure: SQLite compares a blob's overflow pages with the stored
// ones and rewrites only those that differ, so it would write almost nothing,
// where a sale's longer document moves every page after the new sale.


#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "ZeltoBareBlob.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoMemory.h"
#include "support/LargeBusiness.h"

namespace {

const QString kInstallation = QStringLiteral("BENCH-INSTALLATION");
constexpr int kPhotos = 50;
ZeltoDemoState business()
{
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state;
    state.freeInstallationID = kInstallation;
    state.customers = {ZeltoCustomer::general()};
    for (int i = 0; i < kPhotos; ++i) {
        ZeltoProduct product;
        product.id = QStringLiteral("articulo-%1").arg(i);
        product.name = QStringLiteral("Artículo con foto %1").arg(i);
        product.priceCents = 10'000 + i;
        product.category = QStringLiteral("Regalos");
        product.taxBasisPoints = 1'600;
        product.image = largeBusinessPhoto(i);
        state.catalog.push_back(std::move(product));
    }
    ZeltoShift shift;
    shift.id = QUuid::createUuid();
    shift.openedAt = ZeltoDate::now(clock);
    shift.openingCents = 50'000;
    state.activeShift = shift;
    state.nextOrderNumber = 1;
    state.startOrder(clock);
    return state;
}

void BM_CompleteSaleWithPhotos(benchmark::State& bench)
{
    QTemporaryDir folder;
    const ZeltoDemoRepository repository(folder.filePath(QStringLiteral("register.sqlite3")), true);
    ZeltoDemoState start = business();
    start.revision = 1;
    repository.save(start, 0);
    ZeltoDemoRegister store(repository, QStringLiteral("Regalos Robles"), QStringLiteral("Lucía Robles"),
                            [] { return kInstallation; });
    int round = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        store.add(QStringLiteral("articulo-%1").arg(round++ % kPhotos), 1);
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        bench.ResumeTiming();
        benchmark::DoNotOptimize(store.complete(
            order, ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}}));
    }
    bench.counters["bytes_written"] = double(store.state().encode().size());
}

void BM_BareBlobUpdateOfPhotos(benchmark::State& bench)
{
    QTemporaryDir folder;
    const ZeltoDemoRepository repository(folder.filePath(QStringLiteral("register.sqlite3")), true);
    ZeltoDemoState start = business();
    start.revision = 1;
    repository.save(start, 0);
    ZeltoDemoRegister twin(repository, QStringLiteral("Regalos Robles"), QStringLiteral("Lucía Robles"),
                           [] { return kInstallation; });
    const QString file = folder.filePath(QStringLiteral("blob.sqlite3"));
    ZeltoBareBlob::create(file, start.encode());
    int64_t revision = 1;
    int round = 0;
    QByteArray payload;
    for (auto _ : bench) {
        bench.PauseTiming();
        twin.add(QStringLiteral("articulo-%1").arg(round++ % kPhotos), 1);
        const ZeltoOrder order = twin.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        twin.complete(order,
                      ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}});
        payload = twin.state().encode();
        bench.ResumeTiming();
        ZeltoBareBlob::update(file, payload, revision);
    }
    bench.counters["bytes_written"] = double(payload.size());
}

constexpr int kIterations = 10;
BENCHMARK(BM_CompleteSaleWithPhotos)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBlobUpdateOfPhotos)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
