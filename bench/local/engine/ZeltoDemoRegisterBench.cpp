// Cost of a change of a local register as its business grows.
//
// The business is stored in pieces, so a change writes the pieces it changed,
// not the whole document; a line or a sale borrows the catalog, the sales and
// the closed shifts rather than copying them, and its save checks, encodes
// and compares only the records it changed. BM_CompleteSale measures
// complete() on free local businesses with 100, 1 000 and 10 000 past sales;
// BM_AddLine measures add(), one scanned line, on a business of 50 000
// products and 10 000 sales. Each iteration is followed, in the same loop, by
// its baselines: the bare SQLite update of a blob as large as the document in
// the same kind of file (grown by one sale's bytes per iteration as the
// document is), and one write of the bytes the change stored (the pieces it
// wrote and their list, read back from the file), synced before it returns.
// BM_FirstLineAfterOpening measures the first add() after the register
// opened the business, whose save meets every piece of the document, with the
// same baselines. BM_Sale sells as a cashier does (two lines and the charge)
// on 1 000 to 100 000 past sales against synced writes of what each change
// stored. Goals: a sale within 1.3 times the bare update and 3 times the
// synced write at 10 000 sales; a line within 2 times the synced write
// whatever the size of the business; a whole sale within 3 times its synced
// writes at every size, its cost flat in the number of past sales.

#include <algorithm>
#include <functional>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "CashSale.h"
#include "SecondsOf.h"
#include "ZeltoBareBlob.h"
#include "ZeltoStoredPieces.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoDeferredRelease.h"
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

