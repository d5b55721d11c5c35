/*
 * Converts the shifts, cash movements and stock movements of a Windows document, and refuses those
 * whose figures do not agree. Two lookups by shift id, the cash of the sales and the advanced cash
 * records, are built once and then handed to the conversion of each shift. That conversion works
 * out the expected cash anew and compares it with the closing record when there is one. Stock
 * movements stand apart and need only a table of product names.
 */
#include "migration/windows/ZeltoWindowsCash.h"

#include "local/engine/ZeltoInventoryLimits.h"
#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "migration/windows/ZeltoWindowsDates.h"

namespace ZeltoWindowsCash {

namespace {

using ZeltoWindowsBackup::Failure;

[[noreturn]] void refuseCash(const char* sentence)
{
    throw Failure::incompatible(QString::fromUtf8(sentence));
}

// Bounds the opening amount and, in both signs, the running expected amount of a shift.
constexpr int64_t kMaxCashCents = 1'000'000'000'000;
constexpr int64_t kMaxStock = 1'000'000'000;

}  // namespace

// The amounts are kept one by one, not summed, so that the shift can check its limit after each
// addition.
ShiftCash cashBySales(const std::deque<ZeltoSale>& sales)
{
    ShiftCash cash;
    for (const ZeltoSale& sale : sales)
        cash[sale.shiftID].push_back(sale.payment.cashCents());
    return cash;
}

QHash<QUuid, const ZeltoWindowsBackup::CashControl*> controls(const ZeltoWindowsBackup::Snapshot& snapshot)
{
    QHash<QUuid, const ZeltoWindowsBackup::CashControl*> found;
    if (!snapshot.cashControls)
        return found;
    // Open and closed shifts alike may have a control; a key that names neither is refused below.
    QSet<QUuid> shifts;
    for (const ZeltoWindowsBackup::Shift& closed : snapshot.closedShifts)
        shifts.insert(closed.id);
    if (snapshot.currentShift)
        shifts.insert(snapshot.currentShift->id);
    for (const auto& [key, control] : *snapshot.cashControls) {
        // Parsed, so that one id in two letter cases is one shift.
        const std::optional<QUuid> id = ZeltoWindowsBackup::uuid(key);
        if (!id || !shifts.contains(*id) || found.contains(*id))
            refuseCash("La auditoría de caja incluye turnos duplicados o ausentes.");
        // Stores the address of the snapshot's own record, so the result is valid only while that
        // record stays where it is.
        found.insert(*id, &control);
    }
    return found;
}

ZeltoCashMovement movement(const ZeltoWindowsBackup::Shift::Movement& record)
{
    const bool income = record.kind == QLatin1String("in");
    // Past this check a kind that is not "in" can only be "out", which the shift's sum relies on
    // when it subtracts the rest. Reasons of 3 and of 120 are both accepted.
    if ((!income && record.kind != QLatin1String("out")) || record.reason.size() < 3 || record.reason.size() > 120)
        refuseCash("Un movimiento de caja no conserva su tipo o motivo.");
    return ZeltoCashMovement{record.id, income ? ZeltoCashMovement::Kind::income : ZeltoCashMovement::Kind::expense,
                             record.amountCents, record.reason, ZeltoWindowsDates::date(record.createdAt)};
}

ZeltoShift shift(const ZeltoWindowsBackup::Shift& record, const ZeltoWindowsBackup::CashControl* control,
                 const ShiftCash& cash, bool isClosed)
{
    // The closing date and the counted amount must both be present in a closed shift and both
    // absent in an open one. The optionals read further down depend on this.
    if (!record.scope.isLocal() || record.remoteId || !record.openedAt || record.openingCents < 0
        || record.openingCents > kMaxCashCents || record.closedAt.has_value() != isClosed
        || record.countedCents.has_value() != isClosed)
        refuseCash("El turno no coincide con la caja local o está incompleto.");

    // The control may be null, and then nothing is compared. An opening override is accepted when
    // it repeats the shift's own amount, and a closed shift may lack its closing record, but an
    // open one may not have any.
    if (control
        && (control->shiftId != record.id || control->status != QLatin1String(isClosed ? "closed" : "open")
            || control->approvalStatus != QLatin1String("none") || control->pendingClose
            || (control->closed && control->closed->bankDeposit)
            || (control->openingCentsOverride && *control->openingCentsOverride != record.openingCents)
            || (!isClosed && control->closed)))
        refuseCash("El turno contiene una conciliación avanzada que requiere una cuenta conectada.");

    ZeltoShift local;
    local.id = record.id;
    local.openedAt = ZeltoWindowsDates::date(*record.openedAt);
    local.openingCents = record.openingCents;
    local.movements.reserve(record.movements.size());
    for (const ZeltoWindowsBackup::Shift::Movement& item : record.movements)
        local.movements.push_back(movement(item));

    // True once some denomination has a quantity above zero; a list of zeros counts as no count.
    bool counted = false;
    if (control)
        for (const ZeltoCashDenomination& denomination : control->denominations)
            counted = counted || denomination.quantity > 0;
    if (!isClosed) {
        if (counted)
            refuseCash("Cierra el turno en Windows para conservar su conteo por denominaciones.");
        return local;
    }

    const ZeltoDate closedAt = ZeltoWindowsDates::date(*record.closedAt);
    // A shift closed at the very instant it was opened is accepted.
    if (closedAt < local.openedAt)
        refuseCash("La fecha del cierre precede a la apertura del turno.");

    // Every addend fits 64 bits but an expense's negation need not: the
    // running amount is kept wider and bounded after each step.
    __int128 expected = record.openingCents;
    // The limit holds at every step, not just for the total: an opening of 1,000,000,000,000 and a
    // sale of 1 is refused even if an expense of 1 would follow.
    const auto add = [&](__int128 amount) {
        expected += amount;
        if (expected < -kMaxCashCents || expected > kMaxCashCents)
            refuseCash("Los importes del turno exceden el límite local.");
    };
    if (const auto sales = cash.constFind(record.id); sales != cash.constEnd())
        for (const int64_t amount : *sales)
            add(amount);
    for (const ZeltoWindowsBackup::Shift::Movement& item : record.movements)
        add(item.kind == QLatin1String("in") ? __int128(item.amountCents) : -__int128(item.amountCents));

    const int64_t countedCents = *record.countedCents;
    // The difference is counted less expected: with an opening of 50,000, sales of 12,000 and an
    // expense of 2,000, 60,000 is expected, so a count of 59,500 must be recorded as -500.
    if (control && control->closed) {
        const ZeltoWindowsBackup::CashControl::Close& close = *control->closed;
        if (close.countedCents != countedCents || close.expectedCents != expected
            || __int128(close.differenceCents) != __int128(countedCents) - expected)
            refuseCash("El historial de caja no concilia con su cierre original.");
    }

    std::optional<std::vector<ZeltoCashDenomination>> denominations;
    // A list of zeros is kept only when the counted amount is 0 as well; beside a count of 59,500
    // it is left out and the closure has no denominations.
    if (control && (counted || (!control->denominations.empty() && countedCents == 0)))
        denominations = control->denominations;
    // Narrowing the expected amount loses nothing, because each addition kept it within the cash
    // limit.
    local.closure = ZeltoShift::Closure{closedAt, int64_t(expected), countedCents,
                                        control && control->closed ? control->closed->note : QString(),
                                        std::move(denominations)};
    return local;
}

ZeltoInventoryMovement stockMovement(const ZeltoWindowsBackup::StockMovement& record,
                                     const QHash<QString, QString>& names)
{
    const auto within = [](int64_t value) { return value >= -kMaxStock && value <= kMaxStock; };
    // The ranges are tested before the subtraction, which therefore cannot overflow, and neither
    // can the negation below. Going from 10 to 7 needs a delta of -3 and becomes an outgoing
    // quantity of 3.
    if (record.tenantDocumentId != QLatin1String("local") || record.branchDocumentId != QLatin1String("zelto-local")
        || record.actorId != QLatin1String("zelto-local-owner") || record.source != QLatin1String("manual")
        || record.delta == 0 || !within(record.delta) || !within(record.quantityBefore)
        || !within(record.quantityAfter) || record.quantityAfter - record.quantityBefore != record.delta)
        refuseCash("Un movimiento de inventario no concilia con sus cantidades originales.");
    ZeltoInventoryMovementInput input;
    input.id = record.requestId;
    input.productID = record.productDocumentId;
    input.direction = record.delta > 0 ? ZeltoInventoryDirection::incoming : ZeltoInventoryDirection::outgoing;
    input.quantity = record.delta > 0 ? record.delta : -record.delta;
    input.reason = record.reason;
    input.unitCostCents = record.unitCostCents;
    ZeltoInventoryMovement local;
    local.input = ZeltoInventoryLimits::validated(input);
    // A product found in neither the catalog nor the sales is shown by its id.
    local.productName = names.value(record.productDocumentId, record.productDocumentId);
    local.before = record.quantityBefore;
    local.after = record.quantityAfter;
    local.createdAt = ZeltoWindowsDates::date(record.createdAt);
    return local;
}

}  // namespace ZeltoWindowsCash
