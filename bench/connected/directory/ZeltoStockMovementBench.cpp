// A stock count of 200 manual movements in a row against the loopback
// service over TLS, timed per `stockMovement`: validation, the journal
// record written durably and its lock, the request through the account's
// administration request, the receipt checked and the record removed.
// Baseline, alternated in the same run: the same POST through the bare
// `settingsRequest` plus `ZeltoFiles::replaceAtomically` and `remove` of the
// same bytes, which is the least a journalled movement must do.
//
//   build/bench/ZeltoStockMovementBench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
// (needs port 443 on loopback, as the connected tests do).

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "SignedInAccount.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "platform/ZeltoFiles.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceDirectory.h"
#include "support/FakeServiceOperations.h"

namespace {

constexpr int kMovements = 200;

// An administrator signed in at a loopback service that keeps the branch's
// stock.
struct Bed {
    Bed()
    {
        administration = {account.get(), *account->scope(), QStringLiteral("admin"), folder.path() + "/movimientos"};
        owner = account->cashOperator(*account->scope()).owner;
        directory.stock["p-1"] = 1'000'000'000;
    }

    FakeService service;
    FakeServiceAccount fake{service};
    FakeServiceOperations operations{service, fake};
    FakeServiceCatalog catalog{service, fake};
    FakeServiceDirectory directory{operations, catalog};
    SignedInAccount account{service, fake, "admin"};
    QTemporaryDir folder;
    ZeltoConnectedDirectoryAdministration administration;
    ZeltoConnectedOwner owner;
};

Bed& bed()
{
    static Bed made;
    return made;
}

ZeltoDirectoryStockInput next(int64_t serial)
{
    return ZeltoDirectoryStockInput::make("p-1", serial % 2 ? ZeltoDirectoryStockInput::Kind::entry
                                                            : ZeltoDirectoryStockInput::Kind::exit,
                                          1, QStringLiteral("Conteo físico"), std::nullopt);
}

void BM_StockMovement(benchmark::State& state)
{
    Bed& b = bed();
    int64_t serial = 0;
    for (auto _ : state) {
        const auto receipt = ConnectedTest::await(b.administration.stockMovement(next(++serial), false));
        benchmark::DoNotOptimize(receipt.quantityAfter);
    }
}

void BM_Baseline(benchmark::State& state)
{
    Bed& b = bed();
    const QString journal = b.folder.path() + "/baseline.json";
    int64_t serial = 0;
    for (auto _ : state) {
        const QByteArray body = toJsonBytes(next(++serial));
        ZeltoFiles::replaceAtomically(journal, body);
        const ZeltoSettingsRequest request{QStringLiteral("/api/mobile/pos/stock/movements"), QStringLiteral("POST"),
                                           {{QStringLiteral("branch"), QStringLiteral("branch-1")}}, body};
        const auto reply =
            ConnectedTest::await(ZeltoConnectedSettingsRequests::settingsRequest(*b.account, request, b.owner));
        benchmark::DoNotOptimize(reply.status);
        ZeltoFiles::remove(journal);
    }
}

BENCHMARK(BM_StockMovement)->Iterations(kMovements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Iterations(kMovements)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
