// The table screen reads the branch's open accounts every 15 s on the main
// thread. One visible refresh of 40 and of 200 open accounts (6 rounds of 5
// lines of 2 units each), through a request that answers at once with the
// reply's bytes: decode, the validity rule of every account, the screen's
// state and its list of tables redrawn offscreen (1024 × 700); against a
// bare simdjson on-demand walk over the same bytes.
#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include "BaselineWalk.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"

namespace {

// Builds the reply from the inside out as a JsonValue tree and serialises it once at the end.
// Every array is declared inside its own loop and moved into its parent when finished, so each
// unit, line and round starts from an empty one. The amounts have to agree between levels: a line
// of quantity 2 carries 2 units, and each unit still owes the line's full unit price.
QByteArray floorOf(int accounts)
{
    JsonValue::Array listed;
    for (int a = 0; a < accounts; ++a) {
        const QString id = QStringLiteral("acc-%1").arg(QString::number(a));
        JsonValue::Array rounds;
        for (int r = 0; r < 6; ++r) {
            JsonValue::Array lines;
            for (int l = 0; l < 5; ++l) {
                JsonValue::Array units;
                for (int u = 0; u < 2; ++u) {
                    JsonValue unit(JsonValue::Object{
                        {"id", QStringLiteral("u-%1-%2-%3-%4").arg(QString::number(a), QString::number(r),
                                                                   QString::number(l), QString::number(u))},
                        {"originalCents", JsonValue(int64_t(4500))},
                        {"remainingCents", JsonValue(int64_t(4500))},
                        {"settled", JsonValue(false)}});
                    // Only the first unit of a line names a seat, so the reply holds units both
                    // with and without the key. The seat is l % 4 + 1, which gives 1, 2, 3, 4 and
                    // then 1 again for the fifth line.
                    if (u == 0)
                        unit.append("seat", JsonValue(int64_t(l % 4 + 1)));
                    units.push_back(std::move(unit));
                }
                lines.push_back(JsonValue(JsonValue::Object{
                    {"productDocumentId", QStringLiteral("p-%1").arg(QString::number(l))},
                    {"name", QStringLiteral("Platillo %1").arg(QString::number(l))},
                    {"quantity", JsonValue(int64_t(2))},
                    {"unitPriceCents", JsonValue(int64_t(4500))},
                    {"units", JsonValue(std::move(units))}}));
            }
            rounds.push_back(JsonValue(JsonValue::Object{
                {"id", QStringLiteral("r-%1-%2").arg(QString::number(a), QString::number(r))},
                {"number", QString::number(r + 1)},
                {"status", "ready"},
                {"deliveredAt", "2026-12-15T10:00:00Z"},
                {"lines", JsonValue(std::move(lines))}}));
        }
        // With 6 × 5 × 2 = 60 units at 4500 cents, an account owes the 270000 cents written below,
        // and nothing is paid yet. That total is a literal, so a change to a loop bound or to the
        // price has to be carried over to it by hand.
        listed.push_back(JsonValue(JsonValue::Object{
            {"accountId", id},
            {"revision", QString(64, u'a')},
            {"tableId", QString(QStringLiteral("table-") + id)},
            {"tableName", QStringLiteral("Mesa %1").arg(QString::number(a + 1))},
            {"rounds", JsonValue(std::move(rounds))},
            {"remainingItemCents", JsonValue(int64_t(270000))},
            {"paidCents", JsonValue(int64_t(0))},
            {"discountLocked", JsonValue(false)},
            {"receipts", JsonValue::emptyArray()}}));
    }
    return writeJsonBytes(JsonValue(JsonValue::Object{{"enabled", true},
                                                      {"amountSplitVersion", JsonValue(int64_t(1))},
                                                      {"accounts", JsonValue(std::move(listed))}}));
}

// Both replies are built on the first call, whichever size is asked for, and live until the
// program ends, so the reference stays valid. Any count other than 40 gets the reply of 200
// accounts; a further Arg size needs its own case here.
const QByteArray& reply(int accounts)
{
    static const QByteArray forty = floorOf(40);
    static const QByteArray twoHundred = floorOf(200);
    return accounts == 40 ? forty : twoHundred;
}

// The bytes are taken by value, so the coroutine owns what it returns and the caller's copy stays
// intact for the next refresh.
QCoro::Task<QByteArray> answered(QByteArray bytes)
{
    co_return bytes;
}

void BM_Refresh(benchmark::State& run)
{
    const QByteArray body = reply(int(run.range(0)));
    ZeltoConnectedServeView::Inputs in;
    in.scope = {"tenant-1", "tenant-doc-1", "branch-1", QStringLiteral("reg-1")};
    in.branchName = QStringLiteral("Centro");
    in.request = [body](QString, QByteArray) { return answered(body); };
    ZeltoConnectedServeView view(std::move(in), ZeltoClock::system(), nullptr);
    view.resize(1024, 700);
    view.show();
    // The first show and layout are settled here, outside the timed loop.
    QApplication::processEvents();
    auto* list = view.findChild<QListWidget*>(QStringLiteral("zelto-connected-serve-list"));
    for (auto _ : run) {
        ZeltoConnectedServeView::refresh(&view, false);
        // grab() renders at once instead of waiting for a paint event, so the redraw is charged to
        // the iteration that refreshed.
        QPixmap drawn = list->viewport()->grab();
        benchmark::DoNotOptimize(drawn);
    }
    run.counters["bytes"] = double(body.size());
    run.counters["tables"] = double(view.state().accounts->accounts.size());
}
BENCHMARK(BM_Refresh)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// The decoding alone: the reply's bytes into the accounts, the validity
// rule of each and the units each can still be charged.
void BM_DecodeAndCheck(benchmark::State& run)
{
    const QByteArray body = reply(int(run.range(0)));
    for (auto _ : run) {
        const ZeltoServeAccounts accounts = ZeltoServeAccounts::decode(body);
        size_t units = 0;
        for (const ZeltoServeAccount& account : accounts.accounts) {
            // Nothing else uses the verdict, so DoNotOptimize keeps the compiler from discarding
            // it.
            benchmark::DoNotOptimize(account.isValid());
            units += account.deliveredUnits().size();
        }
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(BM_DecodeAndCheck)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_BaselineWalk(benchmark::State& run)
{
    runBaselineWalk(run, reply(int(run.range(0))));
}
BENCHMARK(BM_BaselineWalk)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
