#pragma once

#include <optional>

#include <QString>

// The order-state filter of the sales report, in the order it is offered.
enum class ZeltoConnectedReportStatus { all, completed, pending, codPending, canceled, refunded };

inline constexpr ZeltoConnectedReportStatus kZeltoConnectedReportStatuses[] = {
    ZeltoConnectedReportStatus::all,        ZeltoConnectedReportStatus::completed,
    ZeltoConnectedReportStatus::pending,    ZeltoConnectedReportStatus::codPending,
    ZeltoConnectedReportStatus::canceled,   ZeltoConnectedReportStatus::refunded};

// The wire value: "" for `all`, "completed", "pending", "cod_pending",
// "canceled", "refunded".
QString rawValue(ZeltoConnectedReportStatus status);
// The case of exactly that wire value, or nothing.
std::optional<ZeltoConnectedReportStatus> reportStatus(const QString& raw);
// "Todos", "Pagada", "Pendiente", "Contra entrega", "Cancelada", "Reembolsada".
QString label(ZeltoConnectedReportStatus status);
