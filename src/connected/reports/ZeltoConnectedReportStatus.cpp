/*
 * Translates the order-state filter to its wire value, back again, and to the label people read.
 */
#include "connected/reports/ZeltoConnectedReportStatus.h"

QString rawValue(ZeltoConnectedReportStatus status)
{
    using Status = ZeltoConnectedReportStatus;
    switch (status) {
    case Status::all:
        // Leaves the switch for the empty text at the end, which stands for no filter.
        break;
    case Status::completed:
        return QStringLiteral("completed");
    case Status::pending:
        return QStringLiteral("pending");
    case Status::codPending:
        return QStringLiteral("cod_pending");
    case Status::canceled:
        return QStringLiteral("canceled");
    case Status::refunded:
        return QStringLiteral("refunded");
    }
    return QString();
}

std::optional<ZeltoConnectedReportStatus> reportStatus(const QString& raw)
{
    // Searching through rawValue keeps both directions in step, but a state missing from the array
    // would never be found. The match is exact: an empty text gives `all`, "cod_pending" gives
    // `codPending`, and "Completed" gives nothing.
    for (const ZeltoConnectedReportStatus status : kZeltoConnectedReportStatuses)
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

QString label(ZeltoConnectedReportStatus status)
{
    using Status = ZeltoConnectedReportStatus;
    switch (status) {
    case Status::all:
        break;
    case Status::completed:
        return QStringLiteral("Pagada");
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::codPending:
        return QStringLiteral("Contra entrega");
    case Status::canceled:
        return QStringLiteral("Cancelada");
    case Status::refunded:
        return QStringLiteral("Reembolsada");
    }
    return QStringLiteral("Todos");
}
