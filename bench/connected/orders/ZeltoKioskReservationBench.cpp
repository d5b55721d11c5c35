// Cost of reserving a kiosk order, which indexes the whole catalog each
// time, and of reading a page of the kiosk inbox.
//
// BM_Reserve: `reserve` of a 100-line order against a branch catalog of
// 50,000 products, through functions that answer at once: the re-read, the
// catalog's index and the lines resolved, the claim lease taken in a journal
// folder that already holds 100,000 records, the checkout built, and then
// the name map the window makes from the same catalog. The order is already
// claimed by this register, so no claim is sent and nothing is written:
// what repeats is what every reservation pays. BM_BaselineHash: a bare
// QHash of the 50,000 ids, built and asked for the 100 lines, in the same
// run. Goal: within 3 times the hash.
//
// BM_ListPage: `ZeltoConnectedKioskWire::list` of a page of 30 orders of 100
// lines each; BM_BaselineWalk a simdjson on-demand pass over the same bytes.
// Goal: within 4 times the walk.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "platform/JsonValue.h"

namespace {

constexpr int kProducts = 50'000;
constexpr int kLines = 100;
constexpr int kRecords = 100'000;

const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};
const ZeltoConnectedOwner kOwner{{"42", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};

QString productID(int i)
{
    return QStringLiteral("prod-%1").arg(i, 6, 10, QLatin1Char('0'));
}

std::vector<ZeltoConnectedProduct> catalog()
{
    std::vector<ZeltoConnectedProduct> products;
    products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        JsonValue json(JsonValue::Object{{"documentId", productID(i)},
                                         {"id", int64_t(i + 1)},
                                         {"name", QStringLiteral("Café de olla especial %1").arg(i)},
                                         {"sku", QStringLiteral("SKU%1").arg(i)},
                                         {"price", JsonValue::number("25.5")},
                                         {"stock", 5},
                                         {"kind", "product"},
                                         {"isGlobal", i % 2 == 0},
                                         {"branchDocumentId", "branch-1"},
                                         {"trackStock", false},
                                         {"taxCategoryCode", "standard"}});
        products.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json));
    }
    return products;
}

JsonValue orderJson(int number, bool claimed)
{
    JsonValue::Array lines;
    for (int l = 0; l < kLines; ++l)
        lines.push_back(JsonValue::Object{{"productDocumentId", productID((number * 997 + l * 499) % kProducts)},
                                          {"quantity", 1 + l % 5}});
    JsonValue order(JsonValue::Object{
        {"documentId", QStringLiteral("kiosk-%1").arg(number)},
        {"folio", QStringLiteral("K-%1").arg(number, 6, 10, QLatin1Char('0'))},
        {"localOrderId", "0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60"},
        {"status", claimed ? "claimed" : "pending"},
        {"branchDocumentId", "branch-1"},
        {"sourceRegisterDocumentId", "kiosk-dev"},
        {"fulfillment", "takeaway"},
        {"note", "Sin azúcar, por favor"},
        {"lines", lines},
        {"quote", JsonValue::Object{{"totalCents", 255000}, {"quoteHash", "h"}}},
        {"createdAt", "2026-03-14T18:00:00.000Z"},
        {"claim", claimed ? JsonValue(JsonValue::Object{{"claimId", "6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8"},
                                                        {"actorId", "42"},
                                                        {"registerDocumentId", "reg-1"}})
                          : JsonValue()},
        {"orderDocumentId", JsonValue()}});
    return order;
}

void BM_Reserve(benchmark::State& run)
{
    QTemporaryDir folder;
    const QString journalFolder = folder.path() + QStringLiteral("/Reservas de Zuzud");
    QDir().mkpath(journalFolder);
    // Other orders' records, as a year of a busy register leaves them.
    for (int i = 0; i < kRecords; ++i) {
        QFile record(journalFolder + QStringLiteral("/%1.json").arg(i, 64, 16, QLatin1Char('0')));
        record.open(QIODevice::WriteOnly);
        record.write(R"({"claimID":"00000000-0000-0000-0000-000000000000","identity":{},"version":1})");
    }
    const std::vector<ZeltoConnectedProduct> products = catalog();
    const auto order = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(orderJson(1, true));
    ZeltoConnectedKioskReservation reservation;
    reservation.scope = kScope;
    reservation.operatorID = "42";
    reservation.authorize = []() -> QCoro::Task<ZeltoConnectedOwner> { co_return kOwner; };
    reservation.read = [&order](ZeltoConnectedKioskWire::Selection) -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
        co_return order;
    };
    // A fresh catalog for each reservation, as the service's read gives one;
    // copying it is not part of the measure.
    std::vector<ZeltoConnectedProduct> fresh;
    reservation.loadProducts = [&fresh]() -> QCoro::Task<std::vector<ZeltoConnectedProduct>> { co_return std::move(fresh); };
    reservation.claim = [](QByteArray) -> QCoro::Task<QByteArray> {
        throw std::logic_error("a claimed order is not claimed again");
        co_return QByteArray();
    };
    reservation.journal = [journalFolder] { return ZeltoConnectedKioskClaimJournal(journalFolder); };
    for (auto _ : run) {
        run.PauseTiming();
        fresh = products;
        run.ResumeTiming();
        const ZeltoConnectedKioskCheckout checkout = QCoro::waitFor(reservation.reserve(order));
        // The window's names of the same catalog.
        QHash<QString, QString> names;
        names.reserve(qsizetype(products.size()));
        for (const auto& product : products)
            if (product.isGlobal || product.branchID == kScope.branchID)
                names[product.documentID] = product.name;
        benchmark::DoNotOptimize(names);
        if (checkout.items.size() != size_t(kLines))
            run.SkipWithError("the order was not priced whole");
    }
}

void BM_BaselineHash(benchmark::State& run)
{
    const std::vector<ZeltoConnectedProduct> products = catalog();
    const auto order = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(orderJson(1, true));
    for (auto _ : run) {
        QHash<QString, qsizetype> index;
        index.reserve(kProducts);
        for (qsizetype i = 0; i < qsizetype(products.size()); ++i)
            index.insert(products[size_t(i)].documentID, i);
        qsizetype found = 0;
        for (const auto& line : order.lines)
            found += index.value(line.productDocumentId, -1) >= 0;
        benchmark::DoNotOptimize(found);
    }
}

QByteArray page()
{
    JsonValue::Array orders;
    for (int i = 1; i <= 30; ++i)
        orders.push_back(orderJson(i, false));
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", orders}, {"pagination", JsonValue::Object{{"page", 1}, {"pageSize", 30}, {"total", 30}}}}));
}

void BM_ListPage(benchmark::State& run)
{
    const QByteArray body = page();
    for (auto _ : run) {
        const ZeltoConnectedKioskPage decoded = ZeltoConnectedKioskWire::list(body, 1, kScope);
        benchmark::DoNotOptimize(decoded);
    }
    run.counters["bytes"] = double(body.size());
}

void BM_BaselineWalk(benchmark::State& run)
{
    runBaselineWalk(run, page());
}

}  // namespace

BENCHMARK(BM_Reserve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
