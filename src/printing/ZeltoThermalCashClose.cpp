/*
 * Builds the figures of a cash-close ticket and lays them out as labelled rows. local() adds them
 * up from a shift's sales and movements, while connected() reads them from a JSON report and
 * checks them against the session, branch and register asked for; both pass them through
 * Figures::validate() before returning a value. The row methods then work from that value alone.
 * Whether drawer or netMovementsCents is set decides how drawerRows() explains the expected cash,
 * and cashRows() and rows() both end with its result.
 */
#include "printing/ZeltoThermalCashClose.h"

#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoSale.h"
#include "domain/ZeltoShift.h"
#include "platform/ZeltoClock.h"

namespace {

// In cents, so the bound is 10,000,000,000.00 in whole currency units. It is far enough below the
// int64_t maximum that a handful of bounded figures can be added or subtracted without overflow.
constexpr int64_t kLimit = 1'000'000'000'000;

bool inRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

[[noreturn]] void refuse()
{
    throw ZeltoConnectedCashError::invalidResponse();
}

// The values fill Figures by position, so their order must follow the order of its fields. All are
// int64_t, so two swapped lines would still compile and put amounts under the wrong label. A field
// that cannot be read throws JsonError, which connected() turns into its own refusal.
ZeltoThermalCashClose::Figures figuresOf(const JsonValue& report)
{
    using ZeltoConnectedJson::requiredInteger;
    return {requiredInteger(report, "openingCents"),     requiredInteger(report, "salesCents"),
            requiredInteger(report, "cashCents"),        requiredInteger(report, "debitCardCents"),
            requiredInteger(report, "creditCardCents"),  requiredInteger(report, "transferCents"),
            requiredInteger(report, "storeCreditCents"), requiredInteger(report, "onAccountCents"),
            requiredInteger(report, "discountCents"),    requiredInteger(report, "taxCents"),
            requiredInteger(report, "expectedCents"),    requiredInteger(report, "countedCents"),
            requiredInteger(report, "ordersCount"),      requiredInteger(report, "mixedOrdersCount")};
}

}  // namespace

void ZeltoThermalCashClose::Figures::validate() const
{
    // The expected cash is checked apart from the other amounts because it may be negative, for
    // example when more cash was paid out than the float and the sales brought in.
    bool valid = inRange(expectedCents, -kLimit, kLimit) && inRange(countedCents - expectedCents, -kLimit, kLimit)
                 && ordersCount >= 0 && mixedOrdersCount >= 0 && mixedOrdersCount <= ordersCount;
    for (const int64_t amount : {openingCents, salesCents, cashCents, debitCardCents, creditCardCents, transferCents,
                                 storeCreditCents, onAccountCents, discountCents, taxCents, countedCents})
        valid = valid && inRange(amount, 0, kLimit);
    if (!valid)
        throw ZeltoError::invalid(QStringLiteral("Revisa las cifras del cierre antes de imprimir el ticket."));
}

