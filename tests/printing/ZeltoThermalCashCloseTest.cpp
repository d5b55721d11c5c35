/*
 * Checks the cash-closing report made for the thermal printer, from both of its sources. The local
 * path sums a closed shift's sales out of fixtures built here, while the connected path decodes a
 * JSON reply and holds it against the session and scope that were asked for. Refusals are tested
 * as tables: a case changes one thing in an otherwise valid value and the resulting message is
 * compared, with kNoFailure meaning that the value was accepted. Figures out of range and replies
 * that do not belong to the shift are told apart by their messages alone.
 */
#include "PrintingTestSupport.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "printing/ZeltoThermalCashClose.h"

using namespace PrintingTest;

namespace {

const QString kFigures = QStringLiteral("Revisa las cifras del cierre antes de imprimir el ticket.");
const QString kOtherShift = QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno.");

ZeltoThermalCashClose::Identity identity()
{
    return {QStringLiteral("Cafetería"), QStringLiteral("Centro"), QStringLiteral("Caja 1"), QStringLiteral("Ana")};
}

// The payment is attached as given and not derived from the price, so the caller has to pass parts
// whose amounts add up to priceCents, as 1000 + 1320 = 2320 does in the mixed sale below.
ZeltoSale saleIn(const ZeltoShift& shift, ZeltoPayment::Method method, std::vector<ZeltoPaymentPart> parts,
                 int64_t priceCents)
{
    ZeltoSale made = sale({ZeltoOrderLine{product(QStringLiteral("Menú"), priceCents), 1, std::nullopt}});
    made.shiftID = shift.id;
    made.payment = ZeltoPayment{method, std::move(parts)};
    return made;
}

// Gets a new id on each call, so two shifts made here never share sales. The closure holds 65000
// expected and 64000 counted, the 10 pesos the note speaks of. Both are fixed here and do not
// follow from the sales.
ZeltoShift closedShift()
{
    ZeltoShift shift;
    shift.id = QUuid::createUuid();
    shift.openedAt = ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(14, 0), QTimeZone::utc()));
    shift.openingCents = 50000;
    shift.closure =
        ZeltoShift::Closure{ZeltoDate::fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(22, 0), QTimeZone::utc())),
                            65000, 64000, QStringLiteral("Faltaron 10 pesos"), std::nullopt};
    return shift;
}

ZeltoConnectedScope scopeThermalCashClose()
{
    return {QStringLiteral("t-1"), QStringLiteral("tenant-doc"), QStringLiteral("branch-1"),
            QStringLiteral("register-1")};
}

// The figures agree with one another: 120000 + 50000 + 20000 + 10000 is the 200000 sold, 50000 +
// 120000 is the 170000 expected, and 169500 - 170000 is the declared -500. Keep them so, or cases
// will fail for a reason other than their own. The dates come with and without milliseconds
// because both forms must be read, and unknownKey must be ignored. The change is applied to the
// inner object, before it is wrapped in its envelope.
QByteArray reply(const std::function<void(JsonValue&)>& change = {})
{
    JsonValue data = parseJson(R"({
        "documentId": "session-9", "branchDocumentId": "branch-1", "registerDocumentId": "register-1",
        "openedAt": "2025-03-05T14:00:00.000Z", "closedAt": "2025-03-05T22:00:00Z",
        "differenceCents": -500, "bankDepositCents": 30000, "note": "Cierre normal",
        "openingCents": 50000, "salesCents": 200000, "cashCents": 120000, "debitCardCents": 50000,
        "creditCardCents": 20000, "transferCents": 10000, "storeCreditCents": 0, "onAccountCents": 0,
        "discountCents": 1500, "taxCents": 27586, "expectedCents": 170000, "countedCents": 169500,
        "ordersCount": 30, "mixedOrdersCount": 3, "unknownKey": true})");
    if (change)
        change(data);
    JsonValue envelope = JsonValue::emptyObject();
    envelope.set("data", std::move(data));
    return writeJsonBytes(envelope);
}

// Turns the outcome into text, so one comparison covers success and both error types. An exception
// of another type is not caught and fails the test.
QString connectedFailure(const QByteArray& body, const ZeltoConnectedScope& in = scopeThermalCashClose())
{
    try {
        ZeltoThermalCashClose::connected(body, QStringLiteral("session-9"), in, identity());
    } catch (const ZeltoConnectedCashError& error) {
        return error.description();
    } catch (const ZeltoError& error) {
        return error.description();
    }
    return kNoFailure;
}

}  // namespace

