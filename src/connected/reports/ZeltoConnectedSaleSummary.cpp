#include "connected/reports/ZeltoConnectedSaleSummary.h"

QString rawValue(ZeltoConnectedSaleSummary::Status status)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    switch (status) {
    case Status::pending:
        return QStringLiteral("pending");
    case Status::completed:
        return QStringLiteral("completed");
    case Status::canceled:
        return QStringLiteral("canceled");
    case Status::refunded:
        return QStringLiteral("refunded");
    case Status::cod_pending:
        return QStringLiteral("cod_pending");
    case Status::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}
