// Cost of the invoice list and of the fiscal journal's look-up.
//
// The list is not paged: a busy month of 5,000 invoices is decoded and
// checked on every load. BM_List measures ZeltoConnectedInvoiceService::list
// over that reply (half the totals as digit strings) through a transport
// that answers at once; BM_BaselineWalk is a bare simdjson on-demand pass
// over the same bytes reading every key, string and number text. The goal
// is a list within 3 times the walk.
//
// BM_Pending measures the service's pending() on a journal that holds
// 50,000 issued folios of the branch and one pending issue;
// BM_BareOpenAndSelect is a bare open of the same file and the same SELECT.


#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"
#include "connected/invoicing/InvoiceMonthReply.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSqlite.h"

namespace {

constexpr int kIssuedFolios = 50'000;
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

using InvoiceMonthReply::Answering;
using InvoiceMonthReply::kInvoices;

void BM_List(benchmark::State& run)
{
    const QByteArray body = InvoiceMonthReply::list();
    Answering transport(body);
    QTemporaryDir folder;
    const ZeltoConnectedInvoiceService service(kScope, "user-1", "Ana Ruiz", transport, QTimeZone("America/Mexico_City"),
                                               [path = QString(folder.path() + "/fiscal.sqlite3")] { return ZeltoConnectedInvoiceJournal(path); });
    size_t rows = 0;
    for (auto _ : run) {
        rows = QCoro::waitFor(service.list(ZeltoConnectedInvoiceProvider::facturama, "2026-03-01", "2026-03-31", "")).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != size_t(kInvoices))
        run.SkipWithError("the month does not list every invoice");
    run.counters["bytes"] = double(body.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * body.size());
}


void BM_BaselineWalk(benchmark::State& run)
{
    runBaselineWalk(run, InvoiceMonthReply::list());
}

// A journal of 50,000 issued folios and one pending issue of user-1.
QString busyJournal(const QTemporaryDir& folder)
{
    const QString path = folder.path() + "/Quembino Zelto/fiscal-v1.sqlite3";
    ZeltoConnectedInvoiceJournal journal(path);
    ZeltoConnectedInvoiceJournal::Record pending;
    pending.id = QUuid::createUuid();
    pending.actor = "user-1";
    pending.provider = ZeltoConnectedInvoiceProvider::facturama;
    pending.reference = "ZL-pendiente";
    pending.operation = ZeltoConnectedInvoiceJournal::Record::Issue{"", "2026-03-14", zeltoInvoiceRFCFingerprint("XAXX010101000"), 11600};
    pending.preparedAt = QDateTime::currentDateTimeUtc();
    journal.prepare(pending, kScope);
    ZeltoSqlite database = ZeltoSqlite::open(path);
    ZeltoSqliteTransaction transaction(database);
    auto insert = database.prepare("INSERT INTO fiscal (scope, token, folio, pending, payload) VALUES (?, ?, ?, 0, NULL)");
    for (int i = 0; i < kIssuedFolios; ++i) {
        insert.reset();
        insert.bind(1, ZeltoConnectedInvoiceJournal::scopeKey(kScope))
            .bind(2, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
            .bind(3, QStringLiteral("ZL-%1").arg(i));
        insert.run();
    }
    transaction.commit();
    return path;
}

void BM_Pending(benchmark::State& run)
{
    QTemporaryDir folder;
    const QString path = busyJournal(folder);
    Answering transport({});
    const ZeltoConnectedInvoiceService service(kScope, "user-1", "Ana Ruiz", transport, QTimeZone("America/Mexico_City"),
                                               [path] { return ZeltoConnectedInvoiceJournal(path); });
    for (auto _ : run)
        benchmark::DoNotOptimize(service.pending());
    if (!service.pending())
        run.SkipWithError("the pending issue was not found");
}

void BM_BareOpenAndSelect(benchmark::State& run)
{
    QTemporaryDir folder;
    const QString path = busyJournal(folder);
    const QString key = ZeltoConnectedInvoiceJournal::scopeKey(kScope);
    ZeltoSqlite::Options readOnly;
    readOnly.readOnly = true;
    for (auto _ : run) {
        ZeltoSqlite database = ZeltoSqlite::open(path, readOnly);
        auto select = database.prepare("SELECT payload FROM fiscal WHERE scope = ? AND pending = 1");
        select.bind(1, key);
        benchmark::DoNotOptimize(select.step() ? select.blob(0).size() : 0);
    }
}

}  // namespace

BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pending)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOpenAndSelect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
