#pragma once

#include <vector>

#include "domain/ZeltoDemoState.h"

// Sale `number` of `lines`, paid in cash to the cent in shift `shift`, as the
// free local register records it, for the businesses the benchmarks build.
inline ZeltoSale cashSale(int64_t number, std::vector<ZeltoOrderLine> lines, const QUuid& shift,
                          const QString& businessName, const ZeltoClock& clock)
{
    ZeltoSale sale;
    sale.id = QUuid::createUuid();
    sale.order = ZeltoOrder::started(number, clock);
    sale.order.lines = std::move(lines);
    sale.totals = ZeltoTotals(sale.order);
    const int64_t total = sale.totals.totalCents();
    sale.payment = ZeltoPayment{ZeltoPayment::Method::cash, {ZeltoPaymentPart{ZeltoTender::cash, total, total, {}}}};
    sale.shiftID = shift;
    sale.createdAt = ZeltoDate::now(clock);
    sale.businessName = businessName;
    sale.receiptOperatorName = QStringLiteral("Lucía Robles");
    sale.stockDebits = std::map<QString, int64_t>{};
    return sale;
}