TEST(ZeltoThermalCashCloseLocal, SumsTheShiftsValidSalesByTender)
{
    const ZeltoShift shift = closedShift();
    ZeltoShift other = closedShift();
    other.id = QUuid::createUuid();
    std::deque<ZeltoSale> sales;
    // 150.00 paid with 200.00: the drawer keeps 150.00.
    sales.push_back(saleIn(shift, ZeltoPayment::Method::cash, {{ZeltoTender::cash, 15000, 20000, {}}}, 15000));
    sales.push_back(saleIn(shift, ZeltoPayment::Method::card, {{ZeltoTender::card, 11600, 11600, {}}}, 11600));
    sales.push_back(saleIn(
        shift, ZeltoPayment::Method::mixed,
        {{ZeltoTender::cash, 1000, 1000, {}}, {ZeltoTender::transfer, 1320, 1320, QStringLiteral("SPEI-1")}}, 2320));
    // This sale and the next must leave no trace in the totals: one belongs to the shift but is
    // cancelled, the other is valid but belongs to another shift.
    ZeltoSale cancelled = saleIn(shift, ZeltoPayment::Method::cash, {{ZeltoTender::cash, 9900, 9900, {}}}, 9900);
    cancelled.cancellation = ZeltoSale::Cancellation{cancelled.createdAt, QStringLiteral("Error")};
    sales.push_back(cancelled);
    sales.push_back(saleIn(other, ZeltoPayment::Method::cash, {{ZeltoTender::cash, 7700, 7700, {}}}, 7700));

    const ZeltoThermalCashClose close = ZeltoThermalCashClose::local(shift, sales, identity());
    ZeltoThermalCashClose::Figures expected;
    expected.openingCents = 50000;
    expected.salesCents = 15000 + 11600 + 2320;
    expected.cashCents = 15000 + 1000;
    // The local card tender is reported as debit, and the credit figure stays at its default.
    expected.debitCardCents = 11600;
    expected.transferCents = 1320;
    // Each term is the 16/116 share of one sale's total, rounded by itself: 15000 * 16 / 116 =
    // 2068.97, which gives 2069.
    expected.taxCents = 2069 + 1600 + 320;
    // Comes from the closure. Recomputing it as opening plus cash would give 50000 + 16000 = 66000
    // and fail here.
    expected.expectedCents = 65000;
    expected.countedCents = 64000;
    expected.ordersCount = 3;
    expected.mixedOrdersCount = 1;
    EXPECT_EQ(close.figures, expected);
    EXPECT_EQ(close.identity, identity());
    EXPECT_FALSE(close.identity.live);
    EXPECT_EQ(close.openedAt, shift.openedAt.toDateTime());
    EXPECT_EQ(close.closedAt, shift.closure->date.toDateTime());
    EXPECT_EQ(close.note, QStringLiteral("Faltaron 10 pesos"));
    EXPECT_FALSE(close.bankDepositCents);

    // Without sales the sums are zero, yet the expected cash is still the one the closure
    // recorded.
    const ZeltoThermalCashClose empty = ZeltoThermalCashClose::local(shift, {}, identity());
    EXPECT_EQ(empty.figures.salesCents + empty.figures.ordersCount, 0);
    EXPECT_EQ(empty.figures.expectedCents, 65000);
}

