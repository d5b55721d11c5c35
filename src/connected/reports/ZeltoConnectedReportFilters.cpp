/*
 * Forms the filters of a sales report and turns them into the query of one report page. The day
 * range arrives already built and supplies the first items; the two choices are written as their
 * wire values. Input that breaks a limit throws, so a caller gets a complete result or none.
 */
#include "connected/reports/ZeltoConnectedReportFilters.h"

#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

ZeltoConnectedReportFilters ZeltoConnectedReportFilters::make(ZeltoConnectedReportRange range, const QString& query,
                                                              ZeltoConnectedReportStatus status,
                                                              ZeltoConnectedReportTender paymentMethod)
{
    QString search = query.trimmed();
    // Measured after trimming, so 200 units with spaces around them pass, while 201 are refused.
    if (search.size() > 200)
        throw ZeltoError::invalid(QStringLiteral("Reduce la búsqueda a 200 caracteres."));
    return {std::move(range), std::move(search), status, paymentMethod};
}

ZeltoConnectedQuery ZeltoConnectedReportFilters::parameters(int64_t page, const std::optional<QString>& asOf) const
{
    // Checked before any item is built: pages 1 and 500 pass, 0 and 501 throw.
    if (page < 1 || page > 500 || (asOf && !ZeltoConnectedSalesReport::parseDate(*asOf)))
        throw ZeltoConnectedError::invalidResponse();
    ZeltoConnectedQuery items = range.query();
    items.append({QStringLiteral("report"), QStringLiteral("1")});
    items.append({QStringLiteral("page"), QString::number(page)});
    items.append({QStringLiteral("pageSize"), QStringLiteral("100")});
    items.append({QStringLiteral("q"), query});
    items.append({QStringLiteral("status"), rawValue(status)});
    items.append({QStringLiteral("paymentMethod"), rawValue(paymentMethod)});
    if (asOf)
        items.append({QStringLiteral("asOf"), *asOf});
    return items;
}
