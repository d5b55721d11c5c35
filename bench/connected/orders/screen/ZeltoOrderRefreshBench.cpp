// Cost of opening an order: the detail screen's refresh reads the order and
// its payment history on the main thread, decodes both, checks every
// receipt, updates the model and draws the history rows.
//
// BM_Refresh measures the opening of ZeltoConnectedOrderDetailView offscreen,
// its first refresh included, for an order of 500 lines and 5,000 payments
// with 5,000 receipts in its history, through a transport that answers at
// once. BM_BaselineWalk is a
// bare simdjson on-demand pass over the same two replies reading every key,
// string and number text. The goal is a refresh within 4 times the walk.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kLines = 500;
// Both replies are built from this count, with ids matched by index: payment 7 is "abono-7" with
// transaction "POS-ABONO-7" in the order and in the history. BM_Refresh expects exactly this many
// receipts in the model.
constexpr int kPayments = 5'000;
// The same tenant, branch and register ids are repeated as text in the receipts, the open shift
// and the cash operator, so a change here has to be made there too.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

QByteArray orderReply()
{
    JsonValue::Array lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(JsonValue::Object{{"product_name", QStringLiteral("Artículo %1").arg(i)},
                                          {"product_sku", QStringLiteral("SKU-%1").arg(i)},
                                          {"quantity", JsonValue(int64_t(1 + i % 5))},
                                          {"unit_price", JsonValue(int64_t(1000 + i))},
                                          {"discount_cents", JsonValue(int64_t(i % 3))}});
    JsonValue::Array payments;
    int64_t paid = 0;
    for (int i = 0; i < kPayments; ++i) {
        paid += 100;
        // Even payments carry the amount as a number and odd ones as the text "100", so decoding
        // meets both forms. The status is "complete" here, while the history spells it
        // "completed".
        payments.push_back(JsonValue::Object{{"documentId", QStringLiteral("abono-%1").arg(i)},
                                             {"amount", i % 2 ? JsonValue(QStringLiteral("100")) : JsonValue(int64_t(100))},
                                             {"payment_method", "cash"},
                                             {"payment_status", "complete"},
                                             {"transaction_id", QStringLiteral("POS-ABONO-%1").arg(i)},
                                             {"purpose", "credit_settlement"},
                                             {"createdAt", "2026-03-01T10:20:30.123Z"}});
    }
    // 5,000 payments of 100 make 500,000 paid, so the total is 600,000 and 100,000 stays unpaid.
    // The history writes that 600,000 as a literal: with 6,000 payments this total would become
    // 700,000 and the two replies would disagree.
    const int64_t total = paid + 100'000;
    return writeJsonBytes(JsonValue::Object{
        {"data", JsonValue::Object{{"documentId", "ord-1"},
                                   {"order_number", "F-1"},
                                   {"order_status", "pending"},
                                   {"customer", JsonValue::Object{{"firstName", "Ana"}, {"lastName", "López"}}},
                                   {"createdAt", "2026-03-01T10:00:00Z"},
                                   {"total", JsonValue(total)},
                                   {"paid", JsonValue(paid)},
                                   {"remaining", JsonValue(int64_t(100'000))},
                                   {"order_items", lines},
                                   {"payments", payments}}}});
}

QByteArray historyReply()
{
    JsonValue::Array receipts;
    // Each receipt holds the balance just after its own payment: the first has 100 paid and
    // 599,900 remaining, the last 500,000 and 100,000, which are the order reply's own figures.
    for (int i = 0; i < kPayments; ++i)
        receipts.push_back(JsonValue::Object{
            {"payment", JsonValue::Object{{"documentId", QStringLiteral("abono-%1").arg(i)},
                                          {"transactionId", QStringLiteral("POS-ABONO-%1").arg(i)},
                                          {"amount", JsonValue(int64_t(100))},
                                          {"method", "cash"},
                                          {"status", "completed"},
                                          {"purpose", "credit_settlement"},
                                          {"createdAt", "2026-03-01T10:20:30.123Z"}}},
            {"order", JsonValue::Object{{"documentId", "ord-1"},
                                        {"orderNumber", "F-1"},
                                        {"total", JsonValue(int64_t(600'000))},
                                        {"paid", JsonValue(int64_t(100 * (i + 1)))},
                                        {"remaining", JsonValue(int64_t(600'000 - 100 * (i + 1)))}}},
            {"branch", JsonValue::Object{{"documentId", "branch-1"}}},
            {"tenant", JsonValue::Object{{"tenantId", "tenant-1"}}}});
    return writeJsonBytes(JsonValue::Object{{"data", receipts}});
}

// Answers every read at once; writes are not measured here.
class Answering final : public ZeltoConnectedOrderTransport {
public:
    Answering(QByteArray order, QByteArray history) : m_order(std::move(order)), m_history(std::move(history)) {}

    // Ignores the scope it is given and names the owner with the same ids as kScope.
    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope&) const override
    {
        ZeltoConnectedCashOperator actor;
        actor.owner.destination = {"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"};
        actor.owner.deviceID = "device-1";
        actor.role = "cajero";
        return actor;
    }
    // Returns a copy that shares the member's bytes. Moving the member out instead would leave the
    // second opening with an empty reply.
    QCoro::Task<QByteArray> saleOrder(QString, ZeltoConnectedOwner) override { co_return QByteArray(m_order); }
    QCoro::Task<QByteArray> terminalReceipts(QString, ZeltoConnectedOwner) override { co_return QByteArray(m_history); }
    // Whatever cash read is asked for, the answer is one open shift on reg-1 of branch-1, the
    // register and branch of kScope.
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead, ZeltoConnectedOwner, ZeltoCancelToken) override
    {
        co_return QByteArray(R"({"data":{"documentId":"shift-1","session_status":"open","branch":{"documentId":"branch-1"},)"
                             R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})");
    }
    QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(QString, QByteArray, ZeltoConnectedOwner) override
    {
        co_return ZeltoConnectedResponse{};
    }
    QCoro::Task<ZeltoConnectedResponse> orderCancel(QString, ZeltoConnectedOwner) override { co_return ZeltoConnectedResponse{}; }
    QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment, ZeltoConnectedOwner) override { co_return 0; }

private:
    QByteArray m_order;
    QByteArray m_history;
};

void BM_Refresh(benchmark::State& run)
{
    // Built once, outside the timed loop, so making the JSON is not measured. The views reach it
    // through a raw pointer, so it has to outlive each of them.
    Answering transport(orderReply(), historyReply());
    // Declared before the inputs, so the journal they hold is destroyed before the folder is
    // removed.
    QTemporaryDir folder;
    ZeltoConnectedOrderDetailView::Inputs inputs;
    inputs.documentID = "ord-1";
    inputs.scope = kScope;
    inputs.transport = &transport;
    inputs.journal = ZeltoConnectedOrderJournal(folder.path() + "/operaciones-pedido.sqlite3");
    // Stays false once one opening falls short, so a single incomplete load fails the whole run.
    bool whole = true;
    // Each opening is a new screen, whose first refresh draws every row.
    for (auto _ : run) {
        // A local of the loop body, so its destruction is timed along with its construction.
        ZeltoConnectedOrderDetailView view(inputs);
        view.resize(1024, 700);
        view.show();
        // Runs the event loop until the view says it may close, taken here as the end of the first
        // refresh. Were that true too early, the receipt count below would not match and the run
        // would be reported as an error.
        while (!view.mayClose())
            QCoreApplication::processEvents();
        whole = whole && view.model().state().receipts.size() == size_t(kPayments) && view.model().state().canPay();
    }
    if (!whole)
        run.SkipWithError("the order did not load whole");

}

void BM_BaselineWalk(benchmark::State& run)
{
    const QByteArray replies[] = {orderReply(), historyReply()};
    std::vector<simdjson::padded_string> texts;
    // simdjson reads a little past the end of its input, so each reply is copied into a padded
    // string, before the timing starts.
    for (const QByteArray& reply : replies)
        texts.emplace_back(reply.constData(), size_t(reply.size()));
    // One parser serves both texts so its buffers are reused. It supports one live document at a
    // time, which holds because each document ends with its pass of the inner loop.
    simdjson::ondemand::parser parser;
    size_t touched = 0;
    for (auto _ : run) {
        for (const auto& text : texts) {
            simdjson::ondemand::document document = parser.iterate(text);
            baselineWalk(document.get_value().value(), touched);
        }
        // Keeps the compiler from dropping the walk, whose result is otherwise unused.
        benchmark::DoNotOptimize(touched);
    }
}

BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which loads the platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    // QApplication takes Qt's own options out of argv first, then Initialize takes the benchmark
    // flags. Anything still left, such as a misspelt flag, ends the program with status 1 before a
    // benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