TEST(ZeltoThermalCashCloseLocal, RefusesAnOpenShiftAndFiguresOutOfRange)
{
    ZeltoShift open = closedShift();
    open.closure.reset();
    EXPECT_EQ(failureOf([&] { ZeltoThermalCashClose::local(open, {}, identity()); }),
              QStringLiteral("Cierra el turno antes de imprimir el reporte definitivo."));

    struct Case {
        const char* name;
        std::function<void(ZeltoThermalCashClose::Figures&)> change;
        QString message;
    };
    const std::vector<Case> cases{
        {"expected cash may be negative", [](auto& f) { f.expectedCents = -5000; }, kNoFailure},
        {"counted cash may not", [](auto& f) { f.countedCents = -1; }, kFigures},
        {"an amount beyond 10^12", [](auto& f) { f.salesCents = 1'000'000'000'001; }, kFigures},
        {"a difference beyond 10^12",
         [](auto& f) {
             // Each amount is within its own range, but counted minus expected is 10^12 + 1, so
             // only a check of the difference can refuse this.
             f.expectedCents = -1'000'000'000'000;
             f.countedCents = 1;
         },
         kFigures},
        {"a negative count", [](auto& f) { f.ordersCount = -1; }, kFigures},
        {"more mixed sales than sales", [](auto& f) { f.mixedOrdersCount = 1; }, kFigures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from default figures, which pass validation, so the single change decides the
        // result. With ordersCount at 0, one mixed sale is already too many.
        ZeltoThermalCashClose::Figures figures;
        c.change(figures);
        EXPECT_EQ(failureOf([&] { figures.validate(); }), c.message);
    }
}

TEST(ZeltoThermalCashCloseConnected, DecodesAndChecksTheCashReport)
{
    const ZeltoThermalCashClose close =
        ZeltoThermalCashClose::connected(reply(), QStringLiteral("session-9"), scopeThermalCashClose(), identity());
    EXPECT_EQ(close.figures.countedCents - close.figures.expectedCents, -500);
    EXPECT_EQ(close.figures.creditCardCents, 20000);
    EXPECT_EQ(close.bankDepositCents, 30000);
    EXPECT_EQ(close.note, QStringLiteral("Cierre normal"));
    EXPECT_EQ(close.openedAt, QDateTime(QDate(2025, 3, 5), QTime(14, 0), QTimeZone::utc()));
    EXPECT_EQ(close.closedAt, QDateTime(QDate(2025, 3, 5), QTime(22, 0), QTimeZone::utc()));

    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
        QString message;
    };
    // Copies the value into the returned function, since the cases run after this call is over.
    // Only the key pointer is kept, which suits the string literals passed here.
    const auto set = [](const char* key, JsonValue value) {
        return [key, value](JsonValue& data) { data.set(key, value); };
    };
    // Two cases erase by position, counted in the order reply() writes its keys: 6 is
    // bankDepositCents, which is optional, and 8 is openingCents, which is not. A key added before
    // them shifts both. In the last case a count of -1 also contradicts the declared difference,
    // so the range message has to win over the mismatch message.
    const std::vector<Case> cases{
        {"another register's report", set("registerDocumentId", "register-2"), kOtherShift},
        {"another branch's report", set("branchDocumentId", "branch-2"), kOtherShift},
        {"another session's report", set("documentId", "session-8"), kOtherShift},
        {"a difference off by one", set("differenceCents", -499), kOtherShift},
        {"a deposit of -1", set("bankDepositCents", -1), kOtherShift},
        {"a deposit beyond 10^12", set("bankDepositCents", JsonValue(int64_t(1'000'000'000'001))), kOtherShift},
        {"no deposit declared", [](JsonValue& d) { d.object().erase(d.object().begin() + 6); }, kNoFailure},
        {"equal dates", set("closedAt", "2025-03-05T14:00:00Z"), kNoFailure},
        {"closed before opened", set("closedAt", "2025-03-05T13:59:59Z"), kOtherShift},
        {"an unreadable date", set("openedAt", "05/03/2025"), kOtherShift},
        {"a missing figure", [](JsonValue& d) { d.object().erase(d.object().begin() + 8); }, kOtherShift},
        {"a figure of the wrong type", set("cashCents", "120000"), kOtherShift},
        {"figures out of range keep their own message", set("countedCents", -1), kFigures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectedFailure(reply(c.change)), c.message);
    }
    // Renames the envelope's key, so the reply is valid JSON without the object the decoder looks
    // for.
    EXPECT_EQ(connectedFailure(reply().replace("\"data\"", "\"datos\"")), kOtherShift);
    // A scope without a register cannot be matched to the reply's registerDocumentId, so even an
    // intact reply is refused.
    ZeltoConnectedScope withoutRegister = scopeThermalCashClose();
    withoutRegister.registerID.reset();
    EXPECT_EQ(connectedFailure(reply(), withoutRegister), kOtherShift);

    ZeltoThermalCashClose::Identity live = identity();
    live.live = true;
    EXPECT_TRUE(ZeltoThermalCashClose::connected(reply(), QStringLiteral("session-9"), scopeThermalCashClose(), live).identity.live);
}
