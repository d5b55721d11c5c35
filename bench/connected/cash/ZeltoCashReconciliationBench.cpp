// Cost of settling a pending cash movement at the end of a busy shift.
//
// The shift holds 2,000 sales and 199 movements; its audit trail is a page
// of 199 events, one short of the 200 a page holds, so that the release
// check counts them. The cash journal holds `rows` settled entries of the same
// cashier (1,000, or 73,000: a year of busy shifts). BM_Settle measures,
// through a transport that answers at once, what a cashier's recovery does:
// the audit the reconciliation sheet shows (candidates and the release
// check, which counts the settled twins in the journal) and the settlement
// of the chosen event (the journal's evidence window and the durable
// update under the register's lock). BM_Baseline is the floor of the same
// run: parseJson of the same history bytes and a durable one-row UPDATE on a
// copy of the journal. The goal is at most twice the baseline, alike at
// 1,000 and 73,000 rows.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSqlite.h"

namespace {

const ZeltoConnectedOwner kOwner{{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
const QString kShift = QStringLiteral("shift-today");

// The service as the recovery reads it, from bytes made once.
class ScriptedTransport final : public ZeltoConnectedCashTransport {
public:
    QByteArray current;
    QByteArray history;

    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope&) const override { return {kOwner, "cajero"}; }
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner, ZeltoCancelToken) override
    {
        if (read.kind() == ZeltoConnectedCashRead::Kind::history)
            co_return history;
        if (read.kind() == ZeltoConnectedCashRead::Kind::currentSession)
            co_return current;
        co_return QByteArray(R"({"data":[]})");
    }
    QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedCashWrite, QByteArray, ZeltoConnectedOwner,
                                                  ZeltoCancelToken) override
    {
        throw std::logic_error("nothing is sent while settling");
        co_return {};
    }
};

// A clock that stays at the end of the shift.
class FixedClock final : public ZeltoClock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    std::chrono::nanoseconds monotonic() const override { return {}; }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }

private:
    QDateTime m_now;
};

// 199 events, one short of a full page so that the release check counts
// them: the day's movements, the last one the pending write's.
QByteArray historyOf(const QDateTime& at)
{
    JsonValue::Array events;
    for (int i = 0; i < 199; ++i) {
        const bool pending = i == 198;
        events.push_back(JsonValue::Object{
            {"documentId", QStringLiteral("ev-%1").arg(i)},
            {"event_type", "movement_created"},
            {"event_at", at.addSecs(pending ? 1 : -60 * (200 - i)).toString(Qt::ISODateWithMs)},
            {"actor", JsonValue::Object{{"id", "user-1"}, {"firstName", "Ana"}, {"lastName", "Pérez"}}},
            {"note", pending ? "Pago a proveedor" : "Cambio de caja"},
            {"metadata_json", JsonValue::Object{{"movementType", pending ? "withdraw" : "deposit"},
                                                {"amountCents", int64_t(pending ? 123'45 : 1'000 + i)},
                                                {"reference", pending ? "REF-7" : ""}}}});
    }
    return writeJsonBytes(JsonValue::Object{{"data", std::move(events)}});
}

const ZeltoConnectedCashJournalCommand kPendingWrite = ZeltoConnectedCashJournalCommand::movementOn(
    kShift, {ZeltoConnectedCashMovement::Kind::withdraw, 123'45, "Pago a proveedor", "REF-7"});

struct Shift {
    QTemporaryDir folder;
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(18, 0), QTimeZone::utc())};
    QString path() const { return folder.path() + "/turnos.sqlite3"; }
    ZeltoConnectedCashJournal journal() const { return ZeltoConnectedCashJournal(path(), clock); }
    QUuid pending;

    explicit Shift(int64_t rows)
    {
        const ZeltoConnectedCashJournal cash = journal();
        cash.pending(kOwner);  // makes the file and its schema
        ZeltoSqlite db = ZeltoSqlite::open(path());
        db.exec("BEGIN");
        ZeltoSqliteStatement insert = db.prepare(
            "INSERT INTO cash_operations (id, user_id, tenant_id, tenant_document_id, branch_id, register_id, device_id,"
            " command, prepared_at, state, server_session_id) VALUES (?, 'user-1', 'tenant-1', 'tdoc-1', 'branch-1',"
            " 'reg-1', 'device-1', ?, ?, 1, ?)");
        const double now = double(clock.now().toSecsSinceEpoch());
        for (int64_t i = 0; i < rows; ++i) {
            // 200 a day, the newest of them today's shift.
            const QString session = i >= rows - 199 ? kShift : QStringLiteral("shift-%1").arg(i / 200);
            const auto command = ZeltoConnectedCashJournalCommand::movementOn(
                session, {ZeltoConnectedCashMovement::Kind::deposit, 1'000 + i % 200, "Cambio de caja", ""});
            insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                .bindBlob(2, writeJsonBytes(toJson(command), {.escapeSlashes = true}))
                .bind(3, now - double(rows - i) * 157.0)
                .bind(4, session);
            insert.run();
            insert.reset();
        }
        db.exec("COMMIT");
        pending = QUuid::createUuid();
        cash.claim(kPendingWrite, kOwner, pending);
    }

    void reopen() const
    {
        ZeltoSqlite db = ZeltoSqlite::open(path());
        ZeltoSqliteStatement reset =
            db.prepare("UPDATE cash_operations SET state = 0, server_session_id = NULL, evidence_id = NULL WHERE id = ?");
        reset.bind(1, pending.toString(QUuid::WithoutBraces).toUpper());
        reset.run();
    }
};

QByteArray currentOf()
{
    return R"({"data":{"documentId":"shift-today","session_status":"open","opening_cash_cents":50000,)"
           R"("branch":{"documentId":"branch-1"},"register":{"documentId":"reg-1","branch":{"documentId":"branch-1"}}}})";
}

void BM_Settle(benchmark::State& state)
{
    const Shift shift(state.range(0));
    ScriptedTransport transport;
    transport.current = currentOf();
    transport.history = historyOf(shift.clock.now());
    ZeltoConnectedCashModel model(transport, kOwner.scope(), [&] { return shift.journal(); }, shift.clock);
    for (auto _ : state) {
        const ZeltoConnectedCashAudit audit = QCoro::waitFor(model.reconciliationAudit());
        if (audit.events.size() != 1)
            state.SkipWithError("the pending write has one candidate");
        // Waited through a task with a result: a void task that ends before
        // it is waited for is never seen to end.
        QCoro::waitFor([&]() -> QCoro::Task<bool> {
            auto settling = model.reconcile(audit.events.front().id, audit.pendingID);
            co_await settling;
            co_return true;
        }());
        if (model.notice() != QStringLiteral("Operación confirmada en la auditoría de Quembino."))
            state.SkipWithError("settled");
        state.PauseTiming();
        shift.reopen();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Settle)->Arg(1'000)->Arg(73'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline(benchmark::State& state)
{
    const Shift shift(state.range(0));
    const QByteArray history = historyOf(shift.clock.now());
    const QString copy = shift.folder.path() + "/copia.sqlite3";
    QFile::copy(shift.path(), copy);
    ZeltoSqlite::Options options;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseJson(history));
        ZeltoSqlite db = ZeltoSqlite::open(copy, options);
        ZeltoSqliteStatement update = db.prepare("UPDATE cash_operations SET evidence_id = ? WHERE id = ?");
        update.bind(1, QStringLiteral("ev-198")).bind(2, shift.pending.toString(QUuid::WithoutBraces).toUpper());
        update.run();
    }
}
BENCHMARK(BM_Baseline)->Arg(1'000)->Arg(73'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
