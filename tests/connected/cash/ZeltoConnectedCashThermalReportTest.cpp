/*
 * Closes one shift through the cash model and checks the thermal report the model then gives for
 * it, down to the rows the ticket prints. SetUp leaves that closed shift behind, so it must
 * succeed before a test body means anything. Tests then shape the answer: two edit the service's
 * reply through alterReport, and one wraps the transport so that the operator differs once the
 * reply is in. The first two also check that reading a report, given or refused, leaves the
 * model's state alone and emits no change.
 */
#include "connected/cash/CashModelFixture.h"
#include "printing/ZeltoThermalProfile.h"
#include "printing/ZeltoThermalTicket.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/EscPosDecoder.h"
#include "support/ScopedTimeZone.h"

namespace {

using Figures = ZeltoThermalCashClose::Figures;

// Sent with each report request and expected back unchanged in the report; the ticket rows with
// the branch, the register and the operator are checked against these texts.
const ZeltoThermalCashClose::Identity kIdentity{QStringLiteral("Cafetería"),
                                                QStringLiteral("Centro"),
                                                QStringLiteral("Caja 1"),
                                                QStringLiteral("Ana"),
                                                QStringLiteral("Gracias por tu compra"),
                                                true,
                                                false};

// A label and an amount on one 80 mm row.
QString amountRow(const QString& label, int64_t cents)
{
    // The blanks fill what label and amount leave of 48 columns: "Efectivo" has 8 characters, so
    // an amount of 9 leaves 31 blanks. Label and amount must stay under 48 together, or nothing
    // separates them.
    const QString value = ZeltoThermalTicket::currency(cents);
    return label + QString(48 - label.size() - value.size(), u' ') + value;
}

// True when `expected` appear in this order, not necessarily adjacent.
bool inOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        // The search starts where the last hit left off, so a row that is printed too early counts
        // as missing.
        at = lines.indexOf(line, at);
        if (at < 0)
            return false;
        // Stepping past the hit makes two equal expected rows need two printed ones.
        ++at;
    }
    return true;
}

// A shift of a busy afternoon closed by the cashier through the model, 7
// pesos short: its report is what the service keeps of that close.
class CashThermalReportTest : public CashModelTest {
public:
    // Tickets print their times in this computer's zone.
    ScopedTimeZone zone{"America/Mexico_City"};
    // Document id that openShift returned; the movement, the close and the report requests all
    // name the shift by it.
    QString closed;
    int64_t expected = 0;

