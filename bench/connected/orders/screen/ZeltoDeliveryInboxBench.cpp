// Cost of the delivery inbox's read, made every 15 s on the main thread.
//
// BM_Refresh measures one ZeltoConnectedDeliveryModel::refresh() over a busy
// listing, 5,000 orders of three lines each (1.7 MB), through a load
// that answers at once: the decode, the checks and the model's update, then
// the open inbox's list rebuilt and painted offscreen. Two listings that
// differ in the last order's status take turns, so every read changes what
// the list shows (the chosen order, the first, stays as it was). BM_BaselineWalk is a bare simdjson on-demand pass over the
// same bytes reading every key, string and number text. The goal is a
// refresh within 4 times the walk.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QApplication>
#include <QListView>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kOrders = 5'000;

const char* const kDishes[] = {"Hamburguesa doble con queso", "Papas a la francesa grandes", "Refresco de toronja 600 ml",
                               "Ensalada César con pollo", "Tacos al pastor (orden de 5)", "Agua de horchata 1 l"};

// The listing, the last order in `lastStatus`.
QByteArray listing(const char* lastStatus)
{
    JsonValue::Array orders;
    for (int i = 0; i < kOrders; ++i) {
        JsonValue::Array lines;
        for (int l = 0; l < 3; ++l)
            lines.push_back(JsonValue::Object{{"name", kDishes[(i + l) % 6]},
                                              {"quantity", 1 + (i + l) % 3},
                                              {"notes", l == 0 && i % 2 ? JsonValue("Sin cebolla, salsa aparte") : JsonValue()}});
        const QString minute = QString::number(i % 60).rightJustified(2, u'0');
        const char* status = i == kOrders - 1 ? lastStatus : (i % 3 == 0 ? "pending" : (i % 3 == 1 ? "preparing" : "ready"));
        JsonValue order(JsonValue::Object{
            {"id", QStringLiteral("ue-%1").arg(QString::number(i).rightJustified(6, u'0'))},
            {"reference", QStringLiteral("UE-%1-%2").arg(QString::number(i).rightJustified(6, u'0'), QString::number(i % 97))},
            {"status", status},
            {"receivedAt", QStringLiteral("2026-03-14T17:%1:00.125Z").arg(minute)},
            {"lines", lines},
            {"payment", i % 10 ? "external" : "unconfirmed"}});
        if (status == std::string_view("pending"))
            order.append("respondBy", QStringLiteral("2026-03-14T18:%1:00Z").arg(minute));
        orders.push_back(std::move(order));
    }
    return writeJsonBytes(JsonValue::Object{{"enabled", true}, {"orders", orders}});
}

void BM_Refresh(benchmark::State& run)
{
    const QByteArray bodies[] = {listing("pending"), listing("accepting")};
    int turn = 0;
    ZeltoConnectedDeliveryModel model(
        [&]() -> QCoro::Task<QByteArray> { co_return bodies[turn]; },
        [](QString, ZeltoConnectedDeliveryAction) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
    ZeltoConnectedDeliveryInbox inbox(model, QStringLiteral("Centro"), QStringLiteral("America/Mexico_City"));
    inbox.resize(1024, 700);
    inbox.show();
    QCoreApplication::processEvents();
    auto* list = inbox.findChild<QListView*>(QStringLiteral("zelto-connected-delivery-orders"));
    for (auto _ : run) {
        turn = 1 - turn;
        QCoro::waitFor(model.refresh());
        list->viewport()->repaint();
    }
    if (model.state().orders.size() != size_t(kOrders) || model.state().failure || list->model()->rowCount() != kOrders)
        run.SkipWithError("the listing was not read whole");
    run.counters["bytes"] = double(bodies[0].size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bodies[0].size());
}

// The same reads without an inbox: what the register pays while the inbox is closed.
void BM_ModelRefresh(benchmark::State& run)
{
    const QByteArray bodies[] = {listing("pending"), listing("accepting")};
    int turn = 0;
    ZeltoConnectedDeliveryModel model(
        [&]() -> QCoro::Task<QByteArray> { co_return bodies[turn]; },
        [](QString, ZeltoConnectedDeliveryAction) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
    for (auto _ : run) {
        turn = 1 - turn;
        QCoro::waitFor(model.refresh());
    }
    if (model.state().orders.size() != size_t(kOrders) || model.state().failure)
        run.SkipWithError("the listing was not read whole");
}

void BM_BaselineWalk(benchmark::State& run)
{
    runBaselineWalk(run, listing("pending"));
}

}  // namespace

BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