// A free local business of `productCount` products with `salesCount` cash
// sales of two lines each, spread over closed shifts of 50 sales, and an open
// shift.
ZeltoDemoState business(int64_t salesCount, int64_t productCount = 3)
{
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state;
    state.freeInstallationID = kInstallation;
    state.customers = {ZeltoCustomer::general()};
    state.catalog = {article("cuaderno", "Cuaderno profesional", 4'590, std::nullopt),
                     article("lapiz", "Lápiz del número 2", 750, std::nullopt),
                     article("goma", "Goma de migajón", 600, 1'000'000)};
    for (int64_t i = 3; i < productCount; ++i) {
        const QByteArray id = "art-" + QByteArray::number(i);
        ZeltoProduct product = article(id.constData(), "Artículo de papelería", 1'000 + i % 9'000, 500);
        product.name += QLatin1Char(' ') + QString::number(i);
        state.catalog.push_back(std::move(product));
    }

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
        ZeltoSale sale = cashSale(i + 1,
                                  {ZeltoOrderLine{state.catalog[0], 1 + i % 3, std::nullopt},
                                   ZeltoOrderLine{state.catalog[1], 2, std::nullopt}},
                                  shift.id, QStringLiteral("Papelería Robles"), clock);
        shiftCash += sale.totals.totalCents();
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

// The baselines of one iteration, summed over the run.
struct Baselines {
    double bare = 0;
    double synced = 0;
    double changed = 0;
    double written = 0;
    double measured = 0;

    void report(benchmark::State& bench) const
    {
        const double n = double(bench.iterations());
        bench.counters["bare_update_ms"] = bare * 1'000 / n;
        bench.counters["synced_write_ms"] = synced * 1'000 / n;
        bench.counters["x_bare_update"] = measured / bare;
        bench.counters["x_synced_write"] = measured / synced;
        bench.counters["changed_bytes"] = changed / n;
        bench.counters["wchar_bytes"] = written / n;
    }
};

void BM_CompleteSale(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    const ZeltoDemoRepository repository(file, true);
    ZeltoDemoState start = business(bench.range(0));
    start.revision = 1;
    repository.save(start, 0);
    ZeltoDemoRegister store(repository, QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles"),
                            [] { return kInstallation; });

    QByteArray document = start.encode();
    const QByteArray sale(oneSaleBytes(), ' ');
    const QString blob = folder.filePath(QStringLiteral("blob.sqlite3"));
    const QString synced = folder.filePath(QStringLiteral("synced.bin"));
    ZeltoBareBlob::create(blob, document);
    int64_t blobRevision = 1;
    Baselines baselines;

    for (auto _ : bench) {
        store.add(QStringLiteral("cuaderno"), 2);
        store.add(QStringLiteral("goma"), 1);
        const ZeltoOrder order = store.state().order;
        const int64_t total = ZeltoTotals(order).totalCents();
        const auto before = StoredPieces::rows(file);
        const int64_t wcharBefore = ZeltoStoredPieces::writtenByProcess();
        const double seconds = secondsOf([&] {
            benchmark::DoNotOptimize(store.complete(
                order,
                ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, 100'000, {}}}}));
        });
        baselines.written += double(ZeltoStoredPieces::writtenByProcess() - wcharBefore);
        bench.SetIterationTime(seconds);
        baselines.measured += seconds;
        const qsizetype changed = StoredPieces::changedBytes(before, StoredPieces::rows(file));
        baselines.changed += double(changed);

        document.append(sale);
        baselines.bare += secondsOf([&] { ZeltoBareBlob::update(blob, document, blobRevision); });
        const QByteArray bytes(changed, 'x');
        baselines.synced += secondsOf([&] { ZeltoStoredPieces::fsyncedWrite(synced, bytes); });
    }
    baselines.report(bench);
    bench.counters["document_bytes"] = double(document.size());
}

// One scanned line of a new product at a time, timed, and its baselines in
// the same loop.
class LineBaselines {
public:
    LineBaselines(const QTemporaryDir& folder, QString file, QByteArray document)
        : m_file(std::move(file)),
          m_document(std::move(document)),
          m_blob(folder.filePath(QStringLiteral("blob.sqlite3"))),
          m_synced(folder.filePath(QStringLiteral("synced.bin")))
    {
        ZeltoBareBlob::create(m_blob, m_document);
    }

    void timeNext(benchmark::State& bench, ZeltoDemoRegister& store)
    {
        // A new line each time, of products spread over the catalog.
        const QString product = QStringLiteral("art-%1").arg(3 + (m_step++ * 2'477) % (bench.range(0) - 3));
        const auto before = StoredPieces::rows(m_file);
        const int64_t wcharBefore = ZeltoStoredPieces::writtenByProcess();
        const double seconds = secondsOf([&] { store.add(product, 1); });
        m_baselines.written += double(ZeltoStoredPieces::writtenByProcess() - wcharBefore);
        bench.SetIterationTime(seconds);
        m_baselines.measured += seconds;
        const qsizetype changed = StoredPieces::changedBytes(before, StoredPieces::rows(m_file));
        m_baselines.changed += double(changed);

        m_baselines.bare += secondsOf([&] { ZeltoBareBlob::update(m_blob, m_document, m_blobRevision); });
        const QByteArray bytes(changed, 'x');
        m_baselines.synced += secondsOf([&] { ZeltoStoredPieces::fsyncedWrite(m_synced, bytes); });
    }

    void report(benchmark::State& bench) const
    {
        m_baselines.report(bench);
        bench.counters["document_bytes"] = double(m_document.size());
    }

private:
    QString m_file;
    QByteArray m_document;
    QString m_blob;
    QString m_synced;
    int64_t m_blobRevision = 1;
    int64_t m_step = 0;
    Baselines m_baselines;
};

void BM_AddLine(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    const ZeltoDemoRepository repository(file, true);
    ZeltoDemoState start = business(10'000, bench.range(0));
    start.revision = 1;
    repository.save(start, 0);
    const QByteArray document = start.encode();
    ZeltoDemoRegister store(repository, QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles"),
                            [] { return kInstallation; });
    // The first change after opening encodes every record once.
    store.add(QStringLiteral("lapiz"), 1);

    LineBaselines lines(folder, file, document);
    for (auto _ : bench)
        lines.timeNext(bench, store);
    lines.report(bench);
}

// Heap in use, in bytes, on every arena.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One sale as a cashier makes it: two lines scanned and the order charged in
// cash, through the register's own add() and complete(), timed together on a
// free local business of N past sales. Its baseline, in the same loop: for
// each of the three changes, one write of the bytes that change stored (its
// pieces and their list, read back from the file), synced before it returns,
// as each change is a commit of its own. `heap_bytes` is the heap the
// register holds once open and selling (its business, the stored records'
// kept texts and pieces, what the rules keep of the sales), counted from
// before the business was made, with the reading thread's spare JSON
// workspace handed back (`reader_bytes`, what it held): between two sizes,
// its growth over the sales added is the memory one stored sale takes.
void BM_Sale(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    const QString synced = folder.filePath(QStringLiteral("synced.bin"));
    // What earlier runs let go is freed first.
    ZeltoDeferredRelease::settle();
    ZeltoMemory::handBackFreedMemory();
    const double heapBefore = double(heapInUse());
    {
        ZeltoDemoState start = business(bench.range(0));
        start.revision = 1;
        ZeltoDemoRepository(file, true).save(start, 0);
    }
    // As a program started anew on that business: a repository that kept
    // nothing of the save.
    ZeltoDemoRegister store(ZeltoDemoRepository(file, true), QStringLiteral("Papelería Robles"),
                            QStringLiteral("Lucía Robles"), [] { return kInstallation; });
    const auto sell = [&](const std::function<void(const std::function<void()>&)>& each) {
        each([&] { store.add(QStringLiteral("cuaderno"), 2); });
        each([&] { store.add(QStringLiteral("goma"), 1); });
        each([&] {
            const ZeltoOrder& order = store.state().order;
            const int64_t total = ZeltoTotals(order).totalCents();
            benchmark::DoNotOptimize(store.complete(
                order,
                ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, 100'000, {}}}}));
        });
    };
    // The first change after opening meets every stored piece once.
    sell([](const std::function<void()>& change) { change(); });
    ZeltoDeferredRelease::settle();
    const double heapRead = double(heapInUse());
    ZeltoMemory::handBackFreedMemory();
    const double heap = double(heapInUse()) - heapBefore;
    const double reader = heapRead - double(heapInUse());

    double measured = 0;
    double baseline = 0;
    double changed = 0;
    for (auto _ : bench) {
        std::vector<qsizetype> sizes;
        auto rows = StoredPieces::rows(file);
        double seconds = 0;
        sell([&](const std::function<void()>& change) {
            seconds += secondsOf(change);
            auto after = StoredPieces::rows(file);
            sizes.push_back(StoredPieces::changedBytes(rows, after));
            rows = std::move(after);
        });
        bench.SetIterationTime(seconds);
        measured += seconds;
        for (const qsizetype size : sizes) {
            changed += double(size);
            const QByteArray bytes(size, 'x');
            baseline += secondsOf([&] { ZeltoStoredPieces::fsyncedWrite(synced, bytes); });
        }
    }
    const double n = double(bench.iterations());
    bench.counters["synced_writes_ms"] = baseline * 1'000 / n;
    bench.counters["x_synced_writes"] = measured / baseline;
    bench.counters["changed_bytes"] = changed / n;
    bench.counters["heap_bytes"] = heap;
    bench.counters["reader_bytes"] = reader;
}

// The first scanned line after the register opens the business: the store
// knows the stored pieces only from reading them, and its save makes and
// compares every piece of the document once.
void BM_FirstLineAfterOpening(benchmark::State& bench)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("register.sqlite3"));
    ZeltoDemoState start = business(10'000, bench.range(0));
    start.revision = 1;
    ZeltoDemoRepository(file, true).save(start, 0);
    LineBaselines lines(folder, file, start.encode());
    for (auto _ : bench) {
        // A program started anew: a repository with nothing kept.
        ZeltoDemoRegister store(ZeltoDemoRepository(file, true), QStringLiteral("Papelería Robles"),
                                QStringLiteral("Lucía Robles"), [] { return kInstallation; });
        lines.timeNext(bench, store);
    }
    lines.report(bench);
}

constexpr int kIterations = 40;
BENCHMARK(BM_CompleteSale)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sale)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Lines of distinct products: an order holds at most 200.
BENCHMARK(BM_AddLine)->Arg(50'000)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLineAfterOpening)->Arg(50'000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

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