    void SetUp() override
    {
        CashModelTest::SetUp();
        // The four ways of paying add up to the sales: 600,000 + 400,000 + 150,000 + 84,500 =
        // 1,234,500. The payment on account stays out of that sum but enters the expected cash.
        cash->salesCents = 1'234'500;
        cash->cashSalesCents = 600'000;
        // María paid 222.00 on her account in cash: in the drawer, in no sale.
        cash->cashOnAccountCents = 22'200;
        cash->debitCents = 400'000;
        cash->creditCents = 150'000;
        cash->transferCents = 84'500;
        cash->discountCents = 20'000;
        cash->taxCents = 170'276;
        cash->orders = 57;
        cash->mixedOrders = 3;
        // 2:00 p.m. in Mexico City.
        pass(2 * 3600);
        // The clock is moved before the opening and again before the close, because the report's
        // two dates are later compared with exactly these moments.
        closed = cash->openShift(50'000);
        refresh();
        // run gives the refusal's message, so an empty text means success. A fatal failure here
        // ends SetUp, and GoogleTest then skips the test body.
        ASSERT_EQ(run(model->recordMovement(closed, {Movement::Kind::withdraw, 12'345, "Pago a proveedor", "F-9"})),
                  "");
        // 10:07 p.m.
        pass(8 * 3600 + 7 * 60);
        ASSERT_TRUE(state().summary);
        // Read while the shift is still open, since the count is stated relative to it: 659,855
        // expected less 700 gives 659,155 counted, the 7 pesos of the note.
        expected = state().summary->expectedCents;
        ASSERT_EQ(run(model->close(closed, expected - 700, "Faltaron 7 pesos", std::nullopt, std::nullopt)), "");
    }

    ZeltoThermalCashClose report() { return ConnectedTest::await(model->thermalReport(closed, kIdentity)); }
    // Asks for the same report as report(), but yields the text of the refusal, which is empty
    // when the report was given.
    QString refusal()
    {
        return run(model->thermalReport(closed, kIdentity));
    }
};

TEST_F(CashThermalReportTest, AClosedShiftPrintsTheFiguresTheServiceKept)
{
    struct Case {
        const char* name;
        // Selects how the fake writes its dates; both forms must decode to the same opening and
        // closing times.
        bool wholeSeconds;
        std::optional<int64_t> deposit;
        QStringList depositRows;
    };
    const Case cases[] = {
        {"dates with milliseconds, no deposit", false, std::nullopt, {}},
        {"dates in whole seconds, a deposit declared", true, 500'000,
         {amountRow(QStringLiteral("Depósito bancario declarado"), 500'000)}},
        // Nothing to deposit is worth no row.
        {"a deposit of nothing", false, 0, {}},
    };
    // Confirms the fixture's arithmetic first, because the rows below spell the result out as
    // 659,855.
    ASSERT_EQ(expected, 50'000 + 600'000 + 22'200 - 12'345);
    // The figures are filled in by position, so the order matters: two swapped amounts would still
    // compile and would be compared with the wrong fields.
    const Figures figures{50'000, 1'234'500, 600'000, 400'000, 150'000, 84'500, 0, 0,
                          20'000, 170'276,   expected, expected - 700, 57, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cash->wholeSeconds = c.wholeSeconds;
        // Replaced in each round, so a declared deposit does not carry over to the next case.
        // Without a deposit the reply goes out as the fake built it.
        cash->alterReport = [&](JsonValue& data) {
            if (c.deposit)
                data.set("bankDepositCents", *c.deposit);
        };
        // Writes, state and signal count are noted right before the request, so whatever differs
        // afterwards comes from reading the report.
        const auto writes = cash->applied;
        const ZeltoConnectedCashState before = state();
        QSignalSpy changes(model.get(), &Model::changed);

        const ZeltoThermalCashClose close = report();

        EXPECT_EQ(close.figures, figures);
        EXPECT_EQ(close.identity, kIdentity);
        EXPECT_EQ(close.note, QStringLiteral("Faltaron 7 pesos"));
        // A deposit of 0 must come back as 0 and not as none, although neither of them prints a
        // row.
        EXPECT_EQ(close.bankDepositCents, c.deposit);
        // The dates decode in UTC and print in local time. 20:00 is 2:00 p.m. in Mexico City, and
        // 4:07 on the 3rd is 10:07 p.m. on the 2nd, so both ticket rows show the same day.
        EXPECT_EQ(close.openedAt, QDateTime(QDate(2026, 3, 2), QTime(20, 0), QTimeZone::utc()));
        EXPECT_EQ(close.closedAt, QDateTime(QDate(2026, 3, 3), QTime(4, 7), QTimeZone::utc()));
        EXPECT_EQ(close.netMovementsCents, -12'345);
        // Reading the report is no action of the cash screen.
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(cash->applied, writes);

        const QStringList lines = printedRows(ZeltoThermalTicket::cashClose(close, ZeltoThermalProfile{}));
        // The account payment has a row of its own and closes the sum: 50,000 + 600,000 + 22,200 -
        // 12,345 = 659,855. The difference is counted minus expected, 659,155 - 659,855 = -700.
        EXPECT_TRUE(inOrder(
            lines,
            QStringList{QStringLiteral("CIERRE DE CAJA"), QStringLiteral("Centro · Caja 1"),
                        QStringLiteral("Operador: Ana"), QStringLiteral("Apertura: 02/03/26, 2:00 p.m."),
                        QStringLiteral("Cierre: 02/03/26, 10:07 p.m."), amountRow(QStringLiteral("Fondo inicial"), 50'000),
                        amountRow(QStringLiteral("Ventas del turno"), 1'234'500),
                        amountRow(QStringLiteral("Efectivo"), 600'000),
                        amountRow(QStringLiteral("Tarjeta débito"), 400'000),
                        amountRow(QStringLiteral("Tarjeta crédito"), 150'000),
                        amountRow(QStringLiteral("Transferencia"), 84'500),
                        amountRow(QStringLiteral("Descuentos"), 20'000),
                        amountRow(QStringLiteral("Impuestos"), 170'276),
                        amountRow(QStringLiteral("Abonos en efectivo"), 22'200),
                        amountRow(QStringLiteral("Movimientos netos"), -12'345),
                        amountRow(QStringLiteral("Efectivo esperado"), 659'855),
                        amountRow(QStringLiteral("Efectivo contado"), 659'155),
                        amountRow(QStringLiteral("DIFERENCIA"), -700), QStringLiteral("57 ventas · 3 pagos mixtos")}
                + c.depositRows
                + QStringList{QStringLiteral("Nota: Faltaron 7 pesos"), QStringLiteral("NOTA DE VENTA · NO ES CFDI")}))
            << lines.join(u'\n').toStdString();
        // inOrder lets other rows stand in between, so a stray deposit row would pass it; counting
        // the rows catches one.
        EXPECT_EQ(lines.filter(QStringLiteral("Depósito")).size(), c.depositRows.size());
    }
}

TEST_F(CashThermalReportTest, RefusesAReportItCannotVouchFor)
{
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> alter;
        QString message;
    };
    // Two refusals are told apart. The first eleven cases must be turned down as an invalid reply,
    // the last three with the request to check the figures.
    const QString invalid = cashMessage(ZeltoConnectedCashError::Case::invalidResponse);
    const QString figures = QStringLiteral("Revisa las cifras del cierre antes de imprimir el ticket.");
    // Key and value are captured by value because the edit runs long after this call has returned.
    const auto setting = [](const char* key, JsonValue value) {
        return [key, value](JsonValue& data) { data.set(key, value); };
    };
    // Several cases miss by the smallest step: the closing is one second before the opening at
    // 20:00:00, the difference is -699 where -700 is right, 58 mixed payments stand against 57
    // sales, and two amounts are one above 10^12.
    const Case cases[] = {
        {"another shift's report", setting("documentId", "shift-99"), invalid},
        {"another branch's", setting("branchDocumentId", "branch-2"), invalid},
        {"another register's", setting("registerDocumentId", "reg-2"), invalid},
        {"closed before it opened", setting("closedAt", "2026-03-02T19:59:59.000Z"), invalid},
        {"an opening that is no date", setting("openedAt", "ayer"), invalid},
        {"a difference other than counted minus expected", setting("differenceCents", int64_t(-699)), invalid},
        {"a negative deposit", setting("bankDepositCents", int64_t(-1)), invalid},
        {"a deposit beyond any till", setting("bankDepositCents", int64_t(1'000'000'000'001)), invalid},
        {"an amount as text", setting("cashCents", "600000"), invalid},
        {"an amount with cents' fractions", setting("taxCents", JsonValue::fromDouble(1702.76)), invalid},
        {"no note at all", setting("note", JsonValue()), invalid},
        {"negative sales", setting("salesCents", int64_t(-1)), figures},
        {"more mixed payments than sales", setting("mixedOrdersCount", int64_t(58)), figures},
        {"a count beyond any till", setting("countedCents", int64_t(1'000'000'000'001)), figures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cash->alterReport = c.alter;
        const ZeltoConnectedCashState before = state();
        QSignalSpy changes(model.get(), &Model::changed);
        EXPECT_EQ(refusal(), c.message);
        // A refusal goes to the caller alone: the model announces no change and its state stays
        // equal to the one before.
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(state(), before);
    }
}

// The account's transport, whose operator becomes another once the
// report has arrived: a sign-in cancels what is in flight, so only this
// leaves the two operator checks apart.
class SwitchingTransport final : public ZeltoConnectedCashTransport {
public:
    // Borrows the inner transport by reference, so that one must outlive this wrapper.
    SwitchingTransport(ZeltoConnectedCashTransport& inner, std::function<void(ZeltoConnectedCashOperator&)> change)
        : m_inner(inner), m_change(std::move(change))
    {
    }
    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const override
    {
        // The change is applied to a fresh copy on each call, and only after a reply: a question
        // asked before the read gets the true operator, a later one the altered one.
        ZeltoConnectedCashOperator acting = m_inner.cashOperator(scope);
        if (m_read)
            m_change(acting);
        return acting;
    }
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel) override
    {
        auto reading = m_inner.cashRead(std::move(read), std::move(owner), std::move(cancel));
        QByteArray body = co_await reading;
        // Set after the body has arrived. Set any earlier, the operator could already differ while
        // the request is still on its way.
        m_read = true;
        co_return body;
    }
    QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedCashWrite write, QByteArray body,
                                                  ZeltoConnectedOwner owner, ZeltoCancelToken cancel) override
    {
        // Writes pass straight through and do not switch the operator.
        return m_inner.cashWrite(std::move(write), std::move(body), std::move(owner), std::move(cancel));
    }

private:
    ZeltoConnectedCashTransport& m_inner;
    std::function<void(ZeltoConnectedCashOperator&)> m_change;
    // Stays true once set, so a wrapper serves a single before and after.
    bool m_read = false;
};

// The report is the asking operator's on this register and device; any
// of them changed by the time it arrives, there is none.
TEST_F(CashThermalReportTest, AnotherOperatorRegisterOrDeviceByTheReplyGetsNoReport)
{
    struct Case {
        const char* name;
        // Applied to the operator seen after the reply. The message beside it is empty where the
        // report must still be given.
        std::function<void(ZeltoConnectedCashOperator&)> change;
        QString message;
    };
    const QString changed = ZeltoConnectedError::scopeChanged().description();
    // Apart from the first, each case changes a single field, so a check that forgets one field
    // fails under that field's name.
    const Case cases[] = {
        {"nothing changed", [](ZeltoConnectedCashOperator&) {}, ""},
        // The role is no part of who asked.
        {"another role", [](ZeltoConnectedCashOperator& o) { o.role = QStringLiteral("supervisor"); }, ""},
        {"another user", [](ZeltoConnectedCashOperator& o) { o.owner.destination.userId = QStringLiteral("user-2"); },
         changed},
        {"another company", [](ZeltoConnectedCashOperator& o) { o.owner.destination.tenantId = QStringLiteral("tenant-2"); },
         changed},
        {"another company document",
         [](ZeltoConnectedCashOperator& o) { o.owner.destination.tenantDocumentId = QStringLiteral("tdoc-2"); }, changed},
        {"another branch", [](ZeltoConnectedCashOperator& o) { o.owner.destination.branchId = QStringLiteral("branch-2"); },
         changed},
        {"another register",
         [](ZeltoConnectedCashOperator& o) { o.owner.destination.registerId = QStringLiteral("reg-2"); }, changed},
        {"another device", [](ZeltoConnectedCashOperator& o) { o.owner.deviceID = QStringLiteral("device-2"); }, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wrapper and a new model for each case, since the wrapper does not go back to the
        // true operator. The new model never opened the shift; its id is enough to ask for the
        // report.
        SwitchingTransport switching(*transport, c.change);
        Model reader(switching, *account->scope(), [this] { return journal(); }, clock);
        EXPECT_EQ(run(reader.thermalReport(closed, kIdentity)), c.message);
    }
}

}  // namespace
