// Cost of opening a customer's account: the sheet's refresh reads the
// statement, decodes it and checks its rules and bounded sums, takes this
// operator's snapshot from the journal, and the sheet draws what is in view.
//
// BM_Refresh opens ZeltoConnectedCustomerCreditView offscreen at 1,024 ×
// 700, its first refresh included, for a customer who owes on 5,000 orders
// (a statement of about 0.9 MB) with 5,000 of this operator's receipts in
// the journal, through a transport that answers at once. BM_Baseline is a
// bare simdjson on-demand pass over the same statement reading every key,
// string and number text, plus a bare `SELECT receipt` over the same rows.
// The goal is a refresh within 3 times the baseline.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/credit/screen/ZeltoConnectedCustomerCreditView.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSqlite.h"

namespace {

constexpr int kOrders = 5'000;
constexpr int kReceipts = 5'000;
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

ZeltoConnectedOwner owner()
{
    return {{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
}

QByteArray statement()
{
    JsonValue::Array orders;
    int64_t outstanding = 0;
    for (int i = 0; i < kOrders; ++i) {
        const int64_t total = 10'000 + i;
        const int64_t paid = i % 7 == 0 ? 0 : 2'500;
        outstanding += total - paid;
        orders.push_back(JsonValue::Object{{"documentId", QStringLiteral("order-%1").arg(i)},
                                           {"orderNumber", QStringLiteral("F-%1").arg(100'000 + i)},
                                           {"date", "2026-03-01T10:20:30.123Z"},
                                           {"status", "pending"},
                                           {"totalCents", JsonValue(total)},
                                           {"paidCents", JsonValue(paid)},
                                           {"remainingCents", JsonValue(total - paid)}});
    }
    return writeJsonBytes(JsonValue::Object{
        {"data", JsonValue::Object{
                     {"generatedAt", "2026-03-02T09:00:00Z"},
                     {"currency", "MXN"},
                     {"locale", "es_MX"},
                     {"timezone", "America/Mexico_City"},
                     {"business", JsonValue::Object{{"name", "Abarrotes Quembino"}, {"branchName", "Centro"}}},
                     {"customer", JsonValue::Object{{"documentId", "cust-1"}, {"name", "Ana López"}}},
                     {"orders", orders},
                     {"summary", JsonValue::Object{{"orderCount", JsonValue(int64_t(kOrders))},
                                                   {"orderOutstandingCents", JsonValue(outstanding)},
                                                   {"accountBalanceCents", JsonValue(int64_t(50'000))},
                                                   {"totalDebtCents", JsonValue(outstanding + 50'000)}}}}}});
}

// A journal of 5,000 confirmed payments of this operator to this customer,
// written in one transaction with the rows the journal itself writes.
ZeltoConnectedCustomerCreditJournal journalOfReceipts(const QString& path)
{
    using Journal = ZeltoConnectedCustomerCreditJournal;
    ZeltoSqlite db = ZeltoSqlite::open(path, {.schema = {Journal::kSchema}});
    ZeltoSqliteTransaction transaction(db);
    for (int i = 0; i < kReceipts; ++i) {
        const QString key = QStringLiteral("key-%1-abcdefgh").arg(i);
        const Journal::Pending pending{
            ZeltoConnectedCustomerCreditIntent::make(2'000, ZeltoConnectedCustomerCreditMethod::cash, {}, key), 2'000};
        const ZeltoConnectedCustomerCreditReceipt receipt{QStringLiteral("abono-%1").arg(i),
                                                          "2026-03-01T10:20:30.123Z",
                                                          "cust-1",
                                                          "branch-1",
                                                          2'000,
                                                          ZeltoConnectedCustomerCreditMethod::cash,
                                                          std::nullopt,
                                                          {{"order-1", "F-100001", 1'500}},
                                                          500,
                                                          1'000'000};
        db.prepare("INSERT INTO account_payments (destination, owner, operation_id, intent, receipt) "
                   "VALUES (?, ?, ?, ?, ?)")
            .bind(1, Journal::destination("cust-1", owner()))
            .bind(2, Journal::operatorKey(owner()))
            .bind(3, key)
            .bindBlob(4, Journal::body(pending))
            .bindBlob(5, receipt.encoded())
            .run();
    }
    transaction.commit();
    return Journal(path);
}

// Answers every read at once; payments are not measured here.
class Answering final : public ZeltoConnectedCustomerCreditTransport {
public:
    explicit Answering(QByteArray statement) : m_statement(std::move(statement)) {}

    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope&) const override { return {owner(), "cajero"}; }
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead, ZeltoConnectedOwner, ZeltoCancelToken) override
    {
        co_return QByteArray(R"({"data":{"documentId":"shift-1","session_status":"open","branch":{"documentId":"branch-1"},)"
                             R"("register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})");
    }
    QCoro::Task<QByteArray> customerCreditStatement(QString, ZeltoConnectedOwner) override
    {
        co_return QByteArray(m_statement);
    }
    QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(QString, QByteArray, ZeltoConnectedOwner) override
    {
        co_return ZeltoConnectedResponse{};
    }
    QCoro::Task<QByteArray> customerCreditReceipt(QString, QString, ZeltoConnectedOwner) override { co_return {}; }

private:
    QByteArray m_statement;
};

void BM_Refresh(benchmark::State& run)
{
    Answering transport(statement());
    QTemporaryDir folder;
    const ZeltoConnectedCustomerCreditJournal journal = journalOfReceipts(folder.path() + "/abonos-cuenta.sqlite3");
    bool whole = true;
    // Each opening is a new sheet, whose first refresh draws the rows in view.
    for (auto _ : run) {
        ZeltoConnectedCustomerCreditView::Inputs inputs;
        inputs.documentID = "cust-1";
        inputs.scope = kScope;
        inputs.transport = &transport;
        inputs.journal = journal;
        ZeltoConnectedCustomerCreditView view(std::move(inputs));
        view.resize(1024, 700);
        view.show();
        QCoreApplication::processEvents();
        while (view.model().state().busy)
            QCoreApplication::processEvents();
        view.repaint();
        const auto& state = view.model().state();
        whole = whole && state.statement && state.statement->orders.size() == size_t(kOrders)
            && state.receipts.size() == size_t(kReceipts) && state.canPay();
    }
    if (!whole)
        run.SkipWithError("the account did not load whole");
}

void BM_Baseline(benchmark::State& run)
{
    const QByteArray reply = statement();
    const simdjson::padded_string text(reply.constData(), size_t(reply.size()));
    QTemporaryDir folder;
    const QString path = folder.path() + "/abonos-cuenta.sqlite3";
    journalOfReceipts(path);
    simdjson::ondemand::parser parser;
    size_t touched = 0;
    for (auto _ : run) {
        simdjson::ondemand::document document = parser.iterate(text);
        baselineWalk(document.get_value().value(), touched);
        ZeltoSqlite db = ZeltoSqlite::open(path, {.schema = {}, .busyTimeoutMilliseconds = 5000, .readOnly = true});
        auto select = db.prepare("SELECT receipt FROM account_payments");
        while (select.step())
            touched += size_t(select.blobBytes(0).size());
        benchmark::DoNotOptimize(touched);
    }
}

BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
