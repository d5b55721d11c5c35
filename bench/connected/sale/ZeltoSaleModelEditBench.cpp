// Cost of one line edit of the connected register's working order.
//
// Every accepted edit reads the register's unresolved sale from the sale
// journal, then rewrites the whole working-orders document (the active order
// and every held order, at most 16 MiB) through the store: a locked re-read
// of the file, a revision check, validation and an atomic durable write.
// BM_SetQuantity measures setQuantity on an active order of 200 lines with
// 0, 10 and 100 held orders of 200 lines each. BM_ReplaceAtomically is the
// baseline of the same run: ZeltoFiles::replaceAtomically of the same bytes.
// The goal is at most 1.5 times the baseline at 100 held orders.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"

namespace {

const ZeltoConnectedOwner kOwner{{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};

// Only the owner is asked of the service by a line edit.
class OwnerOnlyTransport final : public ZeltoConnectedSaleTransport {
public:
    ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope&) const override { return kOwner; }
    ZeltoConnectedCashOperator saleOperator(const ZeltoConnectedScope&) const override { return {kOwner, "cajero"}; }
    std::optional<QString> saleOperatorName() const override { return std::nullopt; }
    QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<ZeltoConnectedResponse> saleSubmit(QByteArray, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<QByteArray> saleOrder(QString, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> saleKioskOrder(QString, ZeltoConnectedOwner) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<QByteArray> saleServeLookup(QByteArray, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> saleStock(QStringList, ZeltoConnectedOwner) override
    {
        co_return {};
    }
    QCoro::Task<QByteArray> saleCustomers(QString, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<QByteArray> saleCustomer(QString, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment, ZeltoConnectedOwner) override { co_return 0; }
    QCoro::Task<QByteArray> saleTransferSettings(ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<QByteArray> saleCurrentShift(ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<QByteArray> saleHistory(int64_t, ZeltoConnectedOwner) override { co_return {}; }
};

ZeltoConnectedOrderDraft order(int number)
{
    ZeltoConnectedOrderDraft draft = ZeltoConnectedOrderDraft::make(ZeltoClock::system());
    for (int line = 0; line < 200; ++line) {
        ZeltoConnectedOrderDraft::Line made;
        made.product.documentID = QStringLiteral("prod-%1").arg(line);
        made.product.numericID = line + 1;
        made.product.name = QStringLiteral("Artículo número %1 de la orden %2").arg(line).arg(number);
        made.product.sku = QStringLiteral("SKU-%1").arg(line, 6, 10, QLatin1Char('0'));
        made.product.priceCents = 1250 + line;
        made.product.branchID = QStringLiteral("branch-1");
        made.product.taxCategoryCode = QStringLiteral("standard");
        made.quantity = 1 + line % 7;
        draft.lines.push_back(std::move(made));
    }
    draft.note = QStringLiteral("Orden %1").arg(number);
    return draft;
}

struct Register {
    QTemporaryDir folder;
    ZeltoConnectedOrderDraftStore store{folder.filePath("Ordenes"), kOwner, ZeltoClock::system()};
    OwnerOnlyTransport transport;
    std::unique_ptr<ZeltoConnectedSaleModel> model;

    explicit Register(int held)
    {
        ZeltoConnectedOrderDrafts drafts = ZeltoConnectedOrderDrafts::make(ZeltoClock::system());
        drafts.active = order(0);
        for (int i = 1; i <= held; ++i)
            drafts.held.push_back(order(i));
        store.save(drafts);
        ZeltoConnectedSaleModel::Dependencies dependencies;
        dependencies.transport = &transport;
        dependencies.journal = [this] { return ZeltoConnectedSaleJournal(folder.filePath("ventas.sqlite3")); };
        dependencies.authorizeCash = [](const ZeltoConnectedOwner&) {};
        dependencies.scope = kOwner.scope();
        dependencies.draftStore = [this](const ZeltoConnectedOwner&) { return store; };
        model = std::make_unique<ZeltoConnectedSaleModel>(std::move(dependencies));
        model->restore();
    }
};

void BM_SetQuantity(benchmark::State& state)
{
    Register at(int(state.range(0)));
    int64_t quantity = 1;
    for (auto _ : state) {
        quantity = quantity == 1 ? 2 : 1;
        at.model->setQuantity(QStringLiteral("prod-0"), quantity);
    }
    state.counters["bytes"] = double(QFileInfo(at.store.documentPath()).size());
}
BENCHMARK(BM_SetQuantity)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReplaceAtomically(benchmark::State& state)
{
    Register at(int(state.range(0)));
    QFile file(at.store.documentPath());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const QString path = at.folder.filePath("copia.json");
    for (auto _ : state)
        ZeltoFiles::replaceAtomically(path, bytes);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReplaceAtomically)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
