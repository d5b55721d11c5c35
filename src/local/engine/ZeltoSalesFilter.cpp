#include "local/engine/ZeltoSalesFilter.h"

#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"

namespace {

// What every sale is compared with, prepared once per pass.
struct Prepared {
    QString foldedQuery;
    QTimeZone zone;
    std::optional<QDate> day;
};

bool matchesText(const ZeltoSale& sale, const QString& foldedQuery)
{
    if (foldedQuery.isEmpty())
        return true;
    const QString reason = sale.cancellation ? sale.cancellation->reason : QString();
    // The number is searched both padded (the folio) and plain, so "42"
    // finds #00042 and also 142 or 420, and "00042" finds #00042.
    for (const QString& text : {sale.order.folio(), QString::number(sale.order.number), sale.order.customer.name,
                                sale.order.notes, reason})
        if (ZeltoText::folded(text).contains(foldedQuery))
            return true;
    return false;
}

bool matchesMethod(const ZeltoSale& sale, const std::optional<ZeltoPayment::Method>& method)
{
    if (!method || sale.payment.method == *method)
        return true;
    // A mixed payment counts for each tender it used; the mixed filter itself
    // keeps only mixed payments, since no part carries a "mixed" tender.
    for (const ZeltoPaymentPart& part : sale.payment.parts)
        if (rawValue(part.tender) == rawValue(*method))
            return true;
    return false;
}

Prepared prepareSalesFilter(const ZeltoSalesFilter& filter)
{
    Prepared prepared;
    prepared.foldedQuery = ZeltoText::folded(ZeltoLocalText::trimmed(filter.query));
    if (filter.day) {
        prepared.zone = ZeltoTimeZone::local();
        prepared.day = ZeltoTimeZone::businessDay(filter.day->toDateTime(), prepared.zone);
    }
    return prepared;
}

bool passes(const ZeltoSalesFilter& filter, const Prepared& prepared, const ZeltoSale& sale)
{
    if (!matchesText(sale, prepared.foldedQuery) || !matchesMethod(sale, filter.method))
        return false;
    if (prepared.day
        && ZeltoTimeZone::businessDay(sale.saleDate().toDateTime(), prepared.zone) != *prepared.day)
        return false;
    return !filter.canceled || *filter.canceled == sale.isCanceled();
}

}  // namespace

bool ZeltoSalesFilter::keeps(const ZeltoSale& sale) const
{
    return passes(*this, prepareSalesFilter(*this), sale);
}

std::vector<ZeltoSale> ZeltoSalesFilter::apply(const std::deque<ZeltoSale>& sales) const
{
    const Prepared prepared = prepareSalesFilter(*this);
    std::vector<ZeltoSale> kept;
    for (const ZeltoSale& sale : sales)
        if (passes(*this, prepared, sale))
            kept.push_back(sale);
    return kept;
}