ZeltoThermalCashClose ZeltoThermalCashClose::local(const ZeltoShift& shift, const std::deque<ZeltoSale>& sales,
                                                   const Identity& identity)
{
    // The closing date, notes, expected cash and counted cash below are all read from the closure,
    // so an open shift has to stop here.
    if (!shift.closure)
        throw ZeltoError::invalid(QStringLiteral("Cierra el turno antes de imprimir el reporte definitivo."));
    Figures figures;
    Drawer drawer;
    figures.openingCents = shift.openingCents;
    figures.expectedCents = shift.closure->expectedCents;
    figures.countedCents = shift.closure->countedCents;
    // Both totals are kept as positive amounts: an income of 500 and an expense of 200 give 500
    // and 200, and drawerRows() applies the minus sign. Any kind other than income counts as an
    // expense.
    for (const ZeltoCashMovement& movement : shift.movements)
        (movement.kind == ZeltoCashMovement::Kind::income ? drawer.incomeCents : drawer.expenseCents) +=
            movement.amountCents;
    for (const ZeltoSale& sale : sales) {
        if (sale.shiftID != shift.id)
            continue;
        // A cancelled sale that took 300 in cash adds 300 to canceledCashCents and nothing to the
        // sales, tender or count figures. Its cash must still be counted somewhere, or the
        // drawer's rows would not explain the expected cash.
        if (sale.isCanceled()) {
            drawer.canceledCashCents += sale.payment.cashCents();
            continue;
        }
        ++figures.ordersCount;
        if (sale.payment.method == ZeltoPayment::Method::mixed)
            ++figures.mixedOrdersCount;
        figures.salesCents += sale.totals.totalCents();
        figures.discountCents += sale.totals.discountCents();
        figures.taxCents += sale.totals.taxCents();
        // Splitting by part puts each share of a mixed payment under its own tender: 600 in cash
        // and 400 by card add 600 to cashCents and 400 to debitCardCents. The credit card, store
        // credit and on-account figures stay at 0 for a local close.
        for (const ZeltoPaymentPart& part : sale.payment.parts) {
            switch (part.tender) {
            case ZeltoTender::cash:
                figures.cashCents += part.amountCents;
                break;
            case ZeltoTender::card:
                figures.debitCardCents += part.amountCents;
                break;
            case ZeltoTender::transfer:
                figures.transferCents += part.amountCents;
                break;
            }
        }
    }
    figures.validate();
    // The drawer's totals are not part of Figures, so validate() does not cover them; drawerRows()
    // relies on these bounds for its sums.
    if (!inRange(drawer.incomeCents, 0, kLimit) || !inRange(drawer.expenseCents, 0, kLimit)
        || !inRange(drawer.canceledCashCents, 0, kLimit))
        throw ZeltoError::invalid(QStringLiteral("Revisa las cifras del cierre antes de imprimir el ticket."));
    return {identity, shift.openedAt.toDateTime(), shift.closure->date.toDateTime(), figures, shift.closure->notes,
            std::nullopt, ZeltoTimeZone::local(), drawer, std::nullopt};
}

ZeltoThermalCashClose ZeltoThermalCashClose::connected(const QByteArray& reply, const QString& sessionID,
                                                       const ZeltoConnectedScope& scope, const Identity& identity)
{
    using namespace ZeltoConnectedJson;
    QString documentID, branchID, registerID, opened, closed, note;
    int64_t difference = 0;
    std::optional<int64_t> deposit;
    Figures figures;
    try {
        const JsonValue parsed = parseJson(reply);
        const JsonValue& report = object(required(object(parsed, "reply"), "data"), "data");
        documentID = requiredString(report, "documentId");
        branchID = requiredString(report, "branchDocumentId");
        registerID = requiredString(report, "registerDocumentId");
        opened = requiredString(report, "openedAt");
        closed = requiredString(report, "closedAt");
        difference = requiredInteger(report, "differenceCents");
        // An absent deposit leaves the optional empty, which keeps "not declared" distinct from a
        // declared 0.
        if (const JsonValue* declared = optional(report, "bankDepositCents"))
            deposit = integer(*declared, "bankDepositCents");
        note = requiredString(report, "note");
        figures = figuresOf(report);
    } catch (const JsonError&) {
        refuse();
    }
    // A report for another session, branch or register is refused even when its figures are sound.
    // A scope without a register is refused too, before its value is read.
    if (documentID != sessionID || branchID != scope.branchID || !scope.registerID || registerID != *scope.registerID)
        refuse();
    const std::optional<QDateTime> openedAt = ZeltoCashWireValue::date(opened);
    const std::optional<QDateTime> closedAt = ZeltoCashWireValue::date(closed);
    // Equal opening and closing times are accepted; only a close before the opening is refused.
    if (!openedAt || !closedAt || *openedAt > *closedAt)
        refuse();
    // Throws the figures' own ZeltoError rather than the invalid-response error that refuse()
    // raises.
    figures.validate();
    // The reported difference must match the one worked out here: 9950 counted against 10000
    // expected has to arrive as -50.
    if (difference != figures.countedCents - figures.expectedCents || (deposit && !inRange(*deposit, 0, kLimit)))
        refuse();
    // With neither a drawer nor net movements set, drawerRows() gives a single "Movimientos netos"
    // row; setting netMovementsCents afterwards splits it in two.
    return {identity, *openedAt, *closedAt, figures, note, deposit, ZeltoTimeZone::local(), std::nullopt, std::nullopt};
}

