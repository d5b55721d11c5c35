// Every reprint looks a finished sale up by its service order; rows are
// never deleted. Compares that look-up with the look-up by row id on
// journals of 1,000, 10,000 and 30,000 finished sales.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;

// Rows are stored under the keys derived from this owner and both look-ups pass the same one, so
// the sale searched for belongs to whoever asks.
const ZeltoConnectedOwner kOwner{{"U1", "t1", "T1", "B1", "R1"}, "dev-1"};

// The folder is declared before the journal because the journal's path comes from it, and members
// are destroyed in reverse order, so the journal goes before its directory is removed. The
// position of an id in ids is its row number.
struct Fixture {
    QTemporaryDir folder;
    Journal journal{folder.filePath("ventas.sqlite3")};
    std::vector<QUuid> ids;
};

Journal::Payload finished(const QString& key, int row)
{
    ZeltoConnectedSaleCreateRequest request;
    request.lines = {{7, "CAF", "Café americano", 1000, 1, "standard", {}, {}},
                     {9, "PAN", "Pan dulce", 160, 1, "standard", {}, {}}};
    // One cash payment covers both lines: 1000 + 160 = 1160 cents, the total repeated in the
    // payload and the receipt.
    request.payments = {{"cash", SaleWireMoney::amount(1160), {}, {}, {}}};
    request.expectedTotalCents = 1160;
    request.expectedQuoteHash = QString(64, 'c');
    request.idempotencyKey = key;
    Journal::Payload payload;
    payload.key = key;
    payload.shiftID = "shift-1";
    payload.totalCents = 1160;
    payload.receivedCents = 2000;
    payload.body = ZeltoConnectedSaleWire::encode(request);
    payload.quoteResponse = QByteArray(1200, 'q');
    payload.preparedAt = 1.7e9 + row;
    payload.paymentPlan = Journal::PaymentPlan{"cash", 1160, 0, std::nullopt};
    payload.serverOrderID = "ord-" + QString::number(row);
    // Dereferences serverOrderID, so it must be set first.
    payload.receipt = Journal::Receipt{*payload.serverOrderID, "A-" + QString::number(row), 1160, 1160, 0, QByteArray(1500, 'r')};
    return payload;
}

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so each size is filled once and kept until the process ends.
Fixture& fixture(int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto& slot = made[rows];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    const auto keys = Journal::keys(kOwner);
    slot->journal.withDatabase([&](ZeltoSqlite& db) {
        // One transaction spans all the inserts; otherwise SQLite would commit each row on its
        // own, which is far slower at 30,000 rows.
        ZeltoSqliteTransaction transaction(db);
        auto insert = db.prepare("INSERT INTO sale_intents VALUES (?, ?, ?, 4, 2, ?)");
        for (int row = 0; row < rows; ++row) {
            const QUuid id = QUuid::createUuid();
            slot->ids.push_back(id);
            insert.bind(1, id.toString(QUuid::WithoutBraces).toUpper())
                .bind(2, keys.ownerKey)
                .bind(3, keys.registerKey)
                .bindBlob(4, Journal::encode(finished(Journal::key(id, keys.ownerKey), row)));
            insert.run();
            // SQLite needs a statement reset before new values can be bound for the next row.
            insert.reset();
        }
        transaction.commit();
        return 0;
    });
    return *slot;
}

void byOrder(benchmark::State& state)
{
    const int rows = int(state.range(0));
    Fixture& journal = fixture(rows);
    // The middle row, the same sale byID reads: with 1,000 rows this is "ord-500", and ids[500] is
    // its id.
    const QString order = "ord-" + QString::number(rows / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(journal.journal.completedRecord(order, kOwner));
}

void byID(benchmark::State& state)
{
    const int rows = int(state.range(0));
    Fixture& journal = fixture(rows);
    const QUuid id = journal.ids[size_t(rows / 2)];
    for (auto _ : state)
        benchmark::DoNotOptimize(journal.journal.record(id, kOwner));
}

}  // namespace

// Each Arg arrives as state.range(0). Benchmarks run in the order registered, so in a full run
// byID fills the journals, outside its timed loop, and byOrder reuses them.
BENCHMARK(byID)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(byOrder)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
