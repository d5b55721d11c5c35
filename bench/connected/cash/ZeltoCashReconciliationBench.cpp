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
// update under the register's lock), with the reload that follows it. BM_Baseline is the floor of the same
// run: parseJson of the same history bytes and a durable one-row UPDATE on a
// copy of the journal. The goal is at most twice the baseline, alike at
// 1,000 and 73,000 rows.
//
// BM_ThermalReport measures the other end of that shift: the closed shift's
// report read for the thermal printer and its ticket bytes, against
// BM_ThermalBaseline, parseJson of the same report bytes and the same
// durable one-row UPDATE. Run with --benchmark_enable_random_interleaving
// so that their repetitions alternate and share the load of the moment.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "platform/JsonValue.h"
#include "printing/ZeltoThermalProfile.h"
#include "printing/ZeltoThermalTicket.h"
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
    QByteArray report;

    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope&) const override { return {kOwner, "cajero"}; }
    // Every parameter named: unnamed ones of a coroutine are destroyed twice
    // by the compiler we build with.
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel) override
    {
        Q_UNUSED(owner);
        Q_UNUSED(cancel);
        // On the next turn of the event loop, as a reply would come.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (read.kind() == ZeltoConnectedCashRead::Kind::history)
            co_return QByteArray(history);
        if (read.kind() == ZeltoConnectedCashRead::Kind::cashReport)
            co_return QByteArray(report);
        if (read.kind() == ZeltoConnectedCashRead::Kind::currentSession)
            co_return QByteArray(current);
        if (read.kind() == ZeltoConnectedCashRead::Kind::sales)
            co_return QByteArray(R"({"data":{"revenueCents":4640000,"taxCents":640000,"discountCents":0,"orders":2000,)"
                                 R"("breakdown":{"cashCents":2320000,"debitCardCents":1160000,"creditCardCents":580000,)"
                                 R"("transferCents":580000,"storeCreditCents":0,"onAccountCents":0},)"
                                 R"("cashMovements":{"netCents":-12345}},"meta":{"scope":"session","timezone":"America/Mexico_City"}})");
        if (read.kind() == ZeltoConnectedCashRead::Kind::cashControlSettings)
            co_return QByteArray(R"({"data":{"warningDifferenceCents":500,"noteRequiredDifferenceCents":1000,)"
                                 R"("approvalRequiredDifferenceCents":10000,"extraordinaryWithdrawCents":100000},)"
                                 R"("meta":{"branchDocumentId":"branch-1"}})");
        co_return QByteArray(R"({"data":[]})");
    }
    QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedCashWrite write, QByteArray body,
                                                  ZeltoConnectedOwner owner, ZeltoCancelToken cancel) override
    {
        Q_UNUSED(write);
        Q_UNUSED(body);
        Q_UNUSED(owner);
        Q_UNUSED(cancel);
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
    try {
        ZeltoConnectedCashWire::events(transport.history);
    } catch (const std::exception&) {
        state.SkipWithError("history");
        return;
    }
    for (auto _ : state) {
        // The tasks are run on this thread's event loop until they end.
        std::optional<ZeltoConnectedCashAudit> audit;
        QString failure;
        bool settled = false;
        const auto settle = [&]() -> QCoro::Task<> {
            try {
                auto reading = model.reconciliationAudit();
                audit = co_await reading;
                auto settling = model.reconcile(audit->events.front().id, audit->pendingID);
                co_await settling;
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            settled = true;
        };
        auto running = settle();
        while (!settled)
            QCoreApplication::processEvents();
        if (!failure.isEmpty() || !audit || audit->events.size() != 1
            || model.notice() != QStringLiteral("Operación confirmada en la auditoría de Quembino.")) {
            state.SkipWithError(qPrintable((failure.isEmpty() ? QStringLiteral("not settled") : failure)));
            break;
        }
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

// The service's report of the shift closed after 2,000 sales and 200
// movements, 7 pesos short.
QByteArray reportOf(const QDateTime& closedAt)
{
    return writeJsonBytes(JsonValue::Object{
        {"data", JsonValue::Object{{"documentId", kShift},
                                   {"branchDocumentId", "branch-1"},
                                   {"registerDocumentId", "reg-1"},
                                   {"openedAt", closedAt.addSecs(-12 * 3600).toString(Qt::ISODateWithMs)},
                                   {"closedAt", closedAt.toString(Qt::ISODateWithMs)},
                                   {"note", "Faltaron 7 pesos"},
                                   {"openingCents", int64_t(50'000)},
                                   {"salesCents", int64_t(4'640'000)},
                                   {"cashCents", int64_t(2'320'000)},
                                   {"debitCardCents", int64_t(1'160'000)},
                                   {"creditCardCents", int64_t(580'000)},
                                   {"transferCents", int64_t(580'000)},
                                   {"storeCreditCents", int64_t(0)},
                                   {"onAccountCents", int64_t(0)},
                                   {"discountCents", int64_t(35'000)},
                                   {"taxCents", int64_t(640'000)},
                                   {"expectedCents", int64_t(2'357'655)},
                                   {"countedCents", int64_t(2'356'955)},
                                   {"differenceCents", int64_t(-700)},
                                   {"bankDepositCents", int64_t(2'000'000)},
                                   {"ordersCount", int64_t(2'000)},
                                   {"mixedOrdersCount", int64_t(40)}}}});
}

const ZeltoThermalCashClose::Identity kIdentity{"Cafetería", "Centro", "Caja 1", "Ana", "Gracias por tu compra", true,
                                                false};

void BM_ThermalReport(benchmark::State& state)
{
    const Shift shift(1'000);
    ScriptedTransport transport;
    transport.report = reportOf(shift.clock.now());
    ZeltoConnectedCashModel model(transport, kOwner.scope(), [&] { return shift.journal(); }, shift.clock);
    const ZeltoThermalProfile profile;
    for (auto _ : state) {
        std::optional<ZeltoThermalCashClose> close;
        QString failure;
        bool read = false;
        const auto reading = [&]() -> QCoro::Task<> {
            try {
                auto asking = model.thermalReport(kShift, kIdentity);
                close = co_await asking;
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            read = true;
        };
        auto running = reading();
        while (!read)
            QCoreApplication::processEvents();
        if (!close || close->figures.ordersCount != 2'000) {
            state.SkipWithError(qPrintable(failure.isEmpty() ? QStringLiteral("no report") : failure));
            break;
        }
        benchmark::DoNotOptimize(ZeltoThermalTicket::cashClose(*close, profile));
    }
}
BENCHMARK(BM_ThermalReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThermalBaseline(benchmark::State& state)
{
    const Shift shift(1'000);
    const QByteArray report = reportOf(shift.clock.now());
    const QString copy = shift.folder.path() + "/copia.sqlite3";
    QFile::copy(shift.path(), copy);
    ZeltoSqlite::Options options;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseJson(report));
        ZeltoSqlite db = ZeltoSqlite::open(copy, options);
        ZeltoSqliteStatement update = db.prepare("UPDATE cash_operations SET evidence_id = ? WHERE id = ?");
        update.bind(1, QStringLiteral("ev-198")).bind(2, shift.pending.toString(QUuid::WithoutBraces).toUpper());
        update.run();
    }
}
BENCHMARK(BM_ThermalBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
