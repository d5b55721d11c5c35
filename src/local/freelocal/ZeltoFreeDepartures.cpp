/*
 * Matches two businesses by record identifier alone. recordsOf() boils the stored one down to
 * identifiers and cents, and leaving() looks each of these up in sets built from the replacement.
 * A record found under the same identifier therefore counts as kept even if its amounts differ.
 */
#include "local/freelocal/ZeltoFreeDepartures.h"

#include <functional>

namespace ZeltoFreeDepartures {

namespace {

void eachShift(const ZeltoDemoState& state, const std::function<void(const ZeltoShift&)>& visit)
{
    if (state.activeShift)
        visit(*state.activeShift);
    for (const ZeltoShift& shift : state.closedShifts)
        visit(shift);
}

}  // namespace

Records recordsOf(const ZeltoDemoState& stored)
{
    Records records;
    records.sales.reserve(stored.sales.size());
    for (const ZeltoSale& sale : stored.sales)
        records.sales.push_back({sale.id, sale.totals.totalCents(), sale.payment.cashCents()});
    eachShift(stored, [&](const ZeltoShift& shift) {
        for (const ZeltoCashMovement& movement : shift.movements)
            records.movements.push_back(movement.id);
        // The closure decides, not whether the shift was the active one or came from the closed
        // list.
        if (shift.closure)
            records.closedShifts.push_back(shift.id);
    });
    return records;
}

Departures leaving(const Records& stored, const ZeltoDemoState& replacement)
{
    QSet<QUuid> sales;
    QSet<QUuid> movements;
    QSet<QUuid> closedShifts;
    sales.reserve(qsizetype(replacement.sales.size()));
    for (const ZeltoSale& sale : replacement.sales)
        sales.insert(sale.id);
    // Movements of open and closed shifts go into one set, so a movement that merely sits in
    // another shift is still found.
    eachShift(replacement, [&](const ZeltoShift& shift) {
        for (const ZeltoCashMovement& movement : shift.movements)
            movements.insert(movement.id);
        if (shift.closure)
            closedShifts.insert(shift.id);
    });

    Departures departures;
    for (const Records::Sale& sale : stored.sales)
        if (!sales.contains(sale.id)) {
            ++departures.sales;
            // A missing sale of 5000 cents with 2000 in cash adds 5000 here and 2000 below; a sale
            // the replacement holds adds nothing.
            departures.salesTotalCents += sale.totalCents;
            departures.salesCashCents += sale.cashCents;
        }
    for (const QUuid& movement : stored.movements)
        departures.cashMovements += movements.contains(movement) ? 0 : 1;
    for (const QUuid& shift : stored.closedShifts)
        departures.closedShifts += closedShifts.contains(shift) ? 0 : 1;
    return departures;
}

}  // namespace ZeltoFreeDepartures
