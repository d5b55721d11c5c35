/*
 * Translates the payment-method filter to and from its wire value and to its label, and labels the
 * method names found in report rows. The row version first settles the short names that are not
 * wire values, then relies on the same lookup and labels as the filter.
 */
#include "connected/reports/ZeltoConnectedReportTender.h"

QString rawValue(ZeltoConnectedReportTender tender)
{
    using Tender = ZeltoConnectedReportTender;
    switch (tender) {
    case Tender::all:
        break;
    case Tender::cash:
        return QStringLiteral("cash");
    case Tender::debit:
        return QStringLiteral("debit_card");
    case Tender::credit:
        return QStringLiteral("credit_card");
    case Tender::transfer:
        return QStringLiteral("transfer");
    case Tender::storeCredit:
        return QStringLiteral("store_credit");
    }
    return QString();
}

std::optional<ZeltoConnectedReportTender> reportTender(const QString& raw)
{
    // The first tender whose wire value equals the text wins; an empty text therefore gives `all`.
    for (const ZeltoConnectedReportTender tender : kZeltoConnectedReportTenders)
        if (rawValue(tender) == raw)
            return tender;
    return std::nullopt;
}

QString label(ZeltoConnectedReportTender tender)
{
    using Tender = ZeltoConnectedReportTender;
    switch (tender) {
    case Tender::all:
        break;
    case Tender::cash:
        return QStringLiteral("Efectivo");
    case Tender::debit:
        return QStringLiteral("Tarjeta débito");
    case Tender::credit:
        return QStringLiteral("Tarjeta crédito");
    case Tender::transfer:
        return QStringLiteral("Transferencia");
    case Tender::storeCredit:
        return QStringLiteral("Crédito emitido");
    }
    return QStringLiteral("Todos");
}

namespace ZeltoConnectedReportTenders {

QString label(const QString& method)
{
    // These short names need their own tests, since the wire values are "debit_card" and
    // "credit_card" and the lookup below would not match them.
    if (method == QLatin1String("card") || method == QLatin1String("debit"))
        return ::label(ZeltoConnectedReportTender::debit);
    if (method == QLatin1String("credit"))
        return ::label(ZeltoConnectedReportTender::credit);
    if (const std::optional<ZeltoConnectedReportTender> tender = reportTender(method))
        return ::label(*tender);
    // An unrecognised name stays visible instead of being hidden or refused.
    return method;
}

}  // namespace ZeltoConnectedReportTenders