// Starts from what the float and the cash sales leave unexplained: 15000 expected, less 5000 of
// float and 8000 of cash sales, leaves 2000. The rows returned always add up to that remainder, so
// a new row must also be taken off it.
std::vector<ZeltoThermalCashClose::Row> ZeltoThermalCashClose::drawerRows() const
{
    // Every figure lies within ±10^12 once validated: no sum here overflows.
    int64_t rest = figures.expectedCents - figures.openingCents - figures.cashCents;
    if (!drawer && !netMovementsCents)
        return {{QStringLiteral("Movimientos netos"), rest}};
    // With 2000 left and net movements of 500, the other 1500 is shown as "Abonos en efectivo".
    // With net movements of 2500 the result is -500, which cannot be money received, so the label
    // changes.
    if (!drawer) {
        // The net movements were checked within ±10^12 when read.
        const int64_t onAccount = rest - *netMovementsCents;
        return {{onAccount >= 0 ? QStringLiteral("Abonos en efectivo") : QStringLiteral("Otros ajustes de efectivo"),
                 onAccount},
                {QStringLiteral("Movimientos netos"), *netMovementsCents}};
    }
    std::vector<Row> rows{{QStringLiteral("Entradas de efectivo"), drawer->incomeCents},
                          {QStringLiteral("Salidas de efectivo"), -drawer->expenseCents}};
    if (drawer->canceledCashCents != 0)
        rows.push_back({QStringLiteral("Efectivo de ventas canceladas"), drawer->canceledCashCents});
    // With 3000 in, 1500 out and 500 from cancelled sales, the 2000 is fully explained and no
    // adjustment row follows.
    rest -= drawer->incomeCents - drawer->expenseCents + drawer->canceledCashCents;
    // The expected cash was stored when the shift closed; a sale or movement
    // changed since then still leaves a paper that adds up, and shows it.
    if (rest != 0)
        rows.push_back({QStringLiteral("Otros ajustes de efectivo"), rest});
    return rows;
}

// The cents of these rows add up to expectedCents, because drawerRows() covers exactly what the
// first two leave over.
std::vector<ZeltoThermalCashClose::Row> ZeltoThermalCashClose::cashRows() const
{
    std::vector<Row> rows{{QStringLiteral("Fondo inicial"), figures.openingCents},
                          {QStringLiteral("Ventas en efectivo"), figures.cashCents}};
    for (Row& row : drawerRows())
        rows.push_back(std::move(row));
    return rows;
}

// Unlike cashRows(), this list is not meant to be summed: the tender rows break down the shift's
// sales, which have a row of their own. identity.live picks the labels and the credit rows, while
// the drawer's rows depend on which optional is set.
std::vector<ZeltoThermalCashClose::Row> ZeltoThermalCashClose::rows() const
{
    const bool live = identity.live;
    std::vector<Row> rows{{QStringLiteral("Fondo inicial"), figures.openingCents},
                          {QStringLiteral("Ventas del turno"), figures.salesCents},
                          {QStringLiteral("Efectivo"), figures.cashCents}};
    // The local register does not tell debit from credit cards.
    if (live) {
        rows.push_back({QStringLiteral("Tarjeta débito"), figures.debitCardCents});
        rows.push_back({QStringLiteral("Tarjeta crédito"), figures.creditCardCents});
    } else {
        // local() books every card payment as debitCardCents, so this one figure holds the whole
        // card total.
        rows.push_back({QStringLiteral("Tarjeta"), figures.debitCardCents});
    }
    rows.push_back({QStringLiteral("Transferencia"), figures.transferCents});
    // The local register sells on no customer's credit. What a sale charged
    // to a customer's credit still owes is in "Crédito emitido" and on the
    // customer's account; this row holds what the other sales still owe.
    if (live) {
        rows.push_back({QStringLiteral("Crédito emitido"), figures.storeCreditCents});
        rows.push_back({QString::fromUtf8(kOwedRow), figures.onAccountCents});
    }
    rows.push_back({QStringLiteral("Descuentos"), figures.discountCents});
    rows.push_back({live ? QStringLiteral("Impuestos") : QStringLiteral("IVA"), figures.taxCents});
    for (Row& row : drawerRows())
        rows.push_back(std::move(row));
    return rows;
}

// Only a count of exactly 1 takes the singular, so one sale without mixed payments reads "1 venta
// · 0 pagos mixtos".
QString ZeltoThermalCashClose::salesCount() const
{
    const auto counted = [](int64_t count, const QString& one, const QString& many) -> QString {
        return QString::number(count) + u' ' + (count == 1 ? one : many);
    };
    return counted(figures.ordersCount, QStringLiteral("venta"), QStringLiteral("ventas")) + QStringLiteral(" · ")
           + counted(figures.mixedOrdersCount, QStringLiteral("pago mixto"), QStringLiteral("pagos mixtos"));
}
